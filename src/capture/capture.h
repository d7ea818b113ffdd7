// The capture application: what its pieces offer one another. It reads
// every RAID_CONFIG_PROTOCOL instance with query operations only and writes
// what the driver answered as one scenario file.
#pragma once

#include "format/scenario_fields.h"
#include "format/scenario_limits.h"
#include "format/scenario_machine.h"
#include "format/scenario_writer.h"
#include "protocol/raid_slots.h"

inline constexpr const char* kCaptureFileName = "RaidCapture.efi";
inline constexpr const char* kCaptureDefaultOutput = "capture.scn";

// The scenario text is built whole in pool memory before anything is
// written. It starts at the first size; a text that does not fit is built
// again in a buffer four times as large, up to the last (a machine of 4
// instances at the scenario's limits, every text at its longest, needs
// under 1 MB).
#define CAPTURE_TEXT_SIZE (256u * 1024u)
#define CAPTURE_TEXT_SIZE_MAX (16u * 1024u * 1024u)

// One capture run: the text, and what the tool would make of the driver.
struct CAPTURE_RUN {
  SIM_OUT Out;
  UINT32 Problems;   // answers written as comments: the format cannot hold them
  UINT32 Refusals;   // instances the tool would refuse
  UINT8 Supported;   // an instance named "SATA" passed the handshake
  UINT8 Instances;   // instances captured
  UINT8 OutOfMemory; // a record buffer could not be had: no capture is made
};

// The instance's whole world: its [instance] section, disks, arrays,
// volumes, Quenta volume and the recorded answers (capture_instance.cpp).
VOID CaptureInstance(CAPTURE_RUN* Run, RAID_CONFIG_PROTOCOL* Interface, UINT8 Index);

// The recorded answers and texts of one instance (capture_answers.cpp).
struct CAPTURE_SEEN {
  UINT32 DefaultLevel;
  UINT8 DiskSlots;
  UINT8 ArrayCount;
  UINT8 VolumeCount;
  UINT8 DiskCount;  // present disks listed in DiskIds
  UINT32 DiskIds[SIM_MAX_DISKS];
  // The ids of every slot, present or empty, once each: the reports ask the
  // driver about an empty slot's id too.
  UINT8 SlotIdCount;
  UINT32 SlotIds[SIM_MAX_DISKS];
  UINT32 ArrayMasks[SIM_MAX_ARRAYS];  // member disk slots of each array
  UINT8 ArrayMissing[SIM_MAX_ARRAYS];
  UINT64 ArrayBlocks[SIM_MAX_ARRAYS];       // room each array takes on each disk
  UINT32 VolumeLevels[SIM_MAX_VOLUMES];     // the level the copy's model gives it
  UINT64 VolumeShares[SIM_MAX_VOLUMES];     // its room on each disk; 0: none is left
  UINT8 CodeCount;
  UINT32 Codes[SIM_MAX_DISKS + 4 * SIM_MAX_VOLUMES];
};
VOID CaptureAnswers(CAPTURE_RUN* Run, RAID_CONFIG_PROTOCOL* Interface, const CAPTURE_SEEN* Seen);

// The arrays, volumes and Quenta volume (capture_volumes.cpp), once the
// disks are read. CaptureKeptVolumes reads the volume records and returns
// how many of them a scenario can hold.
UINT8 CaptureKeptVolumes(CAPTURE_RUN* Run, decltype(RAID_CONFIG_PROTOCOL::GetVolumeInfo) GetVolumeInfo, UINT8 Count,
                         RAID_VOLUME_INFO* Volumes);
VOID CaptureArrays(CAPTURE_RUN* Run, RAID_CONFIG_PROTOCOL* Interface, CAPTURE_SEEN* Seen, const RAID_DISK_INFO* Disks,
                   const RAID_VOLUME_INFO* Volumes);
VOID CaptureVolumes(CAPTURE_RUN* Run, RAID_CONFIG_PROTOCOL* Interface, CAPTURE_SEEN* Seen, const RAID_DISK_INFO* Disks,
                    const RAID_VOLUME_INFO* Volumes);
// IsCacheDisk's answer for each present disk, as [answers] lines.
VOID CaptureCacheDiskAnswers(CAPTURE_RUN* Run, RAID_CONFIG_PROTOCOL* Interface, const CAPTURE_SEEN* Seen,
                             const RAID_DISK_INFO* Disks);
// The geometry of array A (capture_geometry.cpp): its lost disks, its room
// on each disk, and the level and share of each of its volumes, into Seen.
// CaptureVolumeSize is the size the copy gives volume V on an array of
// Count disks; Own says whether that is the record's own.
VOID CapturePlanArray(RAID_CONFIG_PROTOCOL* Interface, CAPTURE_SEEN* Seen, UINT8 A, const RAID_ARRAY_INFO* Array,
                      const RAID_DISK_INFO* Disks, const RAID_VOLUME_INFO* Volumes);
