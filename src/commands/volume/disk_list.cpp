// Disk ids, slot lookups and the /DS list that the volume commands share.
#include "cmdline/options.h"
#include "commands/run_context.h"
#include "frame/console.h"
#include "frame/text.h"
#include "driver/raid_ops.h"
#include "disk_selection.h"

const CHAR8* const gSelectionMessages[SELECTION_MESSAGE_COUNT] = {
    "Successful Selection",
    "Auto select failed to make a disk selection",
    "Too few disks have been selected for the specified RAID level",
    "Disk(s) have no meta data available for removal",
    "Invalid disk Selection.\nOnly non-RAID disks or disks of a single volume can be selected",
    "Too many member disks have been selected for the specified RAID level",
    "Invalid Disk ID",
    "Cannot select a disk with a SMART event",
    "Select at least one disk",
    "Select at least two disks",
    "Select at least three disks",
    "Select at most four disks",
    "Select two disks",
    "Select four disks",
    "Invalid Array Selection",
    "Invalid RAID level specified or Other RAID disk were selected",
};

// Longest text that can be a disk id.
#define DISK_ID_TEXT_MAX 10
// The two numbers of a disk id are 8-bit: a larger number names no disk
// (cutting it to 8 bits would name some other disk).
#define DISK_ID_PART_MAX 0xFFu

BOOLEAN ReadPresentDisk(const RUN_CONTEXT* Run, UINT8 Slot, RAID_DISK_INFO* Disk) {
  *Disk = {};
  if (GetDiskInfo(Run->Controller, Slot, Disk) != 0) {
    return 0;
  }
  return Disk->DeviceId != DEVICE_ID_NONE;
}

BOOLEAN NumberHasDigits(const CHAR8* Start, const CHAR8* End) {
  if (End == Start) {
    return 0;
  }
  CHAR8 Last = End[-1];
  return (Last >= '0' && Last <= '9') || (Last >= 'a' && Last <= 'f') || (Last >= 'A' && Last <= 'F');
}

UINT32 ParseDiskId(const RUN_CONTEXT* Run, const CHAR8* Text) {
  if (TextLength(Text) > DISK_ID_TEXT_MAX) {
    return DEVICE_ID_NONE;
  }
  const CHAR8* End = Text;
  UINT64 Major = TextToNumber(Text, &End, 0);
  if (*End == '.' && End != Text) {
    const CHAR8* MinorText = End + 1;
    UINT64 Minor = TextToNumber(MinorText, &End, 0);
    if (*End != '\0' || !NumberHasDigits(Text, MinorText - 1) || !NumberHasDigits(MinorText, End) ||
        Major > DISK_ID_PART_MAX || Minor > DISK_ID_PART_MAX) {
      return DEVICE_ID_NONE;
    }
    return MakeDeviceId(Run->Controller, static_cast<UINT8>(Major), static_cast<UINT8>(Minor));
  }
  // A single number is the second part: "3" is the disk "0.3".
  if (*End != '\0' || !NumberHasDigits(Text, End) || Major > DISK_ID_PART_MAX) {
    return DEVICE_ID_NONE;
  }
  return MakeDeviceId(Run->Controller, 0, static_cast<UINT8>(Major));
}

UINT8 FindDiskSlot(const RUN_CONTEXT* Run, UINT32 DeviceId) {
  UINT8 Count = GetDiskCount(Run->Controller);
  for (UINT8 Slot = 0; Slot < Count; Slot++) {
    RAID_DISK_INFO Disk;
    if (ReadPresentDisk(Run, Slot, &Disk) && Disk.DeviceId == DeviceId) {
      return Slot;
    }
  }
  return NO_SLOT;
}

UINT32 GetDiskIdOfSlot(const RUN_CONTEXT* Run, UINT8 Slot) {
  RAID_DISK_INFO Disk = {};
  if (GetDiskInfo(Run->Controller, Slot, &Disk) != 0) {
    return DEVICE_ID_NONE;
  }
  return Disk.DeviceId;
}

