// Writes the committed state back as scenario text: read again, it gives
// the same settings and the same committed model.
#include "format/scenario_fields.h"
#include "sim_model.h"

// Turns the simulator's state into scenario text, section by section, in a buffer the caller
// supplies. SimWriteState is the way in: it writes the firmware settings, the machine if one was
// seen, and then for each instance its settings, its model and its recorded answers. Settings come
// from gSimConfig and the model from gSimCommitted, so changes that are not yet committed do not
// show. All the helpers append to one SIM_OUT, whose overflow mark is looked at once, at the end.
#define SIM_COUNT_OF(Table) (sizeof(Table) / sizeof((Table)[0]))

static VOID SimPutPins(SIM_OUT* Out, const SIM_INSTANCE_CONFIG* Config) {
  for (UINT8 Slot = RAID_FIRST_OPERATION_SLOT; Slot < RAID_PROTOCOL_SLOTS; Slot++) {
    const SIM_PIN* Pin = &Config->Pins[Slot];
    if (Pin->Kind == SIM_PIN_NONE) {
      continue;
    }
    SimPut(Out, "pin ");
    SimPut(Out, RaidSlotName(Slot));
    SimPut(Out, " = ");
    if (Pin->Kind == SIM_PIN_EMPTY) {
      SimPut(Out, "empty");
    } else if (Pin->Kind == SIM_PIN_TEXT) {
      SimPut(Out, "text \"");
      SimPut(Out, Pin->Text);
      SimPut(Out, "\"");
    } else {
      SimPut(Out, Pin->Kind == SIM_PIN_STATUS ? "status " : "result ");
      SimPutDecimal(Out, Pin->Value);
    }
    SimPut(Out, "\n");
  }
}

static VOID SimPutFirmware(SIM_OUT* Out) {
  static constexpr const CHAR8* kShells[] = {"none", "parameters", "interface", "both"};
  const SIM_FIRMWARE* Firmware = &gSimConfig.Firmware;
  SimPut(Out, "# Committed state of the simulated controller.\n[firmware]\n");
  // The two flags form an index from 0 to 3: parameters alone give 1, the interface alone 2, both
  // 3. The conditionals turn any nonzero flag into its fixed weight, so the index stays inside the
  // table.
  SimPutLine(Out, "shell", kShells[(Firmware->ShellParameters ? 1 : 0) + (Firmware->ShellInterface ? 2 : 0)]);
  SimPut(Out, "console = ");
  if (Firmware->HasConsole) {
    SimPutDecimal(Out, Firmware->ConsoleColumns);
    SimPut(Out, "x");
    SimPutDecimal(Out, Firmware->ConsoleRows);
  } else {
    SimPut(Out, "none");
  }
  SimPut(Out, "\npci_device_id = ");
  if (Firmware->HasPciRootBridge) {
    SimPutHex(Out, Firmware->PciDeviceId);
  } else {
    SimPut(Out, "none");
  }
  SimPut(Out, "\n");
  SimPutNumberLine(Out, "fail_allocation", Firmware->FailAllocation);
  // Written only when set, so a state without it reads as it always did.
  if (Firmware->OutputToFile) {
    SimPutLine(Out, "console_output", "file");
  }
  if (!Firmware->HasKeyboard) {
    SimPutLine(Out, "keyboard", "none");
  }
  if (Firmware->Smbios != SIM_SMBIOS_DEFAULT) {
    SimPutLine(Out, "smbios", gSimSmbiosWords[Firmware->Smbios]);
  }
  if (Firmware->SmbiosTable != SIM_SMBIOS_TABLE_SYSTEM) {
    SimPutLine(Out, "smbios_table", gSimSmbiosTableWords[Firmware->SmbiosTable]);
  }
  for (UINT8 Fault = 0; Fault < SIM_FAULT_COUNT; Fault++) {
    // A Call of 0 means the fault is not set and gets no line. A Call of 3 is written as "3", or
    // as "3+" with Onward set.
    if (Firmware->Faults[Fault].Call != 0) {
      SimPut(Out, gSimFaultKeys[Fault]);
      SimPut(Out, " = ");
      SimPutDecimal(Out, Firmware->Faults[Fault].Call);
      SimPut(Out, Firmware->Faults[Fault].Onward ? "+\n" : "\n");
    }
  }
}

