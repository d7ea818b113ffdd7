// /DECONCAT: separate the Quenta Volume again, drawing a progress bar from
// the driver's progress calls.
#include "../../cmdline/options.h"
#include "../../cmdline/run_context.h"
#include "../../console/console.h"
#include "../../console/text.h"
#include "../../driver/raid_ops.h"
#include "accel_commands.h"

#define PROGRESS_BAR_WIDTH 40
#define DECONCAT_NO_VOLUME 9
#define DECONCAT_DATA_NOT_PRESERVED 15

// Called by the driver from inside Deconcatenate, on the tool's thread.
static VOID EFIAPI SeparationProgress(VOID* Context, UINT32 Percent) {
  PROGRESS_BAR* Bar = static_cast<PROGRESS_BAR*>(Context);
  if (Percent == SEPARATION_PROGRESS_FAILED) {
    ConsolePrint("\nSeparation error\n");
    return;
  }
  // The frame is drawn for as long as nothing has been reported beyond 0.
  if (Bar->LastPercent == 0) {
    ConsolePrint(" 0%%|");
    for (INT32 Column = 0; Column < Bar->Width; Column++) {
      ConsolePrint(" ");
    }
    ConsolePrint("|100%%\n    ");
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
  if (Percent == 100) {
    ConsolePrint("\nSeparation completed successfully\n");
  }
}

UINT16 DeconcatenateCommand() {
  // Shown also under /Q, and before the mode is looked at.
  ConsolePrint("Deconcatenating...\n");
  CHAR8* Mode = nullptr;
  if (GetOptionParams("DECONCAT", 1, &Mode) == 0) {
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
  PROGRESS_BAR Bar = {/*LastPercent*/ 0, /*Width*/ PROGRESS_BAR_WIDTH};
  DECONCAT_PROGRESS Progress = {SeparationProgress, &Bar};
  INT16 Status = Deconcatenate(gCurrentController, Safe, &Progress);
  if (Status == 0) {
    ConsolePrint("Deconcatenate done\n");
    return 0;
  }
  if (Status == DECONCAT_NO_VOLUME) {
    ConsolePrint("No concatenated volumes present\n");
  } else if (Status == DECONCAT_DATA_NOT_PRESERVED) {
    ConsolePrint("Deconcatenation succeeded but preserving user data failed\n");
  }
  return 1;
}