UINT16 ParseDiskList(const RUN_CONTEXT* Run, UINT32* ListedDisks, UINT8 ForCreate) {
  for (UINT8 Index = 0; Index < LISTED_DISK_COUNT; Index++) {
    ListedDisks[Index] = DEVICE_ID_NONE;
  }
  if (IsOptionGiven(&Run->Options, OPTION_DS) == 0) {
    return SELECT_SUCCESS;
  }
  // The parameter of /DS, then the free arguments in command-line order.
  CHAR8* Texts[LISTED_DISK_COUNT] = {};
  (void)GetOptionParams(&Run->Options, OPTION_DS, 1, &Texts[0]);
  (void)GetFreeArguments(&Run->Options, LISTED_DISK_COUNT - 1, &Texts[1]);
  for (UINT8 Index = 0; Index < LISTED_DISK_COUNT && Texts[Index] != nullptr; Index++) {
    UINT32 DeviceId = ParseDiskId(Run, Texts[Index]);
    UINT8 Slot = FindDiskSlot(Run, DeviceId);
    // The list is indexed by slot: a disk beyond it cannot be recorded.
    if (Slot == NO_SLOT || Slot >= LISTED_DISK_COUNT) {
      return SELECT_INVALID_DISK_ID;
    }
    RAID_DISK_INFO Disk = {};
    (void)GetDiskInfo(Run->Controller, Slot, &Disk);  // FindDiskSlot has just read it
    if ((Disk.Attributes & (DISK_ATTR_NOT_SELECTABLE_A | DISK_ATTR_NOT_SELECTABLE_B)) != 0) {
      return SELECT_INVALID_SELECTION;
    }
    if (ForCreate == 1 && (Disk.State & DISK_SMART_EVENT_TRIGGERED) != 0) {
      return SELECT_SMART_EVENT;
    }
    if (ListedDisks[Slot] != DEVICE_ID_NONE) {
      return SELECT_INVALID_DISK_ID;
    }
    ListedDisks[Slot] = DeviceId;
  }
  return SELECT_SUCCESS;
}

UINT8 CountListedDisks(const UINT32* ListedDisks) {
  UINT8 Count = 0;
  for (UINT8 Slot = 0; Slot < LISTED_DISK_COUNT; Slot++) {
    if (ListedDisks[Slot] != DEVICE_ID_NONE) {
      Count++;
    }
  }
  return Count;
}

// Entry k of the list holds the disk of slot k, so the slot is the index.
UINT16 GetListedArrays(const RUN_CONTEXT* Run, const UINT32* ListedDisks) {
  UINT16 Mask = 0;
  for (UINT8 Slot = 0; Slot < LISTED_DISK_COUNT; Slot++) {
    RAID_DISK_INFO Disk;
    if (ListedDisks[Slot] == DEVICE_ID_NONE || !ReadPresentDisk(Run, Slot, &Disk)) {
      continue;
    }
    // The driver reports at most 16 arrays; a larger number names none.
    if (Disk.Membership == DISK_MEMBERSHIP_MEMBER && Disk.Array < 16) {
      Mask = static_cast<UINT16>(Mask | (1u << Disk.Array));
    }
  }
  return Mask;
}

UINT8 ArrayNumberOfMask(UINT16 Mask) {
  if (Mask == 0 || (Mask & (Mask - 1)) != 0) {
    return NO_ARRAY;
  }
  UINT8 Number = 0;
  while ((Mask & 1u) == 0) {
    Mask = static_cast<UINT16>(Mask >> 1);
    Number++;
  }
  return Number;
}

void ClearDriverSelection(const RUN_CONTEXT* Run) {
  UINT8 Count = GetDiskCount(Run->Controller);
  for (UINT8 Slot = 0; Slot < Count; Slot++) {
    (void)SetDiskSelection(Run->Controller, Slot, /*Selected*/ 0, /*Role*/ 0);
  }
}

void PrintSelectedDiskIds(const RUN_CONTEXT* Run) {
  UINT8 Count = GetDiskCount(Run->Controller);
  for (UINT8 Slot = 0; Slot < Count; Slot++) {
    if (Run->DiskSelection[Slot] == 0) {
      continue;
    }
    UINT32 DeviceId = GetDiskIdOfSlot(Run, Slot);
    ConsolePrint("Disk(ID:%d.%d) ", GetDeviceIdMajor(Run->Controller, DeviceId),
                 GetDeviceIdMinor(Run->Controller, DeviceId));
  }
}

BOOLEAN DiskStepFailed(const RUN_CONTEXT* Run, UINT32 Status) {
  if (Status == 0) {
    return 0;
  }
  ConsolePrint("\nERROR: %s\n", GetStatusText(Run->Controller, Status));
  return 1;
}
