// The driver wrappers: the controller lookup by name prefix, the fixed
// results without a controller or slot, and the calls that do reach a slot.
#include <gtest/gtest.h>

#include <type_traits>

#include "cmdline_fake_firmware.h"
#include "commands/driver_checks.h"
#include "driver/raid_ops.h"

namespace {

// The given instances, all opened, as the handshake leaves them.
struct INTERFACES {
  // Owns the instances, while Pointers holds their addresses. The vector gets its full size in the
  // constructor and must not grow later, because growing would move the elements and leave
  // Pointers dangling.
  std::vector<RAID_CONFIG_PROTOCOL> Instances;
  std::vector<RAID_CONFIG_PROTOCOL*> Pointers;

  // Sizing the vector zeroes each instance, so all slots start as null and a test fills in just
  // those it needs. A name may be null, which stands for an instance that publishes none.
  explicit INTERFACES(const std::vector<const CHAR8*>& Names) : Instances(Names.size()) {
    for (size_t Index = 0; Index < Names.size(); Index++) {
      Instances[Index].ProtocolVersion = 25;
      // Declares the full size, so every slot counts as present. The test of a shorter interface
      // lowers this value afterwards.
      Instances[Index].InterfaceSize = sizeof(RAID_CONFIG_PROTOCOL);
      Instances[Index].Name = Names[Index];
      Pointers.push_back(&Instances[Index]);
    }
  }
  // The controller Name resolves to, as the main routine resolves it.
  RAID_CONTROLLER Find(const CHAR8* Name) {
    // The instance list is a local that ends with this call, but the returned controller points
    // into Instances. This object must therefore outlive any controller found through it.
    RAID_INSTANCES Found = {nullptr, Pointers.size(), Pointers.data(), Pointers.size()};
    return RaidFindController(&Found, Name);
  }
};

// Marks a row that expects no match. It is tested for before Expected is used as an index.
constexpr UINT8 NO_CONTROLLER = 0xFF;

struct LOOKUP_CASE {
  const char* Name;
  std::vector<const CHAR8*> Instances;
  const CHAR8* Asked;
  UINT8 Expected;
};

// The asked name must be a prefix of the instance's name in any letter case, not the other way
// round: "SATA" finds "SATA1", but "SATAX" does not find "SATA". The first match in list order
// wins. An empty name matches the first instance even if that one has no name, while a null name
// is passed over for any other request.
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
  RAID_CONTROLLER Controller = Interfaces.Find(Case.Asked);
  // Compares addresses, so with "sata" and "SATA" both present the test tells which of the two was
  // chosen.
  EXPECT_EQ(Controller.Interface, Case.Expected == NO_CONTROLLER ? nullptr : &Interfaces.Instances[Case.Expected]);
  // Also a pointer comparison: the controller keeps the caller's own string, even when nothing
  // matched, so that string must stay valid as long as the controller is used.
  EXPECT_EQ(Controller.Name, Case.Asked);
}

INSTANTIATE_TEST_SUITE_P(Cases, LookupTest, testing::ValuesIn(kLookupCases),
                         [](const testing::TestParamInfo<LOOKUP_CASE>& Info) { return Info.param.Name; });

// Every wrapper, called for a controller, with its result as a 64-bit value.
struct WRAPPER_CASE {
  const char* Name;
  UINT64 (*Call)(const RAID_CONTROLLER* Controller);
  // The one value expected in three situations: no interface at all, no instance with a matching
  // name, and a matching instance whose slot is null.
  UINT64 NoController;
};

// Brings results of different types to one type so that they fit in one table. The branch must be
// chosen at compile time, since neither cast compiles for the other kind of type. A null text
// pointer becomes 0.
template <typename T>
UINT64 AsValue(T Value) {
  if constexpr (std::is_pointer_v<T>) {
    return reinterpret_cast<UINT64>(Value);
  } else {
    return static_cast<UINT64>(Value);
  }
}

