// The controller model shared by the simulator's files: the settings of each
// driver instance, and its disks, arrays, volumes and Quenta volume, kept
// twice (the working model the operations change, and the committed one).
#pragma once

#include "sim.h"

#define SIM_MAX_DISKS 32
#define SIM_MAX_ARRAYS 16
#define SIM_MAX_VOLUMES 16
#define SIM_NONE 0xFFu
#define SIM_NAME_SIZE 32
#define SIM_PIN_TEXT_SIZE 64
#define SIM_MAX_PROGRESS 16
#define SIM_MAX_SYNC_FAILS 8
#define SIM_PROGRESS_FAILED 0xFFFFFFFFu

// Smart of SIM_DISK.
#define SIM_SMART_NONE 0
#define SIM_SMART_SUPPORTED 1
#define SIM_SMART_TRIGGERED 2

// Cache modes, as AccelerateVolume takes them.
#define SIM_CACHE_ENHANCED 3
#define SIM_CACHE_MAXIMIZED 5

// RecoveryMode of a recovery volume: which of its disks are enabled. The two
// one-disk modes use the action numbers of EnableRecoveryDisk.
#define SIM_RECOVERY_CONTINUOUS 0
#define SIM_RECOVERY_RECOVERY_ONLY 2
#define SIM_RECOVERY_MASTER_ONLY 3

// Map states and array states the model produces.
#define SIM_MAP_NORMAL 0u
#define SIM_MAP_DEGRADED 2u
#define SIM_MAP_FAILED 3u
#define SIM_ARRAY_NORMAL 0u
#define SIM_ARRAY_DEGRADED 1u

// One disk slot. Record holds the fields the model keeps (model, serial,
// capacity, id, attributes) and, after SimRefresh, the fields it derives;
// a derived field whose bit is set in Given keeps the scenario's value.
struct SIM_DISK {
  UINT8 Present;
  UINT8 Spare;
  UINT8 Failed;
  UINT8 Smart;
  UINT8 ForeignMetadata;  // metadata of another configuration on a disk in no array
  UINT8 Selected;         // SetDiskSelection marks, for the next CreateVolume
  UINT8 Role;
  UINT32 Line;            // of its section, for scenario errors
  RAID_DISK_INFO Record;
  UINT32 Given;
};

struct SIM_ARRAY {
  UINT32 DiskMask;    // bit s: disk slot s is a member
  UINT64 DiskBlocks;  // capacity the array takes on each member
  UINT8 Missing;      // members lost since the array was made
  UINT32 Line;
  RAID_ARRAY_INFO Record;
  UINT32 Given;
};

// One volume. Record keeps Name, TargetId, StripSize, MapState, MigrState,
// Array, VolumeFlags, MigrType and Bootable; the rest is derived.
struct SIM_VOLUME {
  UINT32 Level;
  UINT64 DiskBlocks;  // taken on each member disk of its array
  UINT8 Hidden;
  UINT8 CacheVolume;  // index of the volume that caches this one, or SIM_NONE
  UINT8 CacheMode;
  UINT8 Dirty;
  UINT8 Master;  // recovery volumes: disk slots of the two disks
  UINT8 Recovery;
  UINT8 SyncMode;
  UINT8 RecoveryMode;
  // Read from the scenario and settled when it is finished.
  UINT32 Line;
  UINT32 ScenarioDisks;
  UINT8 ScenarioArray;
  UINT64 ScenarioBlocks;  // 0: all the array has left
  RAID_VOLUME_INFO Record;
  UINT32 Given;
};

struct SIM_QUENTA {
  UINT8 Present;
  UINT8 Fast;  // disk slots
  UINT8 Slow;
  UINT32 MigrationStart;
  UINT32 Line;
  QUENTA_VOLUME_INFO Record;  // keeps Name, MigrationType, SeparationMode
  UINT32 Given;
};

// What the operations change: one per instance, working and committed.
struct SIM_MODEL {
  UINT8 ArrayCount;
  UINT8 VolumeCount;
  UINT8 SyncActive;  // PrepareCacheSync ran, FinishCacheSync not yet
  UINT8 SyncFailed;
  SIM_DISK Disks[SIM_MAX_DISKS];
  SIM_ARRAY Arrays[SIM_MAX_ARRAYS];
  SIM_VOLUME Volumes[SIM_MAX_VOLUMES];
  SIM_QUENTA Quenta;
};

