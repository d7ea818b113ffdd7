// RaidSim.efi: the simulated SATA RAID controller as a boot-service driver.
// It publishes one RAID_CONFIG_PROTOCOL handle per instance of its scenario,
// can be unloaded and loaded again, and keeps committed changes in its
// scenario file so that the next boot sees them.
#include "sim/sim.h"
#include "frame/console.h"
#include "raidsim_control.h"
#include "raidsim_platform.h"
#include "raidsim_scenario_file.h"

// One published instance: its new handle and the interface installed on it
// (needed again to uninstall it).
struct PUBLISHED_INSTANCE {
  EFI_HANDLE Handle;
  RAID_CONFIG_PROTOCOL* Interface;
};

constinit PUBLISHED_INSTANCE gPublished[SIM_MAX_INSTANCES] = {};
constinit UINT8 gPublishedCount = 0;

static EFI_STATUS EFIAPI ReloadScenario();
static EFI_STATUS EFIAPI OfferScenarioPlatform() { return OfferPlatform(); }

constinit RAIDSIM_CONTROL_PROTOCOL gRaidSimControl = {RAIDSIM_CONTROL_REVISION, 0, ReloadScenario,
                                                      OfferScenarioPlatform};

// Uninstalls every published instance; the handles vanish with their only
// protocol. Stops at the first one the firmware refuses, which stays
// published.
static EFI_STATUS WithdrawInstances() {
  while (gPublishedCount > 0) {
    PUBLISHED_INSTANCE* Last = &gPublished[gPublishedCount - 1];
    EFI_STATUS Status = gBS->UninstallProtocolInterface(Last->Handle, &gRaidConfigProtocolGuid, Last->Interface);
    if (EFI_ERROR(Status)) {
      return Status;
    }
    *Last = PUBLISHED_INSTANCE{};
    gPublishedCount--;
  }
  return EFI_SUCCESS;
}

static EFI_STATUS PublishInstances() {
  UINT8 Count = SimInstanceCount();
  if (Count > SIM_MAX_INSTANCES) {
    Count = SIM_MAX_INSTANCES;
  }
  for (UINT8 I = 0; I < Count; I++) {
    PUBLISHED_INSTANCE Instance = {nullptr, SimInstance(I)};
    EFI_STATUS Status =
        gBS->InstallProtocolInterface(&Instance.Handle, &gRaidConfigProtocolGuid, EFI_NATIVE_INTERFACE, Instance.Interface);
    if (EFI_ERROR(Status)) {
      (void)WithdrawInstances();  // the install failure is what the caller hears of
      return Status;
    }
    gPublished[gPublishedCount++] = Instance;
  }
  return EFI_SUCCESS;
}

// Loads the scenario file into the model and publishes its instances; the
// commit hook is set again because a new scenario starts a new model.
static EFI_STATUS LoadAndPublish() {
  EFI_STATUS Status = LoadScenarioFile();
  if (EFI_ERROR(Status)) {
    return Status;
  }
  SimSetCommitHook(WriteCommittedState);
  return PublishInstances();
}

static EFI_STATUS EFIAPI ReloadScenario() {
  EFI_STATUS Status = WithdrawInstances();
  if (EFI_ERROR(Status)) {
    ConsolePrint("RaidSim.efi: an instance is still in use; the scenario was not reloaded (%r)\n", Status);
    return Status;
  }
  return LoadAndPublish();
}

static EFI_STATUS EFIAPI RaidSimUnload(EFI_HANDLE ImageHandle) {
  EFI_STATUS Status = WithdrawInstances();
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // The code that answers the platform goes with the image.
  Status = WithdrawPlatform();
  if (EFI_ERROR(Status)) {
    return Status;
  }
  Status = gBS->UninstallProtocolInterface(ImageHandle, &gRaidSimControlProtocolGuid, &gRaidSimControl);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  SimSetCommitHook(nullptr);
  gRaidSimVolume = nullptr;
  return EFI_SUCCESS;
}

// A rehearsal of a boot medium has the firmware load the driver from a
// Driver#### option whose optional data is the text "platform" (UCS-2):
// nothing of the shell runs before the medium's start, so the request
// "SimCtl platform" makes from the shell comes with the load itself.
static bool AskedForPlatform(const EFI_LOADED_IMAGE_PROTOCOL* Image) {
  static const CHAR16 Request[] = u"platform";
  const UINT32 Size = sizeof(Request) - sizeof(CHAR16);
  if (Image->LoadOptions == nullptr || (Image->LoadOptionsSize != Size && Image->LoadOptionsSize != sizeof(Request))) {
    return false;
  }
  const CHAR16* Given = static_cast<const CHAR16*>(Image->LoadOptions);
  for (UINT32 I = 0; I < Size / sizeof(CHAR16); I++) {
    if (Given[I] != Request[I]) {
      return false;
    }
  }
  return Image->LoadOptionsSize == Size || Given[Size / sizeof(CHAR16)] == 0;
}

static EFI_STATUS SetUnloadFunction(EFI_HANDLE ImageHandle, bool* OfferPlatformNow) {
  EFI_LOADED_IMAGE_PROTOCOL* Image = nullptr;
  EFI_STATUS Status = gBS->OpenProtocol(ImageHandle, &gEfiLoadedImageProtocolGuid, reinterpret_cast<VOID**>(&Image),
                                        ImageHandle, nullptr, EFI_OPEN_PROTOCOL_GET_PROTOCOL);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  Image->Unload = RaidSimUnload;
  *OfferPlatformNow = AskedForPlatform(Image);
  gRaidSimVolume = Image->DeviceHandle;
  (void)gBS->CloseProtocol(ImageHandle, &gEfiLoadedImageProtocolGuid, ImageHandle, nullptr);
  return EFI_SUCCESS;
}

extern "C" EFI_STATUS EFIAPI RaidSimEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable) {
  EfiRecordTables(ImageHandle, SystemTable);
  VOID* Loaded = nullptr;
  if (!EFI_ERROR(gBS->LocateProtocol(&gRaidSimControlProtocolGuid, nullptr, &Loaded))) {
    // A second copy would publish every instance twice.
    return EFI_ALREADY_STARTED;
  }
  bool OfferPlatformNow = false;
  EFI_STATUS Status = SetUnloadFunction(ImageHandle, &OfferPlatformNow);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  Status = gBS->InstallProtocolInterface(&ImageHandle, &gRaidSimControlProtocolGuid, EFI_NATIVE_INTERFACE,
                                         &gRaidSimControl);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  Status = LoadAndPublish();
  if (!EFI_ERROR(Status) && OfferPlatformNow) {
    Status = OfferPlatform();
  }
  if (EFI_ERROR(Status)) {
    // A failed entry makes the firmware unload the image without calling
    // its unload function, so everything installed goes now.
    (void)RaidSimUnload(ImageHandle);
  }
  return Status;
}
