// The disk list of the status report: each disk present, the volumes of its
// array, and its part in cache acceleration.
#include "commands/run_context.h"
#include "frame/console.h"
#include "frame/text.h"
#include "driver/raid_ops.h"
#include "report_sections.h"

// What the volumes of a disk's array say about the disk's cache role.
struct DISK_CACHE_ROLE {
  UINT8 Accelerated;  // a volume of the disk's array is accelerated
  UINT8 CacheDisk;    // the disk is the cache of such a volume
  const CHAR8* CacheMode;
  const CHAR8* CacheDetail;
};

// Prints the indexes of the volumes on the disk's array right after its
// state, as "(0,1)", and notes its cache role. Once a volume of the array is
// accelerated and the disk is its cache, the indexes from that volume on are
// left out: a cache disk shows its cache mode instead.
static VOID ListArrayVolumes(const RUN_CONTEXT* Run, const RAID_CONTROLLER* Controller, const RAID_DISK_INFO* Disk,
                             UINT8 VolumeCount, DISK_CACHE_ROLE* Role) {
  RAID_VOLUME_INFO Volume;
  FillBytes(&Volume, 0, sizeof(Volume));
  UINT8 Listed = 0;
  for (UINT8 Index = 0; Index < VolumeCount; Index++) {
    (void)GetVolumeInfo(Controller, Index, &Volume);  // the driver fills every index below its count
    if (Volume.Array != Disk->Array) {
      continue;
    }
    if (IsVolumeAccelerated(Run->Controller, &Volume) != 0) {
      Role->Accelerated = 1;
      Role->CacheMode = GetCodeText(Run->Controller, Volume.CacheModeCode);
      Role->CacheDetail = GetCodeText(Run->Controller, Volume.CacheDetailCode);
      Role->CacheDisk = IsCacheDisk(Run->Controller, Disk);
    }
    if (Role->CacheDisk == 0) {
      ConsolePrint((Listed == 0) ? "(%d" : ",%d", Index);
      Listed++;
    }
  }
  if (Listed != 0) {
    ConsolePrint(")");
  }
}

static VOID PrintDiskStatus(const RUN_CONTEXT* Run, const RAID_CONTROLLER* Controller, const RAID_DISK_INFO* Disk,
                            UINT8 VolumeCount) {
  UINT8 Major = GetDeviceIdMajor(Controller, Disk->DeviceId);
  UINT8 Minor = GetDeviceIdMinor(Controller, Disk->DeviceId);
  const CHAR8* External = ((Disk->Attributes & DISK_ATTR_EXTERNAL) != 0) ? "(External)" : "";
  ConsolePrint("\nID:            %d.%d %s\n", Major, Minor, External);
  ConsolePrint("Type:          %s\n", GetDiskTypeText(Controller, Disk->DeviceId));
  ConsolePrint("Interface:     %s\n", GetInterfaceText(Controller, Major));
  ConsolePrint("State:         %s", GetCodeText(Controller, Disk->StateCode));

  DISK_CACHE_ROLE Role = {0, 0, "", ""};
  if (Disk->Membership == DISK_MEMBERSHIP_MEMBER || (Disk->State & ARRAY_LINKED_DISK) != 0) {
    ListArrayVolumes(Run, Controller, Disk, VolumeCount, &Role);
  }

  CHAR8 SizeText[16];
  FormatStatusSize(SizeText, Disk->TotalBlks, /*Round*/ 0);  // disks cut to the tenth below
  ConsolePrint("\nSize:          %s\n", SizeText);
  ConsolePrint("Serial Number: %.16s\n", Disk->SerialNo);
  ConsolePrint("Model Number:  %.41s\n", Disk->ModelNo);
  ConsolePrint("HCX:   %s\n", (Role.Accelerated != 0) ? "Yes" : "No");
  if (Role.CacheDisk != 0) {
    ConsolePrint("Cache Mode:    %s (%s)\n", Role.CacheMode, Role.CacheDetail);
  }
}

VOID ReportDiskStatus(const RUN_CONTEXT* Run, const RAID_CONTROLLER* Controller) {
  UINT8 VolumeCount = GetVolumeCount(Controller);
  UINT8 DiskCount = GetDiskCount(Controller);
  ConsolePrint("\n--DISK INFORMATION--\n");
  RAID_DISK_INFO Disk;
  FillBytes(&Disk, 0, sizeof(Disk));
  for (UINT8 Index = 0; Index < DiskCount; Index++) {
    // Slots the driver cannot read, and empty slots, are left out.
    if (GetDiskInfo(Controller, Index, &Disk) != 0 || Disk.DeviceId == DEVICE_ID_NONE) {
      continue;
    }
    PrintDiskStatus(Run, Controller, &Disk, VolumeCount);
    PauseAfterItem(Run);
  }
}
