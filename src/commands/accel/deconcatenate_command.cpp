// /DECONCAT: separate the Quenta Volume again, drawing a progress bar from
// the driver's progress calls.
#include "cmdline/options.h"
#include "commands/driver_checks.h"
#include "commands/run_context.h"
#include "frame/console.h"
#include "frame/text.h"
#include "driver/raid_ops.h"
#include "accel_commands.h"

#define PROGRESS_BAR_WIDTH 40
#define DECONCAT_NO_VOLUME 9
#define DECONCAT_DATA_NOT_PRESERVED 15

// What the driver reported while it worked. The bar comes first: the driver
// hands back the bar's address, which is the address of the whole.
struct SEPARATION_STATE {
  PROGRESS_BAR Bar;
  BOOLEAN Completed;  // 100 was reported
  BOOLEAN Failed;     // a failure was reported
  BOOLEAN LineOpen;   // the bar's line of marks is not ended yet
};

// Called by the driver from inside Deconcatenate, on the tool's thread.
static VOID EFIAPI SeparationProgress(VOID* Context, UINT32 Percent) {
  SEPARATION_STATE* State = static_cast<SEPARATION_STATE*>(Context);
  PROGRESS_BAR* Bar = &State->Bar;
  if (Percent == SEPARATION_PROGRESS_FAILED) {
    ConsolePrint("\nSeparation error\n");
    State->Failed = 1;
    State->LineOpen = 0;
    return;
  }
  // The frame is drawn for as long as nothing has been reported beyond 0.
  if (Bar->LastPercent == 0) {
    ConsolePrint(" 0%%|");
    for (INT32 Column = 0; Column < Bar->Width; Column++) {
      ConsolePrint(" ");
    }
    ConsolePrint("|100%%\n    ");
    State->LineOpen = 1;
  }
  // A driver that reports more than 100 still fills the bar only to its
  // frame; the products stay far from the 32-bit range.
  INT32 Shown = Percent > 100 ? 100 : static_cast<INT32>(Percent);
  INT32 NewMarks = Bar->Width * Shown / 100;
  INT32 OldMarks = Bar->LastPercent * Bar->Width / 100;
  for (INT32 Mark = OldMarks; Mark < NewMarks; Mark++) {
    ConsolePrint("#");
  }
  Bar->LastPercent = Shown;
  // The completion line waits for the driver's status: a separation that
  // reports 100 and then fails has not completed.
  if (Percent == 100) {
    State->Completed = 1;
  }
}

UINT16 DeconcatenateCommand(RUN_CONTEXT* Run) {
  // Shown also under /Q, and before the mode is looked at.
  ConsolePrint("Deconcatenating...\n");
  CHAR8* Mode = nullptr;
  if (GetOptionParams(&Run->Options, OPTION_DECONCAT, 1, &Mode) == 0) {
    ConsolePrint("Wrong parameters!\n");
    return 1;
  }
  UINT8 Safe;
  if (CompareText(Mode, "safe", TEXT_COMPARE_ALL) == 0) {
    Safe = 1;
  } else if (CompareText(Mode, "unsafe", TEXT_COMPARE_ALL) == 0) {
    Safe = 0;
  } else {
    ConsolePrint("Invalid parameter: %s\n", Mode);
    return 1;
  }
  // An empty slot would answer 0, which reads as a separation done.
  if (!RequireOperation(Run, RAID_SLOT_OF(Deconcatenate), "Deconcatenate")) {
    return 1;
  }
  SEPARATION_STATE State = {{/*LastPercent*/ 0, /*Width*/ PROGRESS_BAR_WIDTH}, 0, 0, 0};
  DECONCAT_PROGRESS Progress = {SeparationProgress, &State.Bar};
  INT16 Status = Deconcatenate(Run->Controller, Safe, &Progress);
  // Statuses 0 and 15 both mean the drives were separated.
  BOOLEAN Separated = (Status == 0 || Status == DECONCAT_DATA_NOT_PRESERVED) && !State.Failed;
  BOOLEAN ShowCompletion = Separated && State.Completed;
  if (ShowCompletion) {
    ConsolePrint("\nSeparation completed successfully\n");
  }
  if (Status == 0 && !State.Failed) {
    ConsolePrint("Deconcatenate done\n");
    return 0;
  }
  BOOLEAN OwnFailureText = Status != DECONCAT_NO_VOLUME && Status != DECONCAT_DATA_NOT_PRESERVED && !State.Failed;
  // The bar's line is ended where the completion line held back would have
  // ended it, and before the tool's own failure text; the statuses with a
  // text of their own follow the marks as they always have.
  if (State.LineOpen && !ShowCompletion && (State.Completed || OwnFailureText)) {
    ConsolePrint("\n");
  }
  if (Status == DECONCAT_NO_VOLUME) {
    ConsolePrint("No concatenated volumes present\n");
  } else if (Status == DECONCAT_DATA_NOT_PRESERVED) {
    ConsolePrint("Deconcatenation succeeded but preserving user data failed\n");
  } else if (OwnFailureText) {
    // A failure the driver reported through the progress call has had its
    // message; status 0 after one is not taken as success either.
    ConsolePrint("ERROR: Deconcatenation failed\n");
  }
  return 1;
}
