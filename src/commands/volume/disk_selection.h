// Disk selection: which disks a new volume goes on, or which disks lose their
// RAID metadata, and the pieces the other volume commands use on their own
// (the /DS list, disk ids, slot lookups).
#pragma once

#include "commands/run_context.h"

// Selection result codes: 0 is success, every other code is printed by the
// caller as "ERROR: %s\n" with its text from gSelectionMessages.
#define SELECT_SUCCESS 0
#define SELECT_AUTO_FAILED 1
#define SELECT_TOO_FEW_DISKS 2
#define SELECT_NO_METADATA 3
#define SELECT_INVALID_SELECTION 4
#define SELECT_TOO_MANY_DISKS 5
#define SELECT_INVALID_DISK_ID 6
#define SELECT_SMART_EVENT 7
#define SELECT_AT_LEAST_ONE 8
#define SELECT_AT_LEAST_TWO 9
#define SELECT_AT_LEAST_THREE 10
#define SELECT_AT_MOST_FOUR 11
#define SELECT_EXACTLY_TWO 12
#define SELECT_EXACTLY_FOUR 13
#define SELECT_INVALID_ARRAY 14
#define SELECT_OTHER_RAID_DISK 15
#define SELECTION_MESSAGE_COUNT 16

extern const CHAR8* const gSelectionMessages[SELECTION_MESSAGE_COUNT];

// The /DS list is indexed by disk slot, so it can record slots 0 to 10; a
// listed disk in a higher slot is refused as an invalid disk id.
#define LISTED_DISK_COUNT 11

// No array (a mask without bits), and no slot.
#define NO_ARRAY 0xFF
#define NO_SLOT 0xFF

// The working record of one selection. The three byte lists hold one byte per
// disk slot (0 or 1).
struct DISK_CLASSES {
  UINT16 UsableArrays;  // bit a: array a can take a volume of the level
  UINT8* FreeDisks;     // creation: the disk can form a new array of the level
  UINT8* OtherDisks;    // creation: unusable for the level; reset: metadata, no array
  UINT8* ArrayDisks;    // creation: usable through its array; reset: metadata, array member
};

// Reads the record of slot Slot; true when it can be read and holds a disk.
BOOLEAN ReadPresentDisk(const RUN_CONTEXT* Run, UINT8 Slot, RAID_DISK_INFO* Disk);

// "a.b" or "b" (each number decimal, or hexadecimal after "0x") to a
// DeviceId; 0xFFFFFFFF when the text is not a disk id.
UINT32 ParseDiskId(const RUN_CONTEXT* Run, const CHAR8* Text);

// True when a number that TextToNumber read from Start up to End holds at
// least one digit: a sign or a "0x" prefix alone reads as 0, which must not
// name disk 0.0 or level 0.
BOOLEAN NumberHasDigits(const CHAR8* Start, const CHAR8* End);
UINT8 FindDiskSlot(const RUN_CONTEXT* Run, UINT32 DeviceId);
UINT32 GetDiskIdOfSlot(const RUN_CONTEXT* Run, UINT8 Slot);

// Fills ListedDisks (LISTED_DISK_COUNT entries) from /DS and the free
// arguments: 0, or SELECT_INVALID_SELECTION, SELECT_INVALID_DISK_ID or
// SELECT_SMART_EVENT (only when ForCreate is 1).
UINT16 ParseDiskList(const RUN_CONTEXT* Run, UINT32* ListedDisks, UINT8 ForCreate);
UINT8 CountListedDisks(const UINT32* ListedDisks);

// Bit a set for every array a (0 to 15) that a listed array member belongs to.
UINT16 GetListedArrays(const RUN_CONTEXT* Run, const UINT32* ListedDisks);

// The array number of a mask with one bit set, NO_ARRAY otherwise.
UINT8 ArrayNumberOfMask(UINT16 Mask);

void ClassifyDisks(const RUN_CONTEXT* Run, DISK_CLASSES* Classes, UINT32 RaidLevel, UINT8 ForCreate);

// Marks the chosen disks in the run's disk selection. May turn RAID 0 on one listed
// disk into single-disk RAID 0.
UINT16 SelectDisks(const RUN_CONTEXT* Run, UINT32* RaidLevel, UINT8 ForCreate, UINT8 AutoSelect);

// Clears every slot's selection in the driver (results not looked at: a
// slot that cannot be cleared is not selected either).
void ClearDriverSelection(const RUN_CONTEXT* Run);

// "Disk(ID:%d.%d) " for every slot marked in the run's disk selection, in slot
// order.
void PrintSelectedDiskIds(const RUN_CONTEXT* Run);

// For the disk-by-disk steps of /X and /SP, whose progress line is still
// open: true after printing the driver's text of a non-zero status.
BOOLEAN DiskStepFailed(const RUN_CONTEXT* Run, UINT32 Status);
