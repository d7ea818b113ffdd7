// The controller model shared by the simulator's files: the settings of each
// driver instance, and its disks, arrays, volumes and Quenta volume, kept
// twice (the working model the operations change, and the committed one).
#pragma once

#include "format/scenario_codes.h"
#include "format/scenario_given.h"
#include "format/scenario_text.h"
#include "format/scenario_writer.h"
#include "sim.h"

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
const CHAR8* SimInterfaceText(UINT8 Major);

// Small text helpers (sim_text.cpp).
BOOLEAN SimTextEqualsNoCase(const CHAR8* A, const CHAR8* B);
VOID SimCopyText(CHAR8* Out, UINTN Size, const CHAR8* Text);
BOOLEAN SimParseNumber(const CHAR8* Text, UINT64* Value);
BOOLEAN SimParseDiskId(const CHAR8* Text, UINT32* DeviceId);
UINT32 SimMakeDeviceId(UINT8 Major, UINT8 Minor);

// The [answers] section of an instance, when it has any left.
VOID SimPutAnswers(SIM_OUT* Out, UINT8 Instance);