UINT64 CaptureVolumeSize(const CAPTURE_SEEN* Seen, UINT8 V, const RAID_VOLUME_INFO* Volume, UINT8 Count,
                         BOOLEAN* Own);
VOID CaptureQuenta(CAPTURE_RUN* Run, RAID_CONFIG_PROTOCOL* Interface, const CAPTURE_SEEN* Seen,
                   const RAID_DISK_INFO* Disks);

// Every field of a record table as the driver filled it; a text field the
// format cannot hold (longer than TextMax for the reader, or holding what
// a scenario text cannot) becomes a note instead.
VOID CapturePutRecordFields(CAPTURE_RUN* Run, const SIM_FIELD* Table, UINTN Count, const VOID* Record,
                            const CHAR8* Where, UINT32 Index, UINTN TextMax);
BOOLEAN CaptureIsKnownLevel(UINT32 Level);
// Remembers a code of a record, for the texts of the [answers] section.
VOID CaptureRememberCode(CAPTURE_SEEN* Seen, UINT32 Code);

// The RAID levels the answers are asked for: the six the tool knows, and the
// driver's default level when it is another one.
inline constexpr UINT32 kCaptureLevels[] = {RAID_LEVEL_0, RAID_LEVEL_1, RAID_LEVEL_5,
                                            RAID_LEVEL_10, RAID_LEVEL_QMV, RAID_LEVEL_SDR0};
#define CAPTURE_LEVEL_COUNT (sizeof(kCaptureLevels) / sizeof(kCaptureLevels[0]))

// A line that says what the format could not hold, naming the field.
VOID CaptureNote(CAPTURE_RUN* Run, const CHAR8* Where, UINT32 Index, const CHAR8* Field, const CHAR8* Why);

// What a scenario text holds: printable characters and the tab; no double
// quote (texts are written in them) and no other control character.
BOOLEAN CaptureTextChar(UINT8 Char);
// A driver text read within Limit bytes: true when it ends within them and
// holds only what a scenario text can.
BOOLEAN CaptureTextFits(const CHAR8* Text, UINTN Limit);

// The machine the capture runs on (capture_machine.cpp): what its [machine]
// section says, and for each field it could not give, why. The identity
// comes from the SMBIOS system record (capture_smbios.cpp), the system table
// and the firmware clock: all outside input, read within its bounds.
#define CAPTURE_SMBIOS_FOUND 0      // a system record was read
#define CAPTURE_SMBIOS_NO_TABLE 1   // no SMBIOS entry point in the configuration table
#define CAPTURE_SMBIOS_NO_SYSTEM 2  // the table holds no system record
#define CAPTURE_SMBIOS_DAMAGED 3    // the entry point or the table breaks its own rules

struct CAPTURE_MACHINE {
  SIM_MACHINE Fields;
  UINT8 Smbios;            // CAPTURE_SMBIOS_...
  const CHAR8* SmbiosWhy;  // what is wrong with a damaged table
  // Why each of manufacturer, product, serial and uuid is none (null: given).
  const CHAR8* ManufacturerWhy;
  const CHAR8* ProductWhy;
  const CHAR8* SerialWhy;
  const CHAR8* UuidWhy;
  const CHAR8* VendorWhy;
  CHAR8 ClockWhy[64];  // empty: the clock gave the time
  UINT8 Altered;       // a text was cut, or held bytes a scenario text cannot
};

VOID CaptureReadMachine(CAPTURE_MACHINE* Machine);
// The opening comments that name the machine, and its [machine] section.
VOID CapturePutMachineComments(SIM_OUT* Out, const CAPTURE_MACHINE* Machine);
VOID CapturePutMachineSection(SIM_OUT* Out, const CAPTURE_MACHINE* Machine);
// The [firmware] keys that make the host firmware offer the same SMBIOS
// table: none, or one without a system record.
VOID CapturePutSmbiosKeys(SIM_OUT* Out, const CAPTURE_MACHINE* Machine);

// Reads the SMBIOS system record into Machine (capture_smbios.cpp).
VOID CaptureReadSmbios(CAPTURE_MACHINE* Machine);
// Copies at most Size - 1 bytes of Text (Length bytes long, or shorter when
// it holds a NUL) into Out, each byte a scenario text cannot hold written as
// '?'; sets Machine->Altered when it replaced or cut anything.
VOID CaptureCopyMachineText(CAPTURE_MACHINE* Machine, CHAR8* Out, UINTN Size, const CHAR8* Text, UINTN Length);

