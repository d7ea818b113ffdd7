// The reports print the driver's text fields within their fields: a model
// number, serial number, volume name or Quenta name that fills its field to
// the last byte has no NUL, and the bytes after it must never show. The
// simulator keeps its texts shorter than their fields, so a small driver of
// the test's own fills the records here.
#include <gtest/gtest.h>

#include <cstring>

#include "cmdline_fake_firmware.h"
#include "commands/report/reports.h"
#include "commands/run_context.h"
#include "driver/raid_ops.h"

namespace {

// Each text fills its field exactly; the bytes after it in the record are
// 'Z', which an over-long read would print.
constexpr char kModelNo[] = "Moorland MD2 2TB Enterprise 7200 RPM SATA";
constexpr char kDiskSerial[] = "MD2Z31K8R044QX7B";
constexpr char kVolumeName[] = "ArchiveVolume016";
constexpr char kQuentaName[] = "Quenta fast-drive volume of the system disk.";
// Taking one off sizeof drops the literal's NUL, so each assert holds only while the text is
// exactly as long as its field. A shorter text would make the memcpy calls below read past the
// literal, and a longer one would lose its last characters.
static_assert(sizeof(kModelNo) - 1 == sizeof(RAID_DISK_INFO::ModelNo));
static_assert(sizeof(kDiskSerial) - 1 == sizeof(RAID_DISK_INFO::SerialNo));
static_assert(sizeof(kVolumeName) - 1 == sizeof(RAID_VOLUME_INFO::Name));
static_assert(sizeof(kQuentaName) - 1 == sizeof(QUENTA_VOLUME_INFO::Name));

// The fill has to come first, since the named fields are then written over it. Whatever is not
// assigned stays 0x5A in each byte, which is why the information report is expected to show
// Array:0x5A for this disk.
RAID_DISK_INFO FullFieldDisk() {
  RAID_DISK_INFO Disk;
  std::memset(&Disk, 'Z', sizeof(Disk));
  std::memcpy(Disk.SerialNo, kDiskSerial, sizeof(Disk.SerialNo));
  std::memcpy(Disk.ModelNo, kModelNo, sizeof(Disk.ModelNo));
  // 3907029168 is 0xE8E088B0, the form the information report prints. At 512 bytes a block it is
  // about 2.0e12 bytes, or 1.82 * 2^40, which the status report rounds to 1.8TB.
  Disk.TotalBlks = 3907029168;
  Disk.FreeBlks = 3907029168;
  // Together these four flags make the 0x138 of the expected State line, and the report then lists
  // each of them on a line of its own.
  Disk.State = USABLE_DISK | DETECTED_DISK | CLAIMED_DISK | CONFIG_ON_DISK;
  Disk.DeviceId = 4;
  Disk.Attributes = 0;
  Disk.IsSsd = 0;
  Disk.StateCode = 1;
  Disk.Membership = DISK_MEMBERSHIP_FREE;
  return Disk;
}

// Built like the disk record: the filler first, then the name without a NUL, then the numbers that
// the reports print. A new report line that reads another field would show filler until the field
// is set here.
RAID_VOLUME_INFO FullFieldVolume() {
  RAID_VOLUME_INFO Volume;
  std::memset(&Volume, 'Z', sizeof(Volume));
  std::memcpy(Volume.Name, kVolumeName, sizeof(Volume.Name));
  Volume.TargetId = 0;
  Volume.RaidLevel = RAID_LEVEL_1;
  // 419430400 blocks of 512 bytes are 200 * 2^30 bytes, hence 200.0GB in the status report and
  // 0x19000000 in the information report.
  Volume.TotalBlocks = 419430400;
  Volume.StripSize = 64;
  Volume.MemberDisks = 2;
  Volume.MapState = 0;
  Volume.DomainsMirrors = 1;
  Volume.MigrState = 0;
  Volume.Array = 0;
  Volume.MigrType = 0;
  Volume.Bootable = 0;
  Volume.StateCode = 1;
  // CodeText turns this 2 into "RAID1(Mirror)" and the StateCode of 1 into "Normal". The two must
  // differ, or the level and the state would print the same text.
  Volume.RaidLevelCode = 2;
  return Volume;
}

QUENTA_VOLUME_INFO FullFieldQuenta() {
  QUENTA_VOLUME_INFO Quenta;
  std::memset(&Quenta, 'Z', sizeof(Quenta));
  // This count is 0x1247E9B60 and needs more than 32 bits, so a report that cut it to 32 would
  // lose the leading 1.
  Quenta.TotalBlocks = 4907244384;
  Quenta.MigrationType = QUENTA_MIGRATION_CREATION;
  Quenta.SeparationMode = QUENTA_SEPARATION_SAFE;
  std::memcpy(Quenta.Name, kQuentaName, sizeof(Quenta.Name));
  return Quenta;
}

// One disk, one volume, no array and a Quenta Volume, every text field full.
UINT8 EFIAPI OneCount() { return 1; }
UINT8 EFIAPI NoneCount() { return 0; }
// The index is ignored because OneCount announces a single disk. The whole record is copied,
// filler included, so the bytes behind each text field reach the report as they would from a
// driver that writes no NUL.
UINT32 EFIAPI FillDisk(UINT8, RAID_DISK_INFO* Info) {
  *Info = FullFieldDisk();
  return 0;
}
UINT32 EFIAPI FillVolume(UINT8, RAID_VOLUME_INFO* Info) {
  *Info = FullFieldVolume();
  return 0;
}
UINT32 EFIAPI FillQuenta(QUENTA_VOLUME_INFO* Info) {
  *Info = FullFieldQuenta();
  return 0;
}
// Any code but 2 reads "Normal", which serves the disk and the volume state alike.
const CHAR8* EFIAPI CodeText(UINT32 Code) { return (Code == 2) ? "RAID1(Mirror)" : "Normal"; }
const CHAR8* EFIAPI DiskTypeText(UINT32) { return "Hard Disk"; }
const CHAR8* EFIAPI InterfaceText(UINT8) { return "SATA"; }
UINT8 EFIAPI No(const RAID_VOLUME_INFO*) { return 0; }

struct FULL_FIELD_DRIVER {
  RAID_CONFIG_PROTOCOL Protocol{};
  RAID_CONTROLLER Controllers[1] = {{"SATA", &Protocol}};
  RUN_CONTEXT Run = {};

