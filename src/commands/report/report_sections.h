// The sections the reports are built from, and the pieces they share.
#pragma once

#include "commands/run_context.h"

// The information report's sections, one controller each.
VOID ReportDisks(const RUN_CONTEXT* Run, const RAID_CONTROLLER* Controller);
VOID ReportVolumes(const RUN_CONTEXT* Run, const RAID_CONTROLLER* Controller);
VOID ReportArrays(const RUN_CONTEXT* Run, const RAID_CONTROLLER* Controller);
VOID ReportQuentaVolume(const RUN_CONTEXT* Run, const RAID_CONTROLLER* Controller);

// The status report's parts: the volume list of every controller (each
// followed by its disk list), and the disk list of one controller.
VOID ReportVolumeStatus(const RUN_CONTEXT* Run);
VOID ReportDiskStatus(const RUN_CONTEXT* Run, const RAID_CONTROLLER* Controller);

// Waits for a key after a report item when /P was given.
VOID PauseAfterItem(const RUN_CONTEXT* Run);

// The size text of a block count, "465.7GB", into a 16-byte Text; Round 1
// rounds the last decimal (volumes), 0 cuts it (disks).
VOID FormatStatusSize(CHAR8* Text, UINT64 Blocks, UINT8 Round);

// Closes each section of the information report.
VOID PrintSectionSeparator();

// The halves of a 64-bit block count: integer conversions print only the low
// 32 bits of their argument, so "0x%08lx%08lx" takes the high half and then
// the low half, and a count always shows as 16 hex digits.
inline UINT32 HighHalf(UINT64 Value) { return static_cast<UINT32>(Value >> 32); }
inline UINT32 LowHalf(UINT64 Value) { return static_cast<UINT32>(Value); }

// Text fields of the driver's records are printed with a precision equal to
// the field's width: the driver may fill a field to its last byte without a
// NUL, and nothing may be read past the record.
static_assert(sizeof(RAID_DISK_INFO::SerialNo) == 16, "\"%.16s\" prints SerialNo");
static_assert(sizeof(RAID_DISK_INFO::ModelNo) == 41, "\"%.41s\" prints ModelNo");
static_assert(sizeof(RAID_VOLUME_INFO::Name) == 16, "\"%.16s\" prints a volume Name");
static_assert(sizeof(QUENTA_VOLUME_INFO::Name) == 44, "\"%.44s\" prints the Quenta Name");
