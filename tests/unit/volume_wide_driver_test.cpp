// /C on a driver with 40 disk slots, more than its 32-bit disk masks can
// name: a disk in slot 35 is never taken for a slot the mask names, and a
// /DS list cannot record it. The simulated controller stops at 32 slots, so
// a small driver of its own answers here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/fixture/host_fixture.h"
#include "tool/tool_entry.h"
#include "tool_test_support.h"

namespace {

#define WIDE_SLOTS 40

struct WIDE_DRIVER {
  RAID_CONFIG_PROTOCOL Protocol;
  RAID_VERSION_TABLE Table;
  std::vector<UINT8> Marked;  // slots marked with Selected 1, in order
  unsigned Creates = 0;       // CreateVolume calls with Commit 1
};
WIDE_DRIVER gWide;

// Slots 0, 1 and 35 hold free disks whose DeviceId is their slot.
bool IsPresent(UINT8 Slot) { return Slot == 0 || Slot == 1 || Slot == 35; }

UINT8 EFIAPI PresentCount() { return 3; }
UINT8 EFIAPI SlotCount() { return WIDE_SLOTS; }
UINT8 EFIAPI NoneCount() { return 0; }
UINT8 EFIAPI Yes(UINT32) { return 1; }
const RAID_VERSION_TABLE* EFIAPI VersionTable(RAID_CONFIG_PROTOCOL*) { return &gWide.Table; }
UINT32 EFIAPI DiskInfo(UINT8 Slot, RAID_DISK_INFO* Disk) {
  *Disk = RAID_DISK_INFO{};
  Disk->DeviceId = IsPresent(Slot) ? Slot : DEVICE_ID_NONE;
  Disk->Array = 0xFF;
  Disk->Membership = DISK_MEMBERSHIP_FREE;
  Disk->State = PASSTHRU_DISK;
  return 0;
}
// Every bit set: every slot the mask can name may form a new array.
UINT32 EFIAPI DiskMask(UINT32, UINT8 SetSelector) { return SetSelector == 1 ? 0xFFFFFFFFu : 0; }
UINT8 EFIAPI MinDisks(UINT32) { return 2; }
UINT32 EFIAPI CountFits(UINT8, UINT32) { return 0; }
UINT8 EFIAPI NotUsable(UINT8, UINT32) { return 0; }
UINT32 EFIAPI Select(UINT8 Slot, UINT8 Selected, UINT8) {
  if (Selected == 1) {
    gWide.Marked.push_back(Slot);
  }
  return 0;
}
UINT16 EFIAPI DefaultStrip(UINT32, UINT8, UINT8) { return 64; }
UINT16 EFIAPI StripBit(UINT16 SizeKB) { return SizeKB == 64 ? 1 : 0; }
UINT16 EFIAPI StripMask(UINT32) { return 1; }
UINT16 EFIAPI StripSize(UINT16) { return 64; }
UINT16 EFIAPI MinVolume(RAID_CONFIG_PROTOCOL*) { return 100; }
UINT32 EFIAPI Create(VOLUME_CREATE_PARAMS* Params, UINT8, UINT8 Commit, UINT8) {
  if (Commit == 0) {
    Params->SizeMB = 1000;
  } else {
    gWide.Creates++;
  }
  return 0;
}
UINT32 EFIAPI MakeId(UINT8, UINT8 Minor) { return Minor; }
UINT8 EFIAPI Commit(RAID_CONFIG_PROTOCOL*) { return 0; }

// The driver alone, on a platform without a PCI root bridge.
HOST_RUN_REQUEST WideDriverRequest() {
  gWide = WIDE_DRIVER{};
  RAID_CONFIG_PROTOCOL& P = gWide.Protocol;
  P.ProtocolVersion = 25;
  P.InterfaceSize = 432;
  P.Name = "SATA";
  P.GetVersionTable = VersionTable;
  P.GetPresentDiskCount = PresentCount;
  P.GetDiskCount = SlotCount;
  P.GetArrayCount = NoneCount;
  P.GetVolumeCount = NoneCount;
  P.IsFeatureSupported = Yes;
  P.GetDiskInfo = DiskInfo;
  P.GetDiskMask = DiskMask;
  P.GetMinDiskCount = MinDisks;
  P.CheckDiskCount = CountFits;
  P.IsArrayUsable = NotUsable;
  P.SetDiskSelection = Select;
  P.GetDefaultStripSize = DefaultStrip;
  P.StripSizeToBit = StripBit;
  P.GetStripSizeMask = StripMask;
  P.StripBitToSize = StripSize;
  P.GetMinVolumeSize = MinVolume;
  P.CreateVolume = Create;
  P.MakeDeviceId = MakeId;
  P.CommitChanges = Commit;
  gWide.Table.Entry[VERSION_ENTRY_MAJOR] = 15;
  gWide.Table.Entry[VERSION_ENTRY_MINOR] = 8;
  gWide.Table.Entry[VERSION_ENTRY_MAX_ARRAY_DISKS] = 6;
  return HostOwnDriversRequest({&P}, "pci_device_id = none\n");
}

const std::string kCreatedOnSlots0And1 =
    "Creating Volume...\nVolume Name: \"Vol\"\nRAID Level:  Raid0\nSize:        MAX Size (1000 MB)\n"
    "Strip Size:  64KB\nPorts Selected: Disk(ID:0.0) Disk(ID:0.1) \nCreating Volume....Successfully created volume\n"
    " \nYou MUST restart your system for your changes to take effect.                                       \n"
    "Any drives you have created or changed must be formatted\nAFTER you restart.\n\n";

struct WIDE_CASE {
  const char* Name;
  std::vector<std::string> Args;
  INT32 Result;
  std::string Output;
  std::vector<UINT8> Marked;
  unsigned Creates;
};

const WIDE_CASE kWideCases[] = {
    // Slot 35 is in no mask: the two free disks the level needs are the only
    // choice, and slot 35 is neither counted nor marked.
    {"AutomaticChoiceLeavesSlot35Out", {"/C:Vol", "/L:0", "/Y"}, 0, kCreatedOnSlots0And1, {0, 1}, 1},
    {"ListedDisksBesideSlot35", {"/C:Vol", "/L:0", "/DS:0", "1", "/Y"}, 0, kCreatedOnSlots0And1, {0, 1}, 1},
    {"Slot35CannotBeListed", {"/C:Vol", "/L:0", "/DS:0", "35", "/Y"}, 1, "ERROR: Invalid Disk ID\n", {}, 0},
};

class WideDriver : public HostFixtureTestWithParam<WIDE_CASE> {};

TEST_P(WideDriver, SlotsBeyondTheMaskAreNeverSelected) {
  Start(WideDriverRequest());
  CMDLINE_ARGS Args(GetParam().Args);
  EXPECT_EQ(ToolMain(Args.FullCount(), Args.Argv()), GetParam().Result);
  HOST_RUN_RESULT Run = Finish();
  EXPECT_EQ(ShowLineEnds(Run.Output), ShowLineEnds(WithCrLf(GetParam().Output)));
  EXPECT_EQ(gWide.Marked, GetParam().Marked);
  EXPECT_EQ(gWide.Creates, GetParam().Creates);
  EXPECT_EQ(Run.Error, "");  // every pool block freed, every open closed
}

INSTANTIATE_TEST_SUITE_P(Volume, WideDriver, testing::ValuesIn(kWideCases),
                         [](const testing::TestParamInfo<WIDE_CASE>& Info) { return std::string(Info.param.Name); });

}  // namespace
