// The driver's scenario file on the volume it was loaded from.
#include "raidsim_scenario_file.h"

#include "platform/volume_file.h"
#include "sim/sim.h"
#include "frame/console.h"
#include "raidsim_control.h"

constinit EFI_HANDLE gRaidSimVolume = nullptr;

// The committed state is written into a pool buffer of this size first; a
// state that does not fit is tried again in a buffer twice as large.
#define STATE_BUFFER_FIRST (64u * 1024u)
#define STATE_BUFFER_LIMIT (4u * 1024u * 1024u)

// "cannot read \raidsim\scenario.scn: EFI_..." for a file operation that failed.
static VOID ReportFileError(const CHAR8* What, EFI_STATUS Status) {
  ConsolePrint("RaidSim.efi: %s " RAIDSIM_SCENARIO_PATH ": %r\n", What, Status);
}

EFI_STATUS LoadScenarioFile() {
  CHAR8* Text = nullptr;
  UINTN Length = 0;
  EFI_STATUS Status = ReadVolumeFile(gRaidSimVolume, RAIDSIM_SCENARIO_PATH, &Text, &Length);
  const CHAR8* Source = Text;
  const CHAR8* Name = RAIDSIM_SCENARIO_PATH;
  if (Status == EFI_NOT_FOUND) {
    Source = gSimDefaultScenario;
    Name = "default.scn";
    Length = 0;
    while (Source[Length] != '\0') {
      Length++;
    }
  } else if (EFI_ERROR(Status)) {
    ReportFileError("cannot read", Status);
    return Status;
  }
  SIM_ERROR Error = {};
  BOOLEAN Loaded = SimLoadScenario(Source, Length, Name, &Error);
  if (Text != nullptr) {
    (void)gBS->FreePool(Text);
  }
  if (!Loaded) {
    Error.Text[sizeof(Error.Text) - 1] = '\0';
    ConsolePrint("RaidSim.efi: %s\n", Error.Text);
    return EFI_LOAD_ERROR;
  }
  return EFI_SUCCESS;
}

VOID WriteCommittedState() {
  for (UINTN Size = STATE_BUFFER_FIRST; Size <= STATE_BUFFER_LIMIT; Size *= 2) {
    CHAR8* Buffer = nullptr;
    EFI_STATUS Status = gBS->AllocatePool(EfiBootServicesData, Size, reinterpret_cast<VOID**>(&Buffer));
    if (EFI_ERROR(Status)) {
      ReportFileError("no memory to write", Status);
      return;
    }
    UINTN Length = SimWriteState(Buffer, Size);
    if (Length != 0) {
      Status = WriteVolumeFile(gRaidSimVolume, RAIDSIM_SCENARIO_PATH, Buffer, Length);
      if (EFI_ERROR(Status)) {
        ReportFileError("cannot write", Status);
      }
    }
    (void)gBS->FreePool(Buffer);
    if (Length != 0) {
      return;
    }
  }
  ConsolePrint("RaidSim.efi: the committed state is too large to write\n");
}