// The file a capture without a file name writes (capture_name.cpp):
// SERIAL.scn for a usable serial number (_SERIAL.scn for one that is a
// device's name, such as CON), else kCaptureDefaultOutput.
const CHAR8* CaptureDefaultName(const CAPTURE_MACHINE* Machine, CHAR8* Buffer, UINTN Size);
#define CAPTURE_DEFAULT_NAME_SIZE (SIM_MACHINE_TEXT_SIZE + 5)
// Name in the folder or volume Folder ("FS1:\dir\" or "FS1:"), as the
// shell joins them; null when it does not fit in Size bytes.
const CHAR8* CaptureNameInFolder(const CHAR8* Folder, const CHAR8* Name, CHAR8* Buffer, UINTN Size);
// The name as the console lines show it: as it is, or when longer than
// CAPTURE_SHOWN_NAME_MAX its start and end around "...", so that every
// line that names it fits the console's line and keeps its line end.
#define CAPTURE_SHOWN_NAME_MAX 120
const CHAR8* CaptureShownName(const CHAR8* Path, CHAR8* Buffer);
#define CAPTURE_SHOWN_NAME_SIZE (CAPTURE_SHOWN_NAME_MAX + 1)

// The first line of every capture: what /O looks for before it replaces a
// file.
inline constexpr char kCaptureFirstLine[] =
    "# RAID configuration captured by RaidCapture.efi from the driver's own answers.\n";

// Where a capture goes: the volume, the whole path on it, the temporary
// file's path beside it and the name as the console lines show it. The
// temporary path is the target's with a suffix of its own, ".~capture-N",
// N the first number from 1 that names nothing there yet, so that no file
// of the user's is ever taken for it (capture_names.cpp finds the target
// and makes sure the longest suffix fits, capture_file.cpp picks N).
#define CAPTURE_TEMPORARY_SUFFIX ".~capture-"
#define CAPTURE_TEMPORARY_TRIES 99
#define CAPTURE_PATH_MAX 260
struct CAPTURE_TARGET {
  EFI_HANDLE Volume;
  BOOLEAN ImageVolume;  // placed the legacy way, beside the image
  CHAR16 Target[CAPTURE_PATH_MAX];
  CHAR16 Temporary[CAPTURE_PATH_MAX];
  const CHAR8* Shown;
  CHAR8 ShownBuffer[CAPTURE_SHOWN_NAME_SIZE];
};
// Reads Path as CaptureWriteFile says; false, with its own message, for a
// name that cannot be a file or that leads to no file system.
BOOLEAN CaptureFindTarget(const CHAR8* Path, BOOLEAN BesideImage, CAPTURE_TARGET* Where);
// Path names a volume or a folder that the shell's protocol reads (it
// ends in ':' or a separator): the capture takes its default name there.
BOOLEAN CaptureNamesFolder(const CHAR8* Path, BOOLEAN BesideImage);
UINTN CaptureWideLength(const CHAR16* Text);

// Writes Length bytes of Text as the file Path. Under the shell's protocol
// the name is read as the shell's commands read it: "FS1:\dir\file" on a
// mapped file system, others relative to the shell's current folder (a
// leading separator: from its file system's root). Under the legacy shell,
// or with BesideImage (the default name), or when the shell has no current
// folder, a name without a volume lies on the volume the image was started
// from, relative to the image's folder unless it starts with a separator.
// An existing file is replaced only when Overwrite is set and it is a
// capture (it begins with kCaptureFirstLine). The text goes into a
// temporary file of a free name first, which is renamed once it is whole,
// so a failure leaves the old file or none, never half of one, and no
// other file is touched (capture_file.cpp). Prints its own message on failure. With Text null it
// only checks, before the capture, that the file may be written.
#define CAPTURE_WRITE_OK 0
#define CAPTURE_WRITE_EXISTS 1
#define CAPTURE_WRITE_FAILED 2
UINT8 CaptureWriteFile(const CHAR8* Path, const CHAR8* Text, UINTN Length, BOOLEAN Overwrite, BOOLEAN BesideImage);

// The name "-" writes the capture to the console instead of a file, framed
// for a console log to keep it (capture_console.cpp): a begin and an end
// line that name the machine's serial number and product and carry the
// text's byte count and CRC-32, the text's lines between them.
BOOLEAN CaptureIsConsoleName(const CHAR8* Path);
VOID CaptureWriteConsole(const CAPTURE_MACHINE* Machine, const CHAR8* Text, UINTN Length);
UINT32 CaptureCrc32(const CHAR8* Text, UINTN Length);
