// The simulator's state: the scenario's settings, the working and committed
// models, the commit count and hook, and their defaults.
#include "sim_model.h"

// Holds the simulator's global state and puts it back to defaults. Each instance has a working
// model, which the scenario and the operations change, and a committed one, which SimCommit
// overwrites with a full copy of it. SimClearAll resets everything but the commit hook and has to
// run before a scenario is read, since its defaults would wipe the values read.
constinit SIM_CONFIG gSimConfig = {};
constinit SIM_MODEL gSimWorking[SIM_MAX_INSTANCES] = {};
constinit SIM_MODEL gSimCommitted[SIM_MAX_INSTANCES] = {};
constinit SIM_ANSWERS gSimAnswers[SIM_MAX_INSTANCES] = {};
static constinit UINT32 gSimCommitCount = 0;
static constinit SIM_COMMIT_HOOK gSimCommitHook = nullptr;

// Features 0 1 2 4 5 7 11: every level, recovery volumes, acceleration, spares.
#define SIM_DEFAULT_FEATURES 0x8B7u

static constexpr RAID_VERSION_TABLE kSimDefaultVersionTable = {{0, 0, 0, 15, 8, 1, 3106, 0, 0, 0, 6}};

static VOID SimClearModel(SIM_MODEL* Model) {
  *Model = SIM_MODEL{};
  for (UINT8 S = 0; S < SIM_MAX_DISKS; S++) {
    // Zero would read as a real id or as array 0, so empty slots are marked explicitly.
    Model->Disks[S].Record.DeviceId = DEVICE_ID_NONE;
    Model->Disks[S].Record.Array = SIM_NONE;
  }
}

VOID SimInitInstance(UINT8 Instance) {
  SIM_INSTANCE_CONFIG* Config = &gSimConfig.Instances[Instance];
  *Config = SIM_INSTANCE_CONFIG{};
  Config->Present = 1;
  SimCopyText(Config->Name, sizeof(Config->Name), "SATA");
  Config->ProtocolVersion = RAID_PROTOCOL_VERSION;
  Config->InterfaceSize = RAID_INTERFACE_SIZE;
  Config->HasVersionTable = 1;
  Config->VersionTable = kSimDefaultVersionTable;
  // 0x8B7 has bit 7 set, which SimOpAccelerateVolume requires.
  Config->Features = SIM_DEFAULT_FEATURES;
  Config->DefaultLevel = RAID_LEVEL_1;
  Config->MinVolumeMB = 100;
  // Must match the number of Progress entries filled in below.
  Config->ProgressCount = 3;
  Config->Progress[0] = 0;
  Config->Progress[1] = 50;
  Config->Progress[2] = 100;
  SimClearModel(&gSimWorking[Instance]);
  SimClearModel(&gSimCommitted[Instance]);
  // Only the counters are reset; the stored entries stay in memory.
  gSimAnswers[Instance].Count = 0;
  gSimAnswers[Instance].TextCount = 0;
  gSimAnswers[Instance].Retired = 0;
}

VOID SimClearAll() {
  gSimConfig = SIM_CONFIG{};
  gSimConfig.Firmware.ShellInterface = 0;
  gSimConfig.Firmware.ShellParameters = 1;
  gSimConfig.Firmware.HasConsole = 1;
  gSimConfig.Firmware.ConsoleColumns = 80;
  gSimConfig.Firmware.ConsoleRows = 25;
  gSimConfig.Firmware.HasPciRootBridge = 1;
  gSimConfig.Firmware.PciDeviceId = 0x7A3C;
  gSimConfig.Firmware.FailAllocation = 0;
  gSimConfig.Firmware.OutputToFile = 0;
  gSimConfig.Firmware.HasKeyboard = 1;
  // The host firmware's own identity, until a [machine] section names one.
  SimCopyText(gSimConfig.Machine.FirmwareVendor, sizeof(gSimConfig.Machine.FirmwareVendor), "Tolvek host firmware");
  gSimConfig.Machine.FirmwareRevision = 1;
  gSimConfig.Machine.HasTime = 1;
  gSimConfig.Machine.Captured = SIM_TIME{2000, 1, 1, 0, 0, 0};
  for (UINT8 I = 0; I < SIM_MAX_INSTANCES; I++) {
    // Has to follow the clearing of gSimConfig, which holds the instance settings too.
    SimInitInstance(I);
  }
  // Every instance now has defaults and is marked present, yet the count stays 0 until it is set
  // elsewhere.
  gSimConfig.InstanceCount = 0;
  gSimCommitCount = 0;
  SimResetCallLog();
  SimBuildProtocols();
}

VOID SimCommit(UINT8 Instance) {
  gSimCommitted[Instance] = gSimWorking[Instance];
  gSimCommitCount++;
  // Called last, so the hook sees the new committed model and the raised count.
  if (gSimCommitHook != nullptr) {
    gSimCommitHook();
  }
}

const SIM_FIRMWARE* SimFirmware() { return &gSimConfig.Firmware; }

const SIM_MACHINE* SimMachine() { return &gSimConfig.Machine; }

BOOLEAN SimOffersSmbios(UINT8 Entry) {
  UINT8 Offered = gSimConfig.Firmware.Smbios;
  // With no choice in the scenario, a [machine] section offers both entry points and its absence
  // offers none.
  if (Offered == SIM_SMBIOS_DEFAULT) {
    Offered = gSimConfig.Machine.Seen ? SIM_SMBIOS_BOTH : SIM_SMBIOS_NONE;
  }
  return Offered == Entry || (Offered == SIM_SMBIOS_BOTH && Entry != SIM_SMBIOS_NONE);
}

UINT8 SimInstanceCount() { return gSimConfig.InstanceCount; }

UINT32 SimCommitCount() { return gSimCommitCount; }

// There is one hook: a new one replaces the old, and nullptr turns it off.
VOID SimSetCommitHook(SIM_COMMIT_HOOK Hook) { gSimCommitHook = Hook; }