// A pinned operation.
#define SIM_PIN_NONE 0
#define SIM_PIN_EMPTY 1
#define SIM_PIN_RESULT 2
#define SIM_PIN_STATUS 3
#define SIM_PIN_TEXT 4

struct SIM_PIN {
  UINT8 Kind;
  UINT64 Value;  // SIM_PIN_RESULT with a null pointer: 0
  CHAR8 Text[SIM_PIN_TEXT_SIZE];
};

// What stays as the scenario set it.
struct SIM_INSTANCE_CONFIG {
  UINT8 Present;
  UINT8 Seen;  // an [instance] section or one of its sections was read
  CHAR8 Name[SIM_NAME_SIZE];
  UINT32 ProtocolVersion;
  UINT32 InterfaceSize;
  UINT8 HasVersionTable;
  RAID_VERSION_TABLE VersionTable;
  UINT32 Features;  // bit n: IsFeatureSupported (n)
  UINT32 DefaultLevel;
  UINT16 MinVolumeMB;
  UINT8 DiskSlots;
  UINT8 DiskSlotsGiven;
  UINT8 Hibernated;
  UINT8 SyncLengthGiven;
  UINT32 SyncLength;
  UINT8 SyncFailCount;
  UINT32 SyncFail[SIM_MAX_SYNC_FAILS];
  UINT8 ProgressCount;
  UINT32 Progress[SIM_MAX_PROGRESS];
  UINT8 SeparationLosesData;
  // Written by a capture: the record fields its sections give hold, like
  // its answers, only until the first change.
  UINT8 Captured;
  SIM_PIN Pins[RAID_PROTOCOL_SLOTS];
};

// Answers a capture of a real driver recorded: what one operation answered
// for one set of arguments. Numbers hold while the model is as loaded (the
// first operation that changes it retires them, and the model answers from
// then on); texts are the driver's words and always hold.
#define SIM_MAX_ANSWERS 2048
#define SIM_MAX_TEXT_ANSWERS 256
#define SIM_ANSWER_TEXT_SIZE 96
#define SIM_ANSWER_ARGS 3

struct SIM_ANSWER {
  UINT8 Slot;
  UINT32 Args[SIM_ANSWER_ARGS];
  UINT64 Value;
};

struct SIM_TEXT_ANSWER {
  UINT8 Slot;
  UINT8 IsNull;
  UINT32 Arg;
  CHAR8 Text[SIM_ANSWER_TEXT_SIZE];
};

struct SIM_ANSWERS {
  UINT16 Count;
  UINT16 TextCount;
  UINT8 Retired;
  SIM_ANSWER Numbers[SIM_MAX_ANSWERS];
  SIM_TEXT_ANSWER Texts[SIM_MAX_TEXT_ANSWERS];
};

struct SIM_CONFIG {
  SIM_FIRMWARE Firmware;
  SIM_MACHINE Machine;
  UINT8 InstanceCount;
  SIM_INSTANCE_CONFIG Instances[SIM_MAX_INSTANCES];
};

extern constinit SIM_CONFIG gSimConfig;
extern constinit SIM_MODEL gSimWorking[SIM_MAX_INSTANCES];
extern constinit SIM_MODEL gSimCommitted[SIM_MAX_INSTANCES];
extern constinit SIM_ANSWERS gSimAnswers[SIM_MAX_INSTANCES];

// Recorded answers (sim_answers.cpp). The operations that take them and
// how many arguments each is asked with; 0xFF for one that takes none.
UINT8 SimAnswerArgCount(UINT8 Slot);
BOOLEAN SimIsTextAnswerSlot(UINT8 Slot);
BOOLEAN SimFindAnswer(UINT8 Instance, UINT8 Slot, const UINT32* Args, UINT64* Value);
BOOLEAN SimFindTextAnswer(UINT8 Instance, UINT8 Slot, UINT32 Arg, const CHAR8** Text);
VOID SimRetireAnswers(UINT8 Instance);

// State of the whole simulator back to "no scenario": firmware defaults, no
// instances, empty models, empty call log.
VOID SimClearAll();
// Defaults of one instance, as the default scenario has them.
VOID SimInitInstance(UINT8 Instance);
// Builds the protocol tables after a load.
VOID SimBuildProtocols();
// CommitChanges: the working model of the instance becomes the committed one.
VOID SimCommit(UINT8 Instance);