// These objects only give the wrappers valid addresses to pass on. They are shared by the tests
// below, and gCreate's address is compared again when the argument passing is checked.
RAID_ARRAY_INFO gArray;
RAID_DISK_INFO gDisk;
RAID_VOLUME_INFO gVolume;
VOLUME_CREATE_PARAMS gCreate;
QUENTA_VOLUME_INFO gQuenta;
DECONCAT_PROGRESS gProgress;
UINT8 gFlag;

// The fixed value depends on the wrapper, so a new one needs its own row. The counts give 0xFF and
// not 0, so a caller must test for it before looping up to the result. The device id helpers still
// work on the low byte: the minor part of 0x00031234 is 0x34 and the major part is 0, and building
// an id from 3 and 0xC4 gives just 0xC4.
const WRAPPER_CASE kWrapperCases[] = {
    {"GetArrayCount", [](const RAID_CONTROLLER* C) { return AsValue(GetArrayCount(C)); }, 0xFF},
    {"GetArrayInfo", [](const RAID_CONTROLLER* C) { return AsValue(GetArrayInfo(C, 0, &gArray)); }, 28},
    {"GetDiskInfo", [](const RAID_CONTROLLER* C) { return AsValue(GetDiskInfo(C, 0, &gDisk)); }, 28},
    {"CreateVolume", [](const RAID_CONTROLLER* C) { return AsValue(CreateVolume(C, &gCreate, 0xFF, 1, 1)); }, 28},
    {"GetVolumeInfo", [](const RAID_CONTROLLER* C) { return AsValue(GetVolumeInfo(C, 0, &gVolume)); }, 28},
    {"SetDiskSelection", [](const RAID_CONTROLLER* C) { return AsValue(SetDiskSelection(C, 0, 1, 0)); }, 28},
    {"DeleteVolume", [](const RAID_CONTROLLER* C) { return AsValue(DeleteVolume(C, 0)); }, 28},
    {"GetMinVolumeSize", [](const RAID_CONTROLLER* C) { return AsValue(GetMinVolumeSize(C)); }, 0},
    {"IsArrayUsable", [](const RAID_CONTROLLER* C) { return AsValue(IsArrayUsable(C, 0, 1)); }, 0},
    {"GetDiskMask", [](const RAID_CONTROLLER* C) { return AsValue(GetDiskMask(C, 1, 1)); }, 0},
    {"GetDefaultRaidLevel", [](const RAID_CONTROLLER* C) { return AsValue(GetDefaultRaidLevel(C)); }, 0},
    {"ResetDisk", [](const RAID_CONTROLLER* C) { return AsValue(ResetDisk(C, 0)); }, 28},
    {"GetStripSizeMask", [](const RAID_CONTROLLER* C) { return AsValue(GetStripSizeMask(C, 1)); }, 0},
    {"GetStatusText", [](const RAID_CONTROLLER* C) { return AsValue(GetStatusText(C, 5)); }, 0},
    {"GetCodeText", [](const RAID_CONTROLLER* C) { return AsValue(GetCodeText(C, 5)); }, 0},
    {"GetDiskCount", [](const RAID_CONTROLLER* C) { return AsValue(GetDiskCount(C)); }, 0xFF},
    {"GetVolumeCount", [](const RAID_CONTROLLER* C) { return AsValue(GetVolumeCount(C)); }, 0xFF},
    {"GetPresentDiskCount", [](const RAID_CONTROLLER* C) { return AsValue(GetPresentDiskCount(C)); }, 0xFF},
    {"StripBitToSize", [](const RAID_CONTROLLER* C) { return AsValue(StripBitToSize(C, 4)); }, 128},
    {"MarkSpare", [](const RAID_CONTROLLER* C) { return AsValue(MarkSpare(C, 0)); }, 28},
    {"IsFeatureSupported", [](const RAID_CONTROLLER* C) { return AsValue(IsFeatureSupported(C, 7)); }, 0},
    {"GetVersionTable", [](const RAID_CONTROLLER* C) { return AsValue(GetVersionTable(C)); }, 0},
    {"AccelerateVolume", [](const RAID_CONTROLLER* C) { return AsValue(AccelerateVolume(C, "a", "b", 3)); }, 28},
    {"IsHiddenVolume", [](const RAID_CONTROLLER* C) { return AsValue(IsHiddenVolume(C, &gVolume)); }, 0},
    {"IsCacheDisk", [](const RAID_CONTROLLER* C) { return AsValue(IsCacheDisk(C, &gDisk)); }, 0},
    {"CommitChanges", [](const RAID_CONTROLLER* C) { return AsValue(CommitChanges(C)); }, 0},
    {"EnableRecoveryDisk", [](const RAID_CONTROLLER* C) { return AsValue(EnableRecoveryDisk(C, 0, 3)); }, 28},
    {"IsRecoveryActionValid", [](const RAID_CONTROLLER* C) { return AsValue(IsRecoveryActionValid(C, 0, 3)); }, 0},
    {"RemoveAcceleration", [](const RAID_CONTROLLER* C) { return AsValue(RemoveAcceleration(C, &gVolume.AccelRef, &gFlag)); },
     28},
    {"IsHibernated", [](const RAID_CONTROLLER* C) { return AsValue(IsHibernated(C)); }, 0},
    {"IsVolumeAccelerated", [](const RAID_CONTROLLER* C) { return AsValue(IsVolumeAccelerated(C, &gVolume)); }, 28},
    {"PrepareCacheSync", [](const RAID_CONTROLLER* C) { return AsValue(PrepareCacheSync(C, 1)); }, 28},
    {"SyncCacheBlocks", [](const RAID_CONTROLLER* C) { return AsValue(SyncCacheBlocks(C, 512)); }, 28},
    {"GetCacheSyncLength", [](const RAID_CONTROLLER* C) { return AsValue(GetCacheSyncLength(C)); }, 28},
    {"GetDefaultStripSize", [](const RAID_CONTROLLER* C) { return AsValue(GetDefaultStripSize(C, 1, 2, 1)); }, 128},
    {"GetMinDiskCount", [](const RAID_CONTROLLER* C) { return AsValue(GetMinDiskCount(C, 4)); }, 2},
    {"CheckDiskCount", [](const RAID_CONTROLLER* C) { return AsValue(CheckDiskCount(C, 2, 1)); }, 8},
    {"StripSizeToBit", [](const RAID_CONTROLLER* C) { return AsValue(StripSizeToBit(C, 64)); }, 128},
    {"GetDeviceIdMajor", [](const RAID_CONTROLLER* C) { return AsValue(GetDeviceIdMajor(C, 0x00031234)); }, 0},
    {"GetDeviceIdMinor", [](const RAID_CONTROLLER* C) { return AsValue(GetDeviceIdMinor(C, 0x00031234)); }, 0x34},
    {"MakeDeviceId", [](const RAID_CONTROLLER* C) { return AsValue(MakeDeviceId(C, 3, 0xC4)); }, 0xC4},
    {"GetDiskTypeText", [](const RAID_CONTROLLER* C) { return AsValue(GetDiskTypeText(C, 0)); }, 0},
    {"GetInterfaceText", [](const RAID_CONTROLLER* C) { return AsValue(GetInterfaceText(C, 0)); }, 0},
    {"Concatenate", [](const RAID_CONTROLLER* C) { return AsValue(Concatenate(C, "0.1", "0.2", 100, 0)); }, 0},
    {"Deconcatenate", [](const RAID_CONTROLLER* C) { return AsValue(Deconcatenate(C, 1, &gProgress)); }, 0},
    {"GetQuentaVolumeInfo", [](const RAID_CONTROLLER* C) { return AsValue(GetQuentaVolumeInfo(C, &gQuenta)); }, 28},
};

