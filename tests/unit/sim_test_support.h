// Shared pieces of the simulator's tests: loading a shipped scenario with a
// few lines appended, and reading records through the protocol table.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "sim/sim.h"

inline std::string SimTestScenarioPath(const std::string& Name) {
  std::string Here = __FILE__;
  return Here.substr(0, Here.rfind("/tests/unit/")) + "/scenarios/" + Name;
}

inline std::string SimTestReadScenario(const std::string& Name) {
  std::ifstream File(SimTestScenarioPath(Name), std::ios::binary);
  std::stringstream Text;
  Text << File.rdbuf();
  return Text.str();
}

// Loads scenarios/NAME followed by Extra; fails the test with the reader's
// error when it does not load.
inline RAID_CONFIG_PROTOCOL* SimTestLoad(const std::string& Name, const std::string& Extra = "") {
  std::string Text = SimTestReadScenario(Name) + "\n" + Extra;
  SIM_ERROR Error = {};
  if (!SimLoadScenario(Text.data(), Text.size(), Name.c_str(), &Error)) {
    ADD_FAILURE() << Error.Text;
    return nullptr;
  }
  return SimInstance(0);
}

// The load's error text, or "" when it loaded.
inline std::string SimTestLoadError(const std::string& Text, const char* File = "test.scn") {
  SIM_ERROR Error = {};
  return SimLoadScenario(Text.data(), Text.size(), File, &Error) ? "" : Error.Text;
}

inline RAID_DISK_INFO SimTestDisk(RAID_CONFIG_PROTOCOL* P, UINT8 Slot) {
  RAID_DISK_INFO Info = {};
  EXPECT_EQ(P->GetDiskInfo(Slot, &Info), 0u);
  return Info;
}

inline RAID_VOLUME_INFO SimTestVolume(RAID_CONFIG_PROTOCOL* P, UINT8 Index) {
  RAID_VOLUME_INFO Info = {};
  EXPECT_EQ(P->GetVolumeInfo(Index, &Info), 0u);
  return Info;
}

inline RAID_ARRAY_INFO SimTestArray(RAID_CONFIG_PROTOCOL* P, UINT8 Index) {
  RAID_ARRAY_INFO Info = {};
  EXPECT_EQ(P->GetArrayInfo(Index, &Info), 0u);
  return Info;
}

inline std::string SimTestName(const RAID_VOLUME_INFO& Info) { return std::string(Info.Name, strnlen(Info.Name, 16)); }

inline std::string SimTestState() {
  static char Buffer[1 << 16];
  UINTN Length = SimWriteState(Buffer, sizeof(Buffer));
  return std::string(Buffer, Length);
}

// Marks the slots with role 0 (or the roles given) and creates a volume on
// a new array; returns CreateVolume's status of the Commit 1 call.
inline UINT32 SimTestCreate(RAID_CONFIG_PROTOCOL* P, const char* Name, UINT32 Level, std::initializer_list<UINT8> Slots,
                            UINT32 SizeMB = CREATE_SIZE_MAX, UINT16 StripKB = 0, UINT8 ArrayIndex = 0xFF,
                            UINT8 SyncMode = 0) {
  for (UINT8 S = 0; S < P->GetDiskCount(); S++) {
    P->SetDiskSelection(S, 0, 0);
  }
  UINT8 Role = Level == RAID_LEVEL_QMV ? 1 : 0;
  for (UINT8 S : Slots) {
    EXPECT_EQ(P->SetDiskSelection(S, 1, Role), 0u) << "slot " << int(S);
    Role = Level == RAID_LEVEL_QMV ? 2 : 0;
  }
  VOLUME_CREATE_PARAMS Params = {};
  Params.Name = Name;
  Params.SizeMB = CREATE_SIZE_MAX;
  Params.StripSize = StripKB;
  Params.RaidLevel = Level;
  Params.SyncMode = SyncMode;
  UINT32 Status = P->CreateVolume(&Params, ArrayIndex, 0, 1);
  if (Status != 0) {
    return Status;
  }
  Params.SizeMB = SizeMB;
  return P->CreateVolume(&Params, ArrayIndex, 1, 1);
}
