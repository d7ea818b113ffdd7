// /RA: remove cache acceleration from the accelerated volume.
#include "cmdline/options.h"
#include "commands/driver_checks.h"
#include "commands/run_context.h"
#include "frame/console.h"
#include "frame/text.h"
#include "driver/raid_ops.h"
#include "accel_commands.h"
#include "accelerated_volume.h"

static BOOLEAN ConfirmRemoval(const RUN_CONTEXT* Run) {
  if (IsOptionGiven(&Run->Options, OPTION_Y) != 0 || IsOptionGiven(&Run->Options, OPTION_Q) != 0) {
    return 1;
  }
  if (IsHibernated(Run->Controller) != 0) {
    ConsolePrint(
        "WARNING: ALL UNSYNCHRONIZED DATA IN THE CACHE DEVICE WILL BE LOST!\n If you are resuming from Hibernate, a "
        "full reboot will be required.\n\n");
  } else {
    ConsolePrint("WARNING: ALL UNSYNCHRONIZED DATA IN THE CACHE DEVICE WILL BE LOST!\n\n");
  }
  ConsolePrint("Are you sure you want to remove HCX from volume? (y/n)");
  return ConfirmYesNo();
}

UINT16 RemoveAccelerationCommand(RUN_CONTEXT* Run) {
  if (RequireCacheAcceleration(Run) == 0) {
    return 1;
  }
  RAID_VOLUME_INFO Volume;
  if (FindAcceleratedVolume(Run, &Volume) == 0) {
    return 1;
  }
  // The driver sets the flag when it also removed the single-disk RAID 0
  // metadata of the cache.
  UINT8 MetadataRemoved = 0;
  if (!ConfirmRemoval(Run)) {
    return 1;
  }
  BOOLEAN Quiet = IsOptionGiven(&Run->Options, OPTION_Q);
  if (!Quiet) {
    ConsolePrint("Removing HCX...\n");
  }
  if (CheckDriverStatus(Run, RemoveAcceleration(Run->Controller, &Volume.AccelRef, &MetadataRemoved)) != 0) {
    return 1;
  }
  if (Quiet) {
    return 0;
  }
  ConsolePrint("Successfully removed HCX.\n");
  if (MetadataRemoved == 0) {
    ConsolePrint("\n");
  } else {
    ConsolePrint("Successfully removed SDR0 metadata.\n");
  }
  return 0;
}