static VOID SimPutInstance(SIM_OUT* Out, UINT8 Instance) {
  const SIM_INSTANCE_CONFIG* Config = &gSimConfig.Instances[Instance];
  // Used twice, first for the version table and then for the features. 32 places are enough for
  // one number per feature bit, and VERSION_TABLE_ENTRIES must not exceed them.
  UINT32 List[32];
  UINTN Count = 0;
  SimPutSection(Out, "instance", Instance, 1);
  SimPut(Out, "name = \"");
  SimPut(Out, Config->Name);
  SimPut(Out, "\"\n");
  SimPutNumberLine(Out, "protocol_version", Config->ProtocolVersion);
  SimPutNumberLine(Out, "interface_size", Config->InterfaceSize);
  for (UINTN I = 0; I < VERSION_TABLE_ENTRIES; I++) {
    List[I] = Config->VersionTable.Entry[I];
  }
  SimPutListLine(Out, "version_table", List, VERSION_TABLE_ENTRIES);
  // Follows the line with the numbers instead of replacing it, so the entries stay in the text
  // even when the instance has no version table.
  if (!Config->HasVersionTable) {
    SimPutLine(Out, "version_table", "none");
  }
  for (UINT32 Feature = 0; Feature < 32; Feature++) {
    // Writes bit numbers, not the mask: Features of 0x15 becomes the list 0, 2, 4.
    if ((Config->Features >> Feature) & 1) {
      List[Count++] = Feature;
    }
  }
  SimPutListLine(Out, "features", List, Count);
  SimPutNumberLine(Out, "default_level", Config->DefaultLevel);
  SimPutNumberLine(Out, "min_volume_size", Config->MinVolumeMB);
  SimPutNumberLine(Out, "disk_slots", Config->DiskSlots);
  SimPutYesNoLine(Out, "hibernated", Config->Hibernated);
  // Once a changing call has retired the recorded answers, the state is no longer marked as
  // captured.
  if (Config->Captured && !gSimAnswers[Instance].Retired) {
    SimPutYesNoLine(Out, "captured", 1);
  }
  if (Config->SyncLengthGiven) {
    SimPutNumberLine(Out, "cache_sync_length", Config->SyncLength);
  }
  if (Config->SyncFailCount != 0) {
    SimPutListLine(Out, "cache_sync_fail", Config->SyncFail, Config->SyncFailCount);
  }
  SimPutListLine(Out, "separation_progress", Config->Progress, Config->ProgressCount);
  SimPutLine(Out, "separation_data", Config->SeparationLosesData ? "lost" : "preserved");
  SimPutPins(Out, Config);
}

static VOID SimPutDisks(SIM_OUT* Out, UINT8 Instance) {
  static constexpr const CHAR8* kSmart[] = {"none", "supported", "triggered"};
  const SIM_MODEL* Model = &gSimCommitted[Instance];
  for (UINT8 S = 0; S < gSimConfig.Instances[Instance].DiskSlots; S++) {
    const SIM_DISK* Disk = &Model->Disks[S];
    // An absent disk for which fields were given still gets a section, with "present = no" and
    // those fields. Section numbers are slot numbers, so skipped slots leave gaps and the other
    // disks keep their places.
    if (!Disk->Present && Disk->Given == 0) {
      continue;  // an empty slot below disk_slots
    }
    SimPutSection(Out, "disk", S, 1);
    if (!Disk->Present) {
      SimPutYesNoLine(Out, "present", 0);
      SimPutFields(Out, kSimDiskFields, SIM_COUNT_OF(kSimDiskFields), &Disk->Record, Disk->Given, 1);
      continue;
    }
    SimPutFields(Out, kSimDiskFields, SIM_COUNT_OF(kSimDiskFields), &Disk->Record, Disk->Given, 0);
    SimPutYesNoLine(Out, "spare", Disk->Spare);
    SimPutYesNoLine(Out, "failed", Disk->Failed);
    // A Smart value outside the table is written as "supported", so a value of 5 reads the same as
    // 1.
    SimPutLine(Out, "smart", kSmart[Disk->Smart < 3 ? Disk->Smart : 1]);
    SimPutYesNoLine(Out, "metadata", Disk->ForeignMetadata);
  }
}