class WrapperTest : public testing::TestWithParam<WRAPPER_CASE> {};

// Covers both ways to have no interface: a lookup in an empty list and the constant kNoController.
TEST_P(WrapperTest, NoInterfaceGivesTheFixedValue) {
  CMDLINE_FAKE_FIRMWARE Fake;
  // The temporary may end here because a lookup in an empty list yields a null interface, so
  // nothing points into it.
  RAID_CONTROLLER Controller = INTERFACES({}).Find("SATA");
  EXPECT_EQ(GetParam().Call(&Controller), GetParam().NoController);
  EXPECT_EQ(GetParam().Call(&kNoController), GetParam().NoController);
}

// An instance is present, but its name does not match, so the wrapper must not fall back to it.
TEST_P(WrapperTest, NoMatchingNameGivesTheFixedValue) {
  CMDLINE_FAKE_FIRMWARE Fake;
  INTERFACES Interfaces({"OTHER"});
  RAID_CONTROLLER Controller = Interfaces.Find("SATA");
  EXPECT_EQ(GetParam().Call(&Controller), GetParam().NoController);
}

// Here the interface pointer is valid, so the wrapper has to test the slot itself before calling
// it. It must also stay silent and leave any message to its caller.
TEST_P(WrapperTest, EmptySlotGivesTheFixedValue) {
  CMDLINE_FAKE_FIRMWARE Fake;
  INTERFACES Interfaces({"SATA"});  // every slot null
  RAID_CONTROLLER Controller = Interfaces.Find("SATA");
  EXPECT_EQ(GetParam().Call(&Controller), GetParam().NoController);
  EXPECT_EQ(Fake.Output, "");
}

