// The probe on the host firmware: it names every instance as the driver
// describes itself, reaches the model through every operation slot, leaves
// nothing open or allocated, and its one committed change is seen by the
// next run.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <utility>

#include "firmware/probe/probe.h"
#include "host/host_firmware.h"

namespace {

HOST_RUN_RESULT RunProbeOn(const std::string& Scenario) {
  HOST_RUN_REQUEST Request;
  Request.Entry = ProbeEntry;
  Request.JudgeFailedChanges = false;  // the probe calls every operation, failing ones too
  Request.ScenarioText = Scenario;
  return HostRun(Request);
}

// The five reserved slots are never called, and slots 0 and 1 hold data.
bool IsOperationSlot(UINT8 Slot) {
  return Slot >= 2 && Slot != 25 && Slot != 26 && Slot != 27 && Slot != 30 && Slot != 31;
}

std::set<UINT8> SlotsCalledOn(const HOST_RUN_RESULT& Result, UINT8 Instance) {
  std::set<UINT8> Slots;
  for (const SIM_CALL& Call : Result.Calls) {
    if (Call.Instance == Instance) {
      Slots.insert(Call.Slot);
    }
  }
  return Slots;
}

std::string DefaultScenario() { return gSimDefaultScenario; }

struct PROBE_CASE {
  const char* Name;
  std::string ScenarioLines;  // appended to the default scenario
  std::vector<std::string> Lines;  // whole lines the output must hold
  UINT8 Instances;
};

const PROBE_CASE kCases[] = {
    {"default", "",
     {"RAID_CONFIG_PROTOCOL instances: 1\r\n",
      "Instance 0: name \"SATA\", protocol version 25, size 432, product version 15.8\r\n"},
     1},
    {"two instances", "[instance 1]\nname = SATA2\nprotocol_version = 24\nversion = 16.8.0.1\n[disk 0]\n",
     {"RAID_CONFIG_PROTOCOL instances: 2\r\n",
      "Instance 0: name \"SATA\", protocol version 25, size 432, product version 15.8\r\n",
      "Instance 1: name \"SATA2\", protocol version 24, size 432, product version 16.8\r\n",
      "  32 CommitChanges: not called, the run commits on instance 0 only\r\n"},
     2},
    {"wrong version", "[instance 0]\nversion = 15.9.2.7\ninterface_size = 424\n",
     {"Instance 0: name \"SATA\", protocol version 25, size 424, product version 15.9\r\n",
      "  23 GetVersionTable() = 0 0 0 15 9 2 7 0 0 0 6\r\n"},
     1},
    {"no version table", "[instance 0]\nversion_table = none\n",
     {"Instance 0: name \"SATA\", protocol version 25, size 432, no version table\r\n",
      "  23 GetVersionTable() = null\r\n"},
     1},
};

TEST(ProbeTest, NamesEveryInstanceAndReachesEverySlot) {
  for (const PROBE_CASE& Case : kCases) {
    SCOPED_TRACE(Case.Name);
    HOST_RUN_RESULT Result = RunProbeOn(DefaultScenario() + Case.ScenarioLines);
    EXPECT_EQ(Result.Error, "");
    EXPECT_EQ(Result.ExitCode, 0);
    EXPECT_EQ(Result.Commits, 1u);
    for (const std::string& Line : Case.Lines) {
      EXPECT_NE(Result.Output.find(Line), std::string::npos) << "missing line: " << Line << "\n" << Result.Output;
    }
    for (UINT8 Instance = 0; Instance < Case.Instances; Instance++) {
      std::set<UINT8> Called = SlotsCalledOn(Result, Instance);
      for (UINT8 Slot = 0; Slot < RAID_PROTOCOL_SLOTS; Slot++) {
        bool Expected = IsOperationSlot(Slot) && !(Instance > 0 && Slot == RAID_SLOT_OF(CommitChanges));
        EXPECT_EQ(Called.count(Slot) == 1, Expected) << "instance " << int(Instance) << " slot " << int(Slot) << " "
                                                     << RaidSlotName(Slot);
      }
    }
  }
}

TEST(ProbeTest, WithoutAnyInstanceSaysSoAndFails) {
  HOST_RUN_RESULT Result = RunProbeOn(DefaultScenario() + "[instance 0]\npresent = no\n");
  EXPECT_EQ(Result.Error, "");
  EXPECT_EQ(Result.Output, "RAID_CONFIG_PROTOCOL instances: none (EFI_NOT_FOUND)\r\n");
  EXPECT_EQ(Result.ExitCode, 14);
  EXPECT_TRUE(Result.Calls.empty());
}

TEST(ProbeTest, AnEmptySlotIsShownAndNotCalled) {
  HOST_RUN_RESULT Result = RunProbeOn(DefaultScenario() + "[instance 0]\npin GetDiskCount = empty\n");
  EXPECT_EQ(Result.Error, "");
  EXPECT_NE(Result.Output.find("  17 GetDiskCount: empty slot\r\n"), std::string::npos) << Result.Output;
  // Without a disk count no disk is read, and the spare is aimed at slot 0.
  EXPECT_NE(Result.Output.find("   4 GetDiskInfo: 0 slots\r\n"), std::string::npos) << Result.Output;
  EXPECT_EQ(SlotsCalledOn(Result, 0).count(RAID_SLOT_OF(GetDiskCount)), 0u);
}

// The state word of disk N as the probe printed it, or -1.
long DiskState(const std::string& Output, int Disk) {
  std::string Key = "     GetDiskInfo(" + std::to_string(Disk) + ") = ";
  size_t At = Output.find(Key);
  if (At == std::string::npos) {
    return -1;
  }
  size_t State = Output.find(", state 0x", At);
  size_t End = Output.find("\r\n", At);
  if (State == std::string::npos || State > End) {
    return -1;
  }
  return std::strtol(Output.c_str() + State + 10, nullptr, 16);
}

TEST(ProbeTest, TheCommittedSpareIsSeenByTheNextRun) {
  HOST_RUN_RESULT First = RunProbeOn(DefaultScenario());
  ASSERT_EQ(First.Error, "");
  ASSERT_NE(First.Output.find("  21 MarkSpare(5) = 0\r\n"), std::string::npos) << First.Output;
  ASSERT_FALSE(First.CommittedState.empty());
  EXPECT_EQ(DiskState(First.Output, 5) & SPARE_DISK, 0);

  HOST_RUN_RESULT Second = RunProbeOn(First.CommittedState);
  ASSERT_EQ(Second.Error, "");
  EXPECT_EQ(DiskState(Second.Output, 5) & SPARE_DISK, static_cast<long>(SPARE_DISK)) << Second.Output;
  EXPECT_EQ(DiskState(Second.Output, 4), DiskState(First.Output, 4));
}

TEST(ProbeTest, AFailingAllocationLeavesNothingBehind) {
  // The first allocation the probe asks for is the handle buffer.
  HOST_RUN_REQUEST Request;
  Request.Entry = ProbeEntry;
  Request.JudgeFailedChanges = false;  // the probe calls every operation, failing ones too
  Request.FailAllocation = 1;
  HOST_RUN_RESULT Result = HostRun(Request);
  EXPECT_EQ(Result.Error, "");
  EXPECT_EQ(Result.Output, "RAID_CONFIG_PROTOCOL instances: none (EFI_OUT_OF_RESOURCES)\r\n");
  EXPECT_EQ(Result.ExitCode, 14);
}

}  // namespace