static VOID SimPutVolume(SIM_OUT* Out, const SIM_MODEL* Model, UINT8 V) {
  // Values 0 and 1 share a word. The mask at the lookup keeps the index in the table: a mode of 6
  // becomes 2, "recovery".
  static constexpr const CHAR8* kRecoveryModes[] = {"continuous", "continuous", "recovery", "master"};
  const SIM_VOLUME* Volume = &Model->Volumes[V];
  const SIM_ARRAY* Array = &Model->Arrays[Volume->Record.Array];
  SimPutSection(Out, "volume", V, 1);
  SimPutNumberLine(Out, "level", Volume->Level);
  SimPutNumberLine(Out, "array", Volume->Record.Array);
  SimPut(Out, "size = ");
  // DiskBlocks is the volume's share of one disk, so it is multiplied by the number of disks that
  // carry data. A RAID 5 volume with 1000 blocks on each of four disks has three disks' worth of
  // data and is written as 3000 blocks.
  SimPutDecimal(Out, Volume->DiskBlocks * SimDataDisks(Volume->Level, SimArrayDiskCount(Array)));
  SimPut(Out, " blocks\n");
  SimPutFields(Out, kSimVolumeFields, SIM_COUNT_OF(kSimVolumeFields), &Volume->Record, Volume->Given, 0);
  SimPutYesNoLine(Out, "hidden", Volume->Hidden);
  if (Volume->CacheVolume != SIM_NONE) {
    SimPutNumberLine(Out, "cache_volume", Volume->CacheVolume);
  }
  SimPutLine(Out, "cache_mode", Volume->CacheMode == SIM_CACHE_ENHANCED ? "enhanced" : "maximized");
  SimPutYesNoLine(Out, "dirty", Volume->Dirty);
  // Master and recovery disks are written for this level alone; other volumes get no such lines.
  if (Volume->Level == RAID_LEVEL_QMV) {
    SimPutNumberLine(Out, "master", Volume->Master);
    SimPutNumberLine(Out, "recovery", Volume->Recovery);
  }
  SimPutLine(Out, "sync", Volume->SyncMode ? "manual" : "auto");
  SimPutLine(Out, "recovery_mode", kRecoveryModes[Volume->RecoveryMode & 3]);
}

static VOID SimPutModel(SIM_OUT* Out, UINT8 Instance) {
  const SIM_MODEL* Model = &gSimCommitted[Instance];
  // Disks come first, then arrays, then volumes, so a section follows the ones it refers to: an
  // array names disks, and a volume names its array.
  SimPutDisks(Out, Instance);
  for (UINT8 A = 0; A < Model->ArrayCount; A++) {
    const SIM_ARRAY* Array = &Model->Arrays[A];
    SimPutSection(Out, "array", A, 1);
    SimPutMaskLine(Out, "disks", Array->DiskMask);
    SimPutNumberLine(Out, "disk_blocks", Array->DiskBlocks);
    SimPutNumberLine(Out, "missing", Array->Missing);
    SimPutFields(Out, kSimArrayFields, SIM_COUNT_OF(kSimArrayFields), &Array->Record, Array->Given, 0);
  }
  for (UINT8 V = 0; V < Model->VolumeCount; V++) {
    SimPutVolume(Out, Model, V);
  }
  const SIM_QUENTA* Quenta = &Model->Quenta;
  if (Quenta->Present) {
    SimPutSection(Out, "quenta", 0, 0);
    SimPutNumberLine(Out, "fast", Quenta->Fast);
    SimPutNumberLine(Out, "slow", Quenta->Slow);
    SimPutNumberLine(Out, "migration_start", Quenta->MigrationStart);
    SimPutFields(Out, kSimQuentaFields, SIM_COUNT_OF(kSimQuentaFields), &Quenta->Record, Quenta->Given, 0);
  }
}

// Returns the length of the text, or 0 when there is no buffer or the text did not fit. After a 0
// the buffer may hold a cut-off text that must not be used.
UINTN SimWriteState(CHAR8* Buffer, UINTN Size) {
  SIM_OUT Out = {Buffer, Size, 0, 0};
  if (Buffer == nullptr || Size == 0) {
    return 0;
  }
  SimPutFirmware(&Out);
  if (gSimConfig.Machine.Seen) {
    SimPutMachine(&Out, &gSimConfig.Machine);
  }
  for (UINT8 I = 0; I < gSimConfig.InstanceCount; I++) {
    SimPutInstance(&Out, I);
    SimPutModel(&Out, I);
    SimPutAnswers(&Out, I);
  }
  // A state without instances is spelled out as an absent instance 0 instead of being left silent.
  if (gSimConfig.InstanceCount == 0) {
    SimPut(&Out, "\n[instance 0]\npresent = no\n");
  }
  return Out.Overflow ? 0 : Out.Length;
}