INSTANTIATE_TEST_SUITE_P(Cases, WrapperTest, testing::ValuesIn(kWrapperCases),
                         [](const testing::TestParamInfo<WRAPPER_CASE>& Info) { return Info.param.Name; });

// What the fake slots saw.
RAID_CONFIG_PROTOCOL* gSeenThis = nullptr;
// Filled by RecordCreateVolume in the order of the slot's parameters.
UINT64 gSeenArgs[4];
// Lives across tests in the same process, so a test that counts calls resets it first.
int gFinishCalls = 0;

// This and the next function return different counts, so the result shows which instance was
// called.
UINT8 EFIAPI FirstDiskCount() { return 3; }
UINT8 EFIAPI SecondDiskCount() { return 5; }
// This slot is handed the interface pointer, unlike the disk count slots above, which take no
// parameter. It is recorded to check that the matching instance is passed.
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
// Returns a value that differs from the fixed 0 of the wrapper, so the result proves that the slot
// was reached.
INT16 EFIAPI FailDeconcatenate(UINT8, DECONCAT_PROGRESS*) { return -1; }
UINT32 EFIAPI HaveQuenta(QUENTA_VOLUME_INFO*) { return 0; }
VOID EFIAPI CountFinish(UINT8*) { gFinishCalls++; }
const CHAR8* EFIAPI StatusText(UINT32 Status) { return Status == 5 ? "Disk failed" : "Other"; }

// Both names match "SATA" when letter case is ignored, and the empty name matches anything, so
// both lookups end at the first instance and give 3, never 5.
TEST(WrapperCalls, FirstPrefixMatchInHandleOrderIsCalled) {
  CMDLINE_FAKE_FIRMWARE Fake;
  INTERFACES Interfaces({"sata", "SATA"});
  Interfaces.Instances[0].GetDiskCount = FirstDiskCount;
  Interfaces.Instances[1].GetDiskCount = SecondDiskCount;
  RAID_CONTROLLER Sata = Interfaces.Find("SATA");
  RAID_CONTROLLER Empty = Interfaces.Find("");
  EXPECT_EQ(GetDiskCount(&Sata), 3);
  EXPECT_EQ(GetDiskCount(&Empty), 3);
}

TEST(WrapperCalls, ArgumentsAndInterfacePassUnchanged) {
  CMDLINE_FAKE_FIRMWARE Fake;
  // The matching instance is put second, so passing the first one by mistake would show in
  // gSeenThis.
  INTERFACES Interfaces({"OTHER", "SATA"});
  Interfaces.Instances[1].GetMinVolumeSize = RecordMinVolumeSize;
  Interfaces.Instances[1].CreateVolume = RecordCreateVolume;
  Interfaces.Instances[1].Deconcatenate = FailDeconcatenate;
  RAID_CONTROLLER Sata = Interfaces.Find("SATA");
  EXPECT_EQ(GetMinVolumeSize(&Sata), 77);
  EXPECT_EQ(gSeenThis, &Interfaces.Instances[1]);
  // The three numbers 2, 0 and 1 all differ, so two swapped arguments would be noticed.
  EXPECT_EQ(CreateVolume(&Sata, &gCreate, 2, 0, 1), 0u);
  EXPECT_EQ(gSeenArgs[0], reinterpret_cast<UINT64>(&gCreate));
  EXPECT_EQ(gSeenArgs[1], 2u);
  EXPECT_EQ(gSeenArgs[2], 0u);
  EXPECT_EQ(gSeenArgs[3], 1u);
  // A negative result must come back with its sign intact.
  EXPECT_EQ(Deconcatenate(&Sata, 1, &gProgress), -1);
}

