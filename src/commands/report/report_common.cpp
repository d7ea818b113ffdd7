// What the reports share: the pause under /P, the section separator and the
// size text.
#include "cmdline/options.h"
#include "frame/console.h"
#include "frame/text.h"
#include "report_sections.h"

VOID PauseAfterItem(const RUN_CONTEXT* Run) {
  if (IsOptionGiven(&Run->Options, OPTION_P) != 0) {
    PauseForKey();
  }
}

VOID PrintSectionSeparator() { ConsolePrint("----------------------------\n"); }

VOID FormatStatusSize(CHAR8* Text, UINT64 Blocks, UINT8 Round) {
  FillBytes(Text, 0, 10);
  FormatSizeText(Text, Blocks, Round);
}