  FULL_FIELD_DRIVER() {
    Protocol.ProtocolVersion = 25;
    Protocol.InterfaceSize = sizeof(RAID_CONFIG_PROTOCOL);
    Protocol.Name = "SATA";
    Protocol.GetDiskCount = OneCount;
    Protocol.GetPresentDiskCount = OneCount;
    Protocol.GetVolumeCount = OneCount;
    Protocol.GetArrayCount = NoneCount;
    Protocol.GetDiskInfo = FillDisk;
    Protocol.GetVolumeInfo = FillVolume;
    Protocol.GetQuentaVolumeInfo = FillQuenta;
    Protocol.GetCodeText = CodeText;
    Protocol.GetDiskTypeText = DiskTypeText;
    Protocol.GetInterfaceText = InterfaceText;
    Protocol.IsHiddenVolume = No;
    Protocol.IsVolumeAccelerated = No;
    Run.ControllerCount = 1;
    Run.Controllers = Controllers;
    Run.Controller = &Controllers[0];
  }
};

TEST(ReportTextFields, InformationReportPrintsEachFieldToItsLastByteAndNoFurther) {
  CMDLINE_FAKE_FIRMWARE Firmware;
  FULL_FIELD_DRIVER Driver;
  kInformationReportCommand.Run(&Driver.Run);
  const std::string Expected = WithCrLf(
      "--CONTROLLER INFORMATION--\n"
      "\n"
      "Controller Name:  SATA\n"
      "\n"
      "Physical Disks Controlled by RAID on this controller:\n"
      "Disk 1 / 1\n"
      " Drive: Moorland MD2 2TB Enterprise 7200 RPM SATA\n"
      " SerialNo:MD2Z31K8R044QX7B\n"
      " FreeBlks:0x00000000E8E088B0     TotalBlks:0x00000000E8E088B0\n"
      " DeviceId:0.4 (Normal)\n"
      " Type:Hard Disk\n"
      " Interface:SATA\n"
      " IsSsd:0\n"
      " State:(0x138)    Array:0x5A\n"
      "    USABLE_DISK\n"
      "    DETECTED_DISK\n"
      "    CLAIMED_DISK\n"
      "    CONFIG_ON_DISK\n"
      "----------------------------\n"
      " Total Physical Disks on SATA controller: 1\n"
      " Total Missing Disks on SATA controller: 0\n"
      "\n"
      "RAID Volumes\n"
      "Volume 1 / 1\n"
      " SerialNo:ArchiveVolume016\n"
      " RaidLevel:Raid1     TargetId:0x0     MemberDisks:2         StripSize:64KB\n"
      " TotalBlocks: 0x0000000019000000  Domains/Mirrors:1\n"
      " Array:0\n"
      " MapState:0     MigrState:0    MigrType:0\n"
      "----------------------------\n"
      " Total Volumes = 1\n"
      "\n"
      "RAID Arrays\n"
      "----------------------------\n"
      " Total Arrays = 0\n"
      "\n"
      "Quenta Volume\n"
      " Name: Quenta fast-drive volume of the system disk.\n"
      " Migration type: Creation\n"
      " Separation mode: Safe\n"
      " TotalBlocks: 0x00000001247E9B60\n"
      "----------------------------\n");
  EXPECT_EQ(ShowLineEnds(Firmware.Output), ShowLineEnds(Expected));
}

TEST(ReportTextFields, StatusReportPrintsEachFieldToItsLastByteAndNoFurther) {
  CMDLINE_FAKE_FIRMWARE Firmware;
  FULL_FIELD_DRIVER Driver;
  EXPECT_EQ(kStatusReportCommand.Run(&Driver.Run), 0);
  const std::string Expected = WithCrLf(
      "\n\n--SATA CONTROLLER--\n"
      "--VOLUME INFORMATION--\n"
      "\n"
      "Name:          ArchiveVolume016\n"
      "Index:         0\n"
      "RAID Level:    RAID1(Mirror)\n"
      "Size:          200.0GB\n"
      "Strip Size:    64KB\n"
      "Num Disks:     2\n"
      "State:         Normal\n"
      "Bootable:      No\n"
      "HCX:   No\n"
      "\n"
      "--DISK INFORMATION--\n"
      "\n"
      "ID:            0.4 \n"
      "Type:          Hard Disk\n"
      "Interface:     SATA\n"
      "State:         Normal\n"
      "Size:          1.8TB\n"
      "Serial Number: MD2Z31K8R044QX7B\n"
      "Model Number:  Moorland MD2 2TB Enterprise 7200 RPM SATA\n"
      "HCX:   No\n");
  EXPECT_EQ(ShowLineEnds(Firmware.Output), ShowLineEnds(Expected));
}

}  // namespace