// This wrapper returns nothing and so has no row in the table above. The count must stay 0 without
// a controller and with a null slot, and becomes 1 only once the slot is filled.
TEST(WrapperCalls, FinishCacheSyncOnlyWithASlot) {
  CMDLINE_FAKE_FIRMWARE Fake;
  gFinishCalls = 0;
  FinishCacheSync(&kNoController, &gVolume.AccelRef);
  INTERFACES Interfaces({"SATA"});
  RAID_CONTROLLER Sata = Interfaces.Find("SATA");
  FinishCacheSync(&Sata, &gVolume.AccelRef);
  EXPECT_EQ(gFinishCalls, 0);
  Interfaces.Instances[0].FinishCacheSync = CountFinish;
  FinishCacheSync(&Sata, &gVolume.AccelRef);
  EXPECT_EQ(gFinishCalls, 1);
}

// An instance that declares a shorter interface has no slots past its size.
TEST(WrapperCalls, SlotBeyondDeclaredSizeIsNeverRead) {
  CMDLINE_FAKE_FIRMWARE Fake;
  INTERFACES Interfaces({"SATA"});
  // 424 bytes are 53 places of 8 bytes. Deconcatenate lies within them and GetQuentaVolumeInfo
  // lies beyond.
  Interfaces.Instances[0].InterfaceSize = 424;  // slots 0 to 52
  Interfaces.Instances[0].Deconcatenate = FailDeconcatenate;
  // The slot is filled although it lies past the declared size. Calling it would give 0, so the 28
  // expected below can only come from the size check.
  Interfaces.Instances[0].GetQuentaVolumeInfo = HaveQuenta;
  RAID_CONTROLLER Sata = Interfaces.Find("SATA");
  EXPECT_EQ(Deconcatenate(&Sata, 1, &gProgress), -1);
  EXPECT_EQ(GetQuentaVolumeInfo(&Sata, &gQuenta), 28u);
}

struct STATUS_CASE {
  const char* Name;
  bool HasText;
  UINT32 Status;
  RUN_RESULT Result;
  std::string Output;
};

// Status 0 prints nothing although the fake has a text for it. Without a text slot the lookup
// yields null, and the message shows "<null string>" in its place while the run still fails.
const STATUS_CASE kStatusCases[] = {
    {"Success", true, 0, RUN_DONE, ""},
    {"FailureWithText", true, 5, RUN_FAILED, "ERROR: Disk failed\r\n"},
    {"FailureWithoutText", false, 5, RUN_FAILED, "ERROR: <null string>\r\n"},
};

class DriverStatusTest : public testing::TestWithParam<STATUS_CASE> {};

TEST_P(DriverStatusTest, PrintsTheDriversText) {
  const STATUS_CASE& Case = GetParam();
  CMDLINE_FAKE_FIRMWARE Fake;
  INTERFACES Interfaces({"SATA"});
  if (Case.HasText) {
    Interfaces.Instances[0].GetStatusText = StatusText;
  }
  RAID_CONTROLLER Sata = Interfaces.Find("SATA");
  // All fields but the controller stay zero, which is enough for this check.
  RUN_CONTEXT Run = {};
  Run.Controller = &Sata;
  EXPECT_EQ(CheckDriverStatus(&Run, Case.Status), Case.Result);
  EXPECT_EQ(ShowLineEnds(Fake.Output), ShowLineEnds(Case.Output));
}

INSTANTIATE_TEST_SUITE_P(Cases, DriverStatusTest, testing::ValuesIn(kStatusCases),
                         [](const testing::TestParamInfo<STATUS_CASE>& Info) { return Info.param.Name; });

}  // namespace
