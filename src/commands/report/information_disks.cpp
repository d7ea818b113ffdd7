// The disk section of the information report: every disk slot, field by
// field, with its state flags spelled out.
#include "frame/console.h"
#include "frame/text.h"
#include "driver/raid_ops.h"
#include "report_sections.h"

// The named disk state flags in ascending bit order, each with the name its
// line shows.
// ARRAY_LINKED_DISK and the unnamed bit 0x4000 have no line: the raw state
// value printed above the lines still holds them.
struct DISK_STATE_FLAG {
  UINT32 Bit;
  const CHAR8* Name;
};

static constexpr DISK_STATE_FLAG gDiskStateFlags[] = {
    {SPARE_DISK, "SPARE_DISK"},
    {CONFIGURED_DISK, "CONFIGURED_DISK"},
    {FAILED_DISK, "FAILED_DISK"},
    {USABLE_DISK, "USABLE_DISK"},
    {DETECTED_DISK, "DETECTED_DISK"},
    {CLAIMED_DISK, "CLAIMED_DISK"},
    {PASSTHRU_DISK, "PASSTHRU_DISK"},
    {OFFLINE_DISK, "OFFLINE_DISK"},
    {CONFIG_ON_DISK, "CONFIG_ON_DISK"},
    {DISK_SMART_EVENT_TRIGGERED, "DISK_SMART_EVENT_TRIGGERED"},
    {DISK_SMART_EVENT_SUPPORTED, "DISK_SMART_EVENT_SUPPORTED"},
    {FORMATTING_DISK, "FORMATTING_DISK"},
    {FORMAT_SUCCEEDED, "FORMAT_SUCCEEDED"},
    {FORMAT_FAILED, "FORMAT_FAILED"},
    {READ_CONFIG_NEEDED, "READ_CONFIG_NEEDED"},
    {CONFIG_IS_UPREV, "CONFIG_IS_UPREV"},
    {DISK_WRITE_CACHE_DISABLED, "DISK_WRITE_CACHE_DISABLED"},
    {UNKNOWN_DISK_FAILURE, "UNKNOWN_DISK_FAILURE"},
    {DO_READ_CONFIG, "DO_READ_CONFIG"},
    {POWERED_OFF_DISK, "POWERED_OFF_DISK"},
    {BOOTABLE_DISK, "BOOTABLE_DISK"},
};
static_assert(sizeof(gDiskStateFlags) / sizeof(gDiskStateFlags[0]) == 21);

// The state line and then one line per flag that is set. The flag lines are
// printed one by one, not folded into the state line's format: all of them
// together run past the 255 characters one console print holds, and a disk
// with nine or more long flags would lose its last lines (and the line break
// the next line needs).
static VOID PrintDiskState(const RAID_DISK_INFO* Disk) {
  ConsolePrint(" State:(0x%lx)    Array:0x%x\n", Disk->State, Disk->Array);
  for (const DISK_STATE_FLAG& Flag : gDiskStateFlags) {
    if ((Disk->State & Flag.Bit) != 0) {
      ConsolePrint("    %s\n", Flag.Name);
    }
  }
}

static VOID PrintDiskBlocks(const RAID_DISK_INFO* Disk) {
  // A passthrough disk has no space to share out, so only its capacity shows.
  if ((Disk->State & PASSTHRU_DISK) != 0) {
    ConsolePrint(" TotalBlks:0x%08lx%08lx\n", HighHalf(Disk->TotalBlks), LowHalf(Disk->TotalBlks));
    return;
  }
  ConsolePrint(" FreeBlks:0x%08lx%08lx     TotalBlks:0x%08lx%08lx\n", HighHalf(Disk->FreeBlks),
               LowHalf(Disk->FreeBlks), HighHalf(Disk->TotalBlks), LowHalf(Disk->TotalBlks));
}

VOID ReportDisks(const RUN_CONTEXT* Run, const RAID_CONTROLLER* Controller) {
  RAID_DISK_INFO Disk;
  // Cleared once, not per slot: a slot the driver leaves unfilled shows the
  // previous slot's values, and the first one shows zeros rather than
  // whatever the stack held.
  FillBytes(&Disk, 0, sizeof(Disk));
  UINT8 Count = GetDiskCount(Controller);
  for (UINT8 Index = 0; Index < Count; Index++) {
    // Every slot is shown, empty ones and ones the driver cannot read too:
    // this report is for diagnosis.
    (void)GetDiskInfo(Controller, Index, &Disk);
    ConsolePrint("Disk %d / %d\n", Index + 1, Count);
    ConsolePrint(" Drive: %.41s\n", Disk.ModelNo);
    ConsolePrint(" SerialNo:%.16s\n", Disk.SerialNo);
    PrintDiskBlocks(&Disk);
    UINT8 Major = GetDeviceIdMajor(Controller, Disk.DeviceId);
    UINT8 Minor = GetDeviceIdMinor(Controller, Disk.DeviceId);
    const CHAR8* StateText = GetCodeText(Controller, Disk.StateCode);
    ConsolePrint(" DeviceId:%d.%d (%s)\n", Major, Minor, StateText);
    ConsolePrint(" Type:%s\n", GetDiskTypeText(Controller, Disk.DeviceId));
    ConsolePrint(" Interface:%s\n", GetInterfaceText(Controller, Major));
    ConsolePrint(" IsSsd:%d\n", Disk.IsSsd);
    PrintDiskState(&Disk);
    PauseAfterItem(Run);
  }
  PrintSectionSeparator();
  UINT8 Present = GetPresentDiskCount(Controller);
  ConsolePrint(" Total Physical Disks on %s controller: %d\n", Controller->Name, Present);
  ConsolePrint(" Total Missing Disks on %s controller: %d\n\n", Controller->Name,
               static_cast<INT32>(Count) - static_cast<INT32>(Present));
  PauseAfterItem(Run);
}
