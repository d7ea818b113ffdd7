// SimCtl.efi: controls the simulated driver between two runs of the tool in
// one boot, so every run can start from its own scenario.
//
//   SimCtl load \cases\c07.scn   make the file the driver's scenario and have
//                                the driver run on it: a loaded driver reads
//                                it again, otherwise \RaidSim.efi is loaded
//   SimCtl unload                unload the driver (no controller at all)
//   SimCtl args ARG...           print each argument as the image received it,
//                                one "[ARG]" a line (to check shell quoting)
//   SimCtl smbios none           take the SMBIOS entry points out of the
//                                configuration table (until the next boot)
//   SimCtl smbios no_system      make the SMBIOS system records inactive
//   SimCtl platform              have the loaded driver give the tool its
//                                scenario's platform ([firmware]
//                                pci_device_id) from now on
//
// SimCtl, the driver and the scenarios share one volume: the scenario is
// copied to the driver's scenario file there, and the driver is loaded from
// its root.
#include "platform/volume_file.h"
#include "frame/console.h"
#include "frame/text.h"
#include "frame/shell_entry.h"
#include "firmware/common/volume_image.h"
#include "firmware/raid_sim/raidsim_control.h"
#include "simctl.h"


static INT32 PrintUsage() {
  ConsolePrint("usage: SimCtl load \\DIR\\FILE.scn | SimCtl unload | SimCtl args ARG...\n");
  return 1;
}

static INT32 LoadScenario(const CHAR8* Path) {
  if (Path[0] != '\\' || FindFirstOf(Path, ":") != nullptr) {
    ConsolePrint("SimCtl: give the scenario as a path on this volume, such as \\cases\\c07.scn\n");
    return 1;
  }
  EFI_HANDLE Volume = ImageVolumeHandle(gImageHandle);
  CHAR8* Text = nullptr;
  UINTN Length = 0;
  EFI_STATUS Status = ReadVolumeFile(Volume, Path, &Text, &Length);
  if (EFI_ERROR(Status)) {
    ConsolePrint("SimCtl: cannot read %s: %r\n", Path, Status);
    return 1;
  }
  Status = WriteVolumeFile(Volume, RAIDSIM_SCENARIO_PATH, Text, Length);
  (void)gBS->FreePool(Text);
  if (EFI_ERROR(Status)) {
    ConsolePrint("SimCtl: cannot write " RAIDSIM_SCENARIO_PATH ": %r\n", Status);
    return 1;
  }
  RAIDSIM_CONTROL_PROTOCOL* Control = nullptr;
  if (!EFI_ERROR(gBS->LocateProtocol(&gRaidSimControlProtocolGuid, nullptr, reinterpret_cast<VOID**>(&Control)))) {
    // The driver has printed the reason of a failed reload.
    return EFI_ERROR(Control->Reload()) ? 1 : 0;
  }
  Status = StartDriverImage(Volume, "\\RaidSim.efi");
  if (EFI_ERROR(Status)) {
    // A scenario error has been printed by the driver already.
    ConsolePrint("SimCtl: cannot load \\RaidSim.efi: %r\n", Status);
    return 1;
  }
  return 0;
}

static INT32 OfferPlatform() {
  RAIDSIM_CONTROL_PROTOCOL* Control = nullptr;
  if (EFI_ERROR(gBS->LocateProtocol(&gRaidSimControlProtocolGuid, nullptr, reinterpret_cast<VOID**>(&Control)))) {
    ConsolePrint("SimCtl: RaidSim.efi is not loaded\n");
    return 1;
  }
  if (Control->Revision < 2) {
    ConsolePrint("SimCtl: this RaidSim.efi cannot give a platform\n");
    return 1;
  }
  EFI_STATUS Status = Control->OfferPlatform();
  if (EFI_ERROR(Status)) {
    ConsolePrint("SimCtl: the driver cannot give the platform: %r\n", Status);
    return 1;
  }
  return 0;
}

static INT32 UnloadDriver() {
  UINTN Count = 0;
  EFI_HANDLE* Handles = nullptr;
  if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, &gRaidSimControlProtocolGuid, nullptr, &Count, &Handles))) {
    return 0;  // nothing loaded, nothing to do
  }
  INT32 Result = 0;
  for (UINTN I = 0; I < Count; I++) {
    EFI_STATUS Status = gBS->UnloadImage(Handles[I]);
    if (EFI_ERROR(Status)) {
      ConsolePrint("SimCtl: cannot unload RaidSim.efi: %r\n", Status);
      Result = 1;
    }
  }
  (void)gBS->FreePool(Handles);
  return Result;
}

static INT32 PrintArguments(UINT32 Argc, CHAR8** Argv) {
  for (UINT32 I = 2; I < Argc; I++) {
    ConsolePrint("[%s]\n", Argv[I]);
  }
  return 0;
}

static INT32 SimCtlMain(UINT32 Argc, CHAR8** Argv) {
  if (Argc >= 2 && CompareTextNoCase(Argv[1], "args", TEXT_COMPARE_ALL) == 0) {
    return PrintArguments(Argc, Argv);
  }
  if (Argc == 3 && CompareTextNoCase(Argv[1], "load", TEXT_COMPARE_ALL) == 0) {
    return LoadScenario(Argv[2]);
  }
  if (Argc == 2 && CompareTextNoCase(Argv[1], "unload", TEXT_COMPARE_ALL) == 0) {
    return UnloadDriver();
  }
  if (Argc == 3 && CompareTextNoCase(Argv[1], "smbios", TEXT_COMPARE_ALL) == 0) {
    return ChangeSmbios(Argv[2]);
  }
  if (Argc == 2 && CompareTextNoCase(Argv[1], "platform", TEXT_COMPARE_ALL) == 0) {
    return OfferPlatform();
  }
  return PrintUsage();
}

extern "C" EFI_STATUS EFIAPI SimCtlEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable) {
  return ShellEntry(ImageHandle, SystemTable, SimCtlMain);
}
