// The driver wrappers: the controller lookup by name prefix, the fixed
// results without a controller or slot, and the calls that do reach a slot.
#include <gtest/gtest.h>

#include <type_traits>

#include "cmdline_fake_firmware.h"
#include "commands/driver_checks.h"
#include "driver/raid_ops.h"

namespace {

// Points the wrappers at the given instances, as the main routine does.
struct INTERFACES {
  std::vector<RAID_CONFIG_PROTOCOL> Instances;
  std::vector<RAID_CONFIG_PROTOCOL*> Pointers;

  explicit INTERFACES(const std::vector<const CHAR8*>& Names) : Instances(Names.size()) {
    for (size_t Index = 0; Index < Names.size(); Index++) {
      Instances[Index].ProtocolVersion = 25;
      Instances[Index].InterfaceSize = sizeof(RAID_CONFIG_PROTOCOL);
      Instances[Index].Name = Names[Index];
      Pointers.push_back(&Instances[Index]);
    }
    gRaidConfigInterfaces = Pointers.data();
    gRaidConfigInterfaceCount = static_cast<UINT8>(Names.size());
  }
  ~INTERFACES() {
    gRaidConfigInterfaces = nullptr;
    gRaidConfigInterfaceCount = 0;
  }
};

struct LOOKUP_CASE {
  const char* Name;
  std::vector<const CHAR8*> Instances;
  const CHAR8* Asked;
  UINT8 Expected;
};

const LOOKUP_CASE kLookupCases[] = {
    {"NoInstances", {}, "SATA", NO_CONTROLLER},
    {"NoInstancesEmptyName", {}, "", NO_CONTROLLER},
    {"Exact", {"SATA"}, "SATA", 0},
    {"LowerCaseAsked", {"SATA"}, "sata", 0},
    {"LowerCaseInstanceFirstWins", {"sata", "SATA"}, "SATA", 0},
    {"OtherNameFirst", {"OTHER", "SATA"}, "SATA", 1},
    {"InstanceNameContinues", {"SATA1"}, "SATA", 0},
    {"InstanceNameShorter", {"SAT"}, "SATA", NO_CONTROLLER},
    {"AskedNameLonger", {"SATA"}, "SATAX", NO_CONTROLLER},
    {"AskedPrefix", {"OTHER", "SATA"}, "sa", 1},
    {"EmptyNameIsInterfaceZero", {"OTHER", "SATA"}, "", 0},
    {"NoNamePublished", {nullptr, "SATA"}, "SATA", 1},
    {"NoNameMatchesEmpty", {nullptr}, "", 0},
};

class LookupTest : public testing::TestWithParam<LOOKUP_CASE> {};

TEST_P(LookupTest, FindsTheFirstPrefixMatch) {
  const LOOKUP_CASE& Case = GetParam();
  CMDLINE_FAKE_FIRMWARE Fake;
  INTERFACES Interfaces(Case.Instances);
  EXPECT_EQ(FindController(Case.Asked), Case.Expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, LookupTest, testing::ValuesIn(kLookupCases),
                         [](const testing::TestParamInfo<LOOKUP_CASE>& Info) { return Info.param.Name; });

// Every wrapper, called for a controller, with its result as a 64-bit value.
struct WRAPPER_CASE {
  const char* Name;
  UINT64 (*Call)(const CHAR8* Controller);
  UINT64 NoController;
};

template <typename T>
UINT64 AsValue(T Value) {
  if constexpr (std::is_pointer_v<T>) {
    return reinterpret_cast<UINT64>(Value);
  } else {
    return static_cast<UINT64>(Value);
  }
}

RAID_ARRAY_INFO gArray;
RAID_DISK_INFO gDisk;
RAID_VOLUME_INFO gVolume;
VOLUME_CREATE_PARAMS gCreate;
QUENTA_VOLUME_INFO gQuenta;
DECONCAT_PROGRESS gProgress;
UINT8 gFlag;

const WRAPPER_CASE kWrapperCases[] = {
    {"GetArrayCount", [](const CHAR8* C) { return AsValue(GetArrayCount(C)); }, 0xFF},
    {"GetArrayInfo", [](const CHAR8* C) { return AsValue(GetArrayInfo(C, 0, &gArray)); }, 28},
    {"GetDiskInfo", [](const CHAR8* C) { return AsValue(GetDiskInfo(C, 0, &gDisk)); }, 28},
    {"CreateVolume", [](const CHAR8* C) { return AsValue(CreateVolume(C, &gCreate, 0xFF, 1, 1)); }, 28},
    {"GetVolumeInfo", [](const CHAR8* C) { return AsValue(GetVolumeInfo(C, 0, &gVolume)); }, 28},
    {"SetDiskSelection", [](const CHAR8* C) { return AsValue(SetDiskSelection(C, 0, 1, 0)); }, 28},
    {"DeleteVolume", [](const CHAR8* C) { return AsValue(DeleteVolume(C, 0)); }, 28},
    {"GetMinVolumeSize", [](const CHAR8* C) { return AsValue(GetMinVolumeSize(C)); }, 0},
    {"IsArrayUsable", [](const CHAR8* C) { return AsValue(IsArrayUsable(C, 0, 1)); }, 0},
    {"GetDiskMask", [](const CHAR8* C) { return AsValue(GetDiskMask(C, 1, 1)); }, 0},
    {"GetDefaultRaidLevel", [](const CHAR8* C) { return AsValue(GetDefaultRaidLevel(C)); }, 0},
    {"ResetDisk", [](const CHAR8* C) { return AsValue(ResetDisk(C, 0)); }, 28},
    {"GetStripSizeMask", [](const CHAR8* C) { return AsValue(GetStripSizeMask(C, 1)); }, 0},
    {"GetStatusText", [](const CHAR8* C) { return AsValue(GetStatusText(C, 5)); }, 0},
    {"GetCodeText", [](const CHAR8* C) { return AsValue(GetCodeText(C, 5)); }, 0},
    {"GetDiskCount", [](const CHAR8* C) { return AsValue(GetDiskCount(C)); }, 0xFF},
    {"GetVolumeCount", [](const CHAR8* C) { return AsValue(GetVolumeCount(C)); }, 0xFF},
    {"GetPresentDiskCount", [](const CHAR8* C) { return AsValue(GetPresentDiskCount(C)); }, 0xFF},
    {"StripBitToSize", [](const CHAR8* C) { return AsValue(StripBitToSize(C, 4)); }, 128},
    {"MarkSpare", [](const CHAR8* C) { return AsValue(MarkSpare(C, 0)); }, 28},
    {"IsFeatureSupported", [](const CHAR8* C) { return AsValue(IsFeatureSupported(C, 7)); }, 0},
    {"GetVersionTable", [](const CHAR8* C) { return AsValue(GetVersionTable(C)); }, 0},
    {"AccelerateVolume", [](const CHAR8* C) { return AsValue(AccelerateVolume(C, "a", "b", 3)); }, 28},
    {"IsHiddenVolume", [](const CHAR8* C) { return AsValue(IsHiddenVolume(C, &gVolume)); }, 0},
    {"IsCacheDisk", [](const CHAR8* C) { return AsValue(IsCacheDisk(C, &gDisk)); }, 0},
    {"CommitChanges", [](const CHAR8* C) { return AsValue(CommitChanges(C)); }, 0},
    {"EnableRecoveryDisk", [](const CHAR8* C) { return AsValue(EnableRecoveryDisk(C, 0, 3)); }, 28},
    {"IsRecoveryActionValid", [](const CHAR8* C) { return AsValue(IsRecoveryActionValid(C, 0, 3)); }, 0},
    {"RemoveAcceleration", [](const CHAR8* C) { return AsValue(RemoveAcceleration(C, &gVolume.AccelRef, &gFlag)); },
     28},
    {"IsHibernated", [](const CHAR8* C) { return AsValue(IsHibernated(C)); }, 0},
    {"IsVolumeAccelerated", [](const CHAR8* C) { return AsValue(IsVolumeAccelerated(C, &gVolume)); }, 28},
    {"PrepareCacheSync", [](const CHAR8* C) { return AsValue(PrepareCacheSync(C, 1)); }, 28},
    {"SyncCacheBlocks", [](const CHAR8* C) { return AsValue(SyncCacheBlocks(C, 512)); }, 28},
    {"GetCacheSyncLength", [](const CHAR8* C) { return AsValue(GetCacheSyncLength(C)); }, 28},
    {"GetDefaultStripSize", [](const CHAR8* C) { return AsValue(GetDefaultStripSize(C, 1, 2, 1)); }, 128},
    {"GetMinDiskCount", [](const CHAR8* C) { return AsValue(GetMinDiskCount(C, 4)); }, 2},
    {"CheckDiskCount", [](const CHAR8* C) { return AsValue(CheckDiskCount(C, 2, 1)); }, 8},
    {"StripSizeToBit", [](const CHAR8* C) { return AsValue(StripSizeToBit(C, 64)); }, 128},
    {"GetDeviceIdMajor", [](const CHAR8* C) { return AsValue(GetDeviceIdMajor(C, 0x00031234)); }, 0},
    {"GetDeviceIdMinor", [](const CHAR8* C) { return AsValue(GetDeviceIdMinor(C, 0x00031234)); }, 0x34},
    {"MakeDeviceId", [](const CHAR8* C) { return AsValue(MakeDeviceId(C, 3, 0xC4)); }, 0xC4},
    {"GetDiskTypeText", [](const CHAR8* C) { return AsValue(GetDiskTypeText(C, 0)); }, 0},
    {"GetInterfaceText", [](const CHAR8* C) { return AsValue(GetInterfaceText(C, 0)); }, 0},
    {"Concatenate", [](const CHAR8* C) { return AsValue(Concatenate(C, "0.1", "0.2", 100, 0)); }, 0},
    {"Deconcatenate", [](const CHAR8* C) { return AsValue(Deconcatenate(C, 1, &gProgress)); }, 0},
    {"GetQuentaVolumeInfo", [](const CHAR8* C) { return AsValue(GetQuentaVolumeInfo(C, &gQuenta)); }, 28},
};

class WrapperTest : public testing::TestWithParam<WRAPPER_CASE> {};

TEST_P(WrapperTest, NoInterfaceGivesTheFixedValue) {
  CMDLINE_FAKE_FIRMWARE Fake;
  EXPECT_EQ(GetParam().Call("SATA"), GetParam().NoController);
}

TEST_P(WrapperTest, NoMatchingNameGivesTheFixedValue) {
  CMDLINE_FAKE_FIRMWARE Fake;
  INTERFACES Interfaces({"OTHER"});
  EXPECT_EQ(GetParam().Call("SATA"), GetParam().NoController);
}

TEST_P(WrapperTest, EmptySlotGivesTheFixedValue) {
  CMDLINE_FAKE_FIRMWARE Fake;
  INTERFACES Interfaces({"SATA"});  // every slot null
  EXPECT_EQ(GetParam().Call("SATA"), GetParam().NoController);
  EXPECT_EQ(Fake.Output, "");
}

INSTANTIATE_TEST_SUITE_P(Cases, WrapperTest, testing::ValuesIn(kWrapperCases),
                         [](const testing::TestParamInfo<WRAPPER_CASE>& Info) { return Info.param.Name; });

// What the fake slots saw.
RAID_CONFIG_PROTOCOL* gSeenThis = nullptr;
UINT64 gSeenArgs[4];
int gFinishCalls = 0;

UINT8 EFIAPI FirstDiskCount() { return 3; }
UINT8 EFIAPI SecondDiskCount() { return 5; }
UINT16 EFIAPI RecordMinVolumeSize(RAID_CONFIG_PROTOCOL* This) {
  gSeenThis = This;
  return 77;
}
UINT32 EFIAPI RecordCreateVolume(VOLUME_CREATE_PARAMS* Params, UINT8 ArrayIndex, UINT8 Commit, UINT8 Keep) {
  gSeenArgs[0] = reinterpret_cast<UINT64>(Params);
  gSeenArgs[1] = ArrayIndex;
  gSeenArgs[2] = Commit;
  gSeenArgs[3] = Keep;
  return 0;
}
INT16 EFIAPI FailDeconcatenate(UINT8, DECONCAT_PROGRESS*) { return -1; }
UINT32 EFIAPI HaveQuenta(QUENTA_VOLUME_INFO*) { return 0; }
VOID EFIAPI CountFinish(UINT8*) { gFinishCalls++; }
const CHAR8* EFIAPI StatusText(UINT32 Status) { return Status == 5 ? "Disk failed" : "Other"; }

TEST(WrapperCalls, FirstPrefixMatchInHandleOrderIsCalled) {
  CMDLINE_FAKE_FIRMWARE Fake;
  INTERFACES Interfaces({"sata", "SATA"});
  Interfaces.Instances[0].GetDiskCount = FirstDiskCount;
  Interfaces.Instances[1].GetDiskCount = SecondDiskCount;
  EXPECT_EQ(GetDiskCount("SATA"), 3);
  EXPECT_EQ(GetDiskCount(""), 3);
}

TEST(WrapperCalls, ArgumentsAndInterfacePassUnchanged) {
  CMDLINE_FAKE_FIRMWARE Fake;
  INTERFACES Interfaces({"OTHER", "SATA"});
  Interfaces.Instances[1].GetMinVolumeSize = RecordMinVolumeSize;
  Interfaces.Instances[1].CreateVolume = RecordCreateVolume;
  Interfaces.Instances[1].Deconcatenate = FailDeconcatenate;
  EXPECT_EQ(GetMinVolumeSize("SATA"), 77);
  EXPECT_EQ(gSeenThis, &Interfaces.Instances[1]);
  EXPECT_EQ(CreateVolume("SATA", &gCreate, 2, 0, 1), 0u);
  EXPECT_EQ(gSeenArgs[0], reinterpret_cast<UINT64>(&gCreate));
  EXPECT_EQ(gSeenArgs[1], 2u);
  EXPECT_EQ(gSeenArgs[2], 0u);
  EXPECT_EQ(gSeenArgs[3], 1u);
  EXPECT_EQ(Deconcatenate("SATA", 1, &gProgress), -1);
}

TEST(WrapperCalls, FinishCacheSyncOnlyWithASlot) {
  CMDLINE_FAKE_FIRMWARE Fake;
  gFinishCalls = 0;
  FinishCacheSync("SATA", &gVolume.AccelRef);
  INTERFACES Interfaces({"SATA"});
  FinishCacheSync("SATA", &gVolume.AccelRef);
  EXPECT_EQ(gFinishCalls, 0);
  Interfaces.Instances[0].FinishCacheSync = CountFinish;
  FinishCacheSync("SATA", &gVolume.AccelRef);
  EXPECT_EQ(gFinishCalls, 1);
}

// An instance that declares a shorter interface has no slots past its size.
TEST(WrapperCalls, SlotBeyondDeclaredSizeIsNeverRead) {
  CMDLINE_FAKE_FIRMWARE Fake;
  INTERFACES Interfaces({"SATA"});
  Interfaces.Instances[0].InterfaceSize = 424;  // slots 0 to 52
  Interfaces.Instances[0].Deconcatenate = FailDeconcatenate;
  Interfaces.Instances[0].GetQuentaVolumeInfo = HaveQuenta;
  EXPECT_EQ(Deconcatenate("SATA", 1, &gProgress), -1);
  EXPECT_EQ(GetQuentaVolumeInfo("SATA", &gQuenta), 28u);
}

struct STATUS_CASE {
  const char* Name;
  bool HasText;
  UINT32 Status;
  UINT8 Result;
  std::string Output;
};

const STATUS_CASE kStatusCases[] = {
    {"Success", true, 0, 0, ""},
    {"FailureWithText", true, 5, 1, "ERROR: Disk failed\r\n"},
    {"FailureWithoutText", false, 5, 1, "ERROR: <null string>\r\n"},
};

class DriverStatusTest : public testing::TestWithParam<STATUS_CASE> {};

TEST_P(DriverStatusTest, PrintsTheDriversText) {
  const STATUS_CASE& Case = GetParam();
  CMDLINE_FAKE_FIRMWARE Fake;
  INTERFACES Interfaces({"SATA"});
  if (Case.HasText) {
    Interfaces.Instances[0].GetStatusText = StatusText;
  }
  RUN_CONTEXT Run = {};
  Run.Controller = "SATA";
  EXPECT_EQ(CheckDriverStatus(&Run, Case.Status), Case.Result);
  EXPECT_EQ(ShowLineEnds(Fake.Output), ShowLineEnds(Case.Output));
}

INSTANTIATE_TEST_SUITE_P(Cases, DriverStatusTest, testing::ValuesIn(kStatusCases),
                         [](const testing::TestParamInfo<STATUS_CASE>& Info) { return Info.param.Name; });

}  // namespace