// Capacities and levels (sim_levels.cpp).
UINT8 SimCountBits(UINT32 Mask);
BOOLEAN SimLevelSupported(UINT8 Instance, UINT32 Level);
UINT8 SimMinDiskCount(UINT32 Level);
UINT32 SimCheckDiskCount(UINT8 Instance, UINT8 Count, UINT32 Level);
UINT8 SimDataDisks(UINT32 Level, UINT8 Count);
UINT16 SimStripMask(UINT32 Level);
UINT16 SimStripBit(UINT16 SizeKB);
UINT16 SimStripSize(UINT16 Bit);
UINT16 SimDefaultStrip(UINT32 Level, UINT8 Count, UINT8 AllSsd);
UINT32 SimBlocksToMB(UINT64 Blocks);
UINT8 SimArrayDiskCount(const SIM_ARRAY* Array);
UINT64 SimArrayUsedBlocks(const SIM_MODEL* Model, UINT8 Array);
UINT32 SimLargestVolumeMB(UINT32 Level, UINT8 DiskCount, UINT64 DiskBlocks);

// The model's derived fields and its questions (sim_derive.cpp).
VOID SimRefresh(UINT8 Instance);
BOOLEAN SimIsFreeDisk(const SIM_DISK* Disk);
BOOLEAN SimArrayIsUsable(UINT8 Instance, UINT8 Array, UINT32 Level);
UINT8 SimFindDiskById(UINT8 Instance, UINT32 DeviceId);
UINT8 SimFindVolumeByName(UINT8 Instance, const CHAR8* Name);
UINT8 SimFindVolumeOfRecord(UINT8 Instance, const RAID_VOLUME_INFO* Info);
UINT8 SimCacheOwner(const SIM_MODEL* Model, UINT8 Volume);
BOOLEAN SimInAcceleration(const SIM_MODEL* Model, UINT8 Volume);
UINT8 SimLowestFreeTargetId(const SIM_MODEL* Model);

// Changes of the model shared by several operations (sim_changes.cpp).
UINT8 SimAddArray(UINT8 Instance, UINT32 DiskMask, UINT64 DiskBlocks);
VOID SimRemoveVolume(UINT8 Instance, UINT8 Volume);
VOID SimRemoveArray(UINT8 Instance, UINT8 Array);
VOID SimDropDiskOverrides(SIM_DISK* Disk);

// The driver's texts (sim_texts.cpp).
const CHAR8* SimStatusText(UINT32 Status);
const CHAR8* SimCodeText(UINT32 Code);
// The codes the model gives its records, by index: what a capture asks a
// driver's texts of.
UINTN SimCodeCount();
UINT32 SimCodeAt(UINTN Index);
const CHAR8* SimInterfaceText(UINT8 Major);

// Small text helpers (sim_text.cpp).
UINTN SimTextLength(const CHAR8* Text, UINTN Limit);
BOOLEAN SimTextEqualsNoCase(const CHAR8* A, const CHAR8* B);
// A volume name field (16 bytes, a NUL not required) that is the member
// volumes' name, exactly as the driver gives it (upper case): such volumes
// are hidden and may share the name.
BOOLEAN SimIsMemberName(const CHAR8* Name);
// The member volumes' name in any letter case: the volumes that may share
// their name. Scenarios have always been read so, and a capture keeps such
// volumes as they are; only the upper-case name is hidden, as the tool
// hides it.
BOOLEAN SimSharesMemberName(const CHAR8* Name);
VOID SimCopyText(CHAR8* Out, UINTN Size, const CHAR8* Text);
BOOLEAN SimParseNumber(const CHAR8* Text, UINT64* Value);
BOOLEAN SimParseDiskId(const CHAR8* Text, UINT32* DeviceId);
UINT32 SimMakeDeviceId(UINT8 Major, UINT8 Minor);

// A bounded text being written: scenario errors and SimWriteState.
struct SIM_OUT {
  CHAR8* Buffer;
  UINTN Size;
  UINTN Length;
  BOOLEAN Overflow;
};
VOID SimPut(SIM_OUT* Out, const CHAR8* Text);
VOID SimPutBytes(SIM_OUT* Out, const CHAR8* Text, UINTN Length);
VOID SimPutDecimal(SIM_OUT* Out, UINT64 Value);
VOID SimPutHex(SIM_OUT* Out, UINT64 Value);
// The [answers] section of an instance, when it has any left.
VOID SimPutAnswers(SIM_OUT* Out, UINT8 Instance);
// The [machine] section (sim_put.cpp): a text in double quotes, a text or
// value the machine did not give as the word none. The capture writes it
// through the same function, so both always agree.
VOID SimPutMachine(SIM_OUT* Out, const SIM_MACHINE* Machine);
// "YYYY-MM-DD HH:MM:SS"
VOID SimPutTime(SIM_OUT* Out, const SIM_TIME* Time);

