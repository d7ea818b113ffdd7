// A small RAID driver for the acceleration commands' unit tests, the one
// driver instance of the host firmware: one "SATA" instance that passes the
// handshake, one accelerated volume with a dirty cache, and the operations of
// /ACCEL, /SD and /DECONCAT answering from gAccelDriver, which also records
// what they were asked. It reaches what the simulated controller cannot:
// millions of synchronisation steps, counted without a log, and progress
// reports outside 0 to 100.
#pragma once

#include <vector>

#include "tests/fixture/host_fixture.h"
#include "tool/tool_entry.h"
#include "tool_test_support.h"

struct ACCEL_FAKE_DRIVER {
  // Answers.
  UINT32 SyncLength = 0;
  UINT32 FailingOffset = 0xFFFFFFFFu;  // SyncCacheBlocks fails here; 0xFFFFFFFF: never
  UINT32 AccelerateStatus = 0;
  std::vector<UINT32> Progress;  // reported by Deconcatenate, in order
  INT16 DeconcatenateStatus = 0;

  // What was asked.
  UINT64 SyncSteps = 0;
  UINT64 OffsetsOutOfOrder = 0;  // steps whose offset is not the previous one + 512
  UINT32 LastOffset = 0;
  unsigned Finishes = 0;
  std::vector<UINT8> Modes;  // of every AccelerateVolume call
  std::vector<UINT8> SafeFlags;  // of every Deconcatenate call
  unsigned Commits = 0;
};
inline ACCEL_FAKE_DRIVER gAccelDriver;

struct ACCEL_FAKE_INSTANCE {
  RAID_CONFIG_PROTOCOL Protocol;
  RAID_VERSION_TABLE Table;
};
inline ACCEL_FAKE_INSTANCE gAccelInstance;

namespace accel_fake {

inline const RAID_VERSION_TABLE* EFIAPI VersionTable(RAID_CONFIG_PROTOCOL*) { return &gAccelInstance.Table; }
inline UINT8 EFIAPI CountOne() { return 1; }
inline UINT8 EFIAPI CountNone() { return 0; }
inline UINT8 EFIAPI Supported(UINT32) { return 1; }
inline UINT32 EFIAPI VolumeInfo(UINT8, RAID_VOLUME_INFO* Info) {
  *Info = RAID_VOLUME_INFO{};
  Info->Name[0] = 'D';
  Info->CacheDirty = 1;
  return 0;
}
inline UINT8 EFIAPI Accelerated(const RAID_VOLUME_INFO*) { return 1; }
inline UINT32 EFIAPI Accelerate(const CHAR8*, const CHAR8*, UINT8 Mode) {
  gAccelDriver.Modes.push_back(Mode);
  return gAccelDriver.AccelerateStatus;
}
inline UINT32 EFIAPI PrepareSync(UINT8) { return 0; }
inline UINT32 EFIAPI SyncLength(RAID_CONFIG_PROTOCOL*) { return gAccelDriver.SyncLength; }
inline UINT16 EFIAPI SyncStep(UINT32 Offset) {
  ACCEL_FAKE_DRIVER& D = gAccelDriver;
  UINT32 Expected = D.SyncSteps == 0 ? 0 : D.LastOffset + 512;
  if (Offset != Expected) {
    D.OffsetsOutOfOrder++;
  }
  D.SyncSteps++;
  D.LastOffset = Offset;
  return Offset == D.FailingOffset ? 1 : 0;
}
inline VOID EFIAPI FinishSync(UINT8*) { gAccelDriver.Finishes++; }
inline INT16 EFIAPI Separate(UINT8 Safe, DECONCAT_PROGRESS* Progress) {
  gAccelDriver.SafeFlags.push_back(Safe);
  for (UINT32 Percent : gAccelDriver.Progress) {
    Progress->Callback(Progress->Context, Percent);
  }
  return gAccelDriver.DeconcatenateStatus;
}
inline UINT8 EFIAPI Commit(RAID_CONFIG_PROTOCOL*) {
  gAccelDriver.Commits++;
  return 0;
}

}  // namespace accel_fake

// A host firmware whose one driver instance is a fresh driver with the given
// answers.
inline HOST_RUN_REQUEST AccelDriverRequest(const ACCEL_FAKE_DRIVER& Answers) {
  gAccelDriver = Answers;
  gAccelInstance = ACCEL_FAKE_INSTANCE{};
  RAID_CONFIG_PROTOCOL& P = gAccelInstance.Protocol;
  P.ProtocolVersion = 25;
  P.InterfaceSize = 432;
  P.Name = "SATA";
  P.GetVersionTable = accel_fake::VersionTable;
  P.GetPresentDiskCount = accel_fake::CountOne;
  P.GetDiskCount = accel_fake::CountOne;
  P.GetArrayCount = accel_fake::CountNone;
  P.GetVolumeCount = accel_fake::CountOne;
  P.IsFeatureSupported = accel_fake::Supported;
  P.GetVolumeInfo = accel_fake::VolumeInfo;
  P.IsVolumeAccelerated = accel_fake::Accelerated;
  P.AccelerateVolume = accel_fake::Accelerate;
  P.PrepareCacheSync = accel_fake::PrepareSync;
  P.GetCacheSyncLength = accel_fake::SyncLength;
  P.SyncCacheBlocks = accel_fake::SyncStep;
  P.FinishCacheSync = accel_fake::FinishSync;
  P.Deconcatenate = accel_fake::Separate;
  P.CommitChanges = accel_fake::Commit;
  gAccelInstance.Table.Entry[VERSION_ENTRY_MAJOR] = 15;
  gAccelInstance.Table.Entry[VERSION_ENTRY_MINOR] = 8;
  return HostOwnDriversRequest({&P});
}

// Runs the tool once with the arguments (without the program name).
inline INT32 RunAccelTool(const std::vector<std::string>& Arguments) {
  CMDLINE_ARGS Args(Arguments);
  return ToolMain(Args.Count(), Args.Argv());
}

inline const std::string kAccelRestartNotice =
    " \nYou MUST restart your system for your changes to take effect.                                       \n"
    "Any drives you have created or changed must be formatted\nAFTER you restart.\n\n";