// Derived record fields that a scenario gave directly (SIM_*.Given bits).
#define SIM_DISK_GIVEN_FREE_BLOCKS (1u << 0)
#define SIM_DISK_GIVEN_STATE (1u << 1)
#define SIM_DISK_GIVEN_ARRAY (1u << 2)
#define SIM_DISK_GIVEN_STATE_CODE (1u << 3)
#define SIM_DISK_GIVEN_MEMBERSHIP (1u << 4)
#define SIM_DISK_GIVEN_METADATA (1u << 5)

#define SIM_ARRAY_GIVEN_NUM_DISKS (1u << 0)
#define SIM_ARRAY_GIVEN_RAID_DEVS (1u << 1)
#define SIM_ARRAY_GIVEN_FREE_MB (1u << 2)
#define SIM_ARRAY_GIVEN_STATE (1u << 3)
#define SIM_ARRAY_GIVEN_TOTAL_MB (1u << 4)

#define SIM_VOLUME_GIVEN_TOTAL_BLOCKS (1u << 0)
#define SIM_VOLUME_GIVEN_MEMBER_DISKS (1u << 1)
#define SIM_VOLUME_GIVEN_DOMAINS (1u << 2)
#define SIM_VOLUME_GIVEN_CACHE_STATE (1u << 3)
#define SIM_VOLUME_GIVEN_CACHE_DIRTY (1u << 4)
#define SIM_VOLUME_GIVEN_STATE_CODE (1u << 5)
#define SIM_VOLUME_GIVEN_LEVEL_CODE (1u << 6)
#define SIM_VOLUME_GIVEN_CACHE_MODE_CODE (1u << 7)
#define SIM_VOLUME_GIVEN_CACHE_DETAIL_CODE (1u << 8)
#define SIM_VOLUME_GIVEN_RAID_LEVEL (1u << 9)

#define SIM_QUENTA_GIVEN_TOTAL_BLOCKS (1u << 0)

// GetCodeText codes: each range holds one kind of word.
#define SIM_CODE_DISK_EMPTY 0x100u
#define SIM_CODE_DISK_FREE 0x101u
#define SIM_CODE_DISK_MEMBER 0x102u
#define SIM_CODE_DISK_SPARE 0x103u
#define SIM_CODE_DISK_FAILED 0x104u
#define SIM_CODE_DISK_SMART 0x105u
#define SIM_CODE_DISK_FOREIGN 0x106u
#define SIM_CODE_DISK_CONCATENATED 0x107u
#define SIM_CODE_VOLUME_NORMAL 0x200u
#define SIM_CODE_VOLUME_DEGRADED 0x201u
#define SIM_CODE_VOLUME_FAILED 0x202u
#define SIM_CODE_VOLUME_LOCKED 0x203u
#define SIM_CODE_VOLUME_MASTER_ONLY 0x204u
#define SIM_CODE_VOLUME_RECOVERY_ONLY 0x205u
#define SIM_CODE_LEVEL_RAID0 0x300u
#define SIM_CODE_LEVEL_RAID1 0x301u
#define SIM_CODE_LEVEL_RAID5 0x302u
#define SIM_CODE_LEVEL_RAID10 0x303u
#define SIM_CODE_LEVEL_QMV 0x304u
#define SIM_CODE_LEVEL_SDR0 0x305u
#define SIM_CODE_LEVEL_UNKNOWN 0x3FFu
#define SIM_CODE_CACHE_OFF 0x400u
#define SIM_CODE_CACHE_ENHANCED 0x401u
#define SIM_CODE_CACHE_MAXIMIZED 0x402u
#define SIM_CODE_DETAIL_NONE 0x500u
#define SIM_CODE_DETAIL_CLEAN 0x501u
#define SIM_CODE_DETAIL_DIRTY 0x502u

// The name that marks a member volume the reports hide.
#define SIM_HIDDEN_MEMBER_NAME "##NGSA_MEMBER##"
