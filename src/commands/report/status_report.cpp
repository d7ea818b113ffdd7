// The status report (/ST): per controller, the volumes with their level,
// size, state and cache acceleration, then the disks present.
#include "cmdline/options.h"
#include "commands/run_context.h"
#include "frame/console.h"
#include "frame/text.h"
#include "driver/raid_ops.h"
#include "report_sections.h"
#include "reports.h"

static RUN_RESULT StatusReport(RUN_CONTEXT* Run) {
  if (IsOptionGiven(&Run->Options, OPTION_DS) != 0) {
    ConsolePrint("Status disply for individual disks currently disabled\n");
    return RUN_REFUSED;
  }
  ReportVolumeStatus(Run);
  return RUN_DONE;
}

static const CHAR8* YesNoText(UINT8 Answer) { return (Answer != 0) ? "Yes" : "No"; }

// The texts of volume fields and the acceleration answers come from the
// controller the command addresses; the counts and records from the one
// being reported. There is one controller, so both name the same driver.
static VOID PrintVolumeStatus(const RUN_CONTEXT* Run, UINT8 Index, const RAID_VOLUME_INFO* Volume) {
  CHAR8 SizeText[16];
  FormatStatusSize(SizeText, Volume->TotalBlocks, /*Round*/ 1);  // volumes round to the nearest tenth
  ConsolePrint("\nName:          %.16s\n", Volume->Name);
  ConsolePrint("Index:         %d\n", Index);
  ConsolePrint("RAID Level:    %s\n", GetCodeText(Run->Controller, Volume->RaidLevelCode));
  ConsolePrint("Size:          %s\n", SizeText);
  ConsolePrint("Strip Size:    %dKB\n", Volume->StripSize);
  ConsolePrint("Num Disks:     %d\n", Volume->MemberDisks);
  ConsolePrint("State:         %s\n", GetCodeText(Run->Controller, Volume->StateCode));
  ConsolePrint("Bootable:      %s\n", YesNoText(Volume->Bootable));
  UINT8 Accelerated = IsVolumeAccelerated(Run->Controller, Volume);
  ConsolePrint("HCX:   %s\n", YesNoText(Accelerated));
  if (Accelerated != 0) {
    const CHAR8* Mode = GetCodeText(Run->Controller, Volume->CacheModeCode);
    const CHAR8* Detail = GetCodeText(Run->Controller, Volume->CacheDetailCode);
    ConsolePrint("Cache Mode:    %s (%s)\n", Mode, Detail);
  }
}

VOID ReportVolumeStatus(const RUN_CONTEXT* Run) {
  for (UINT8 ControllerIndex = 0; ControllerIndex < Run->ControllerCount; ControllerIndex++) {
    const RAID_CONTROLLER* Controller = &Run->Controllers[ControllerIndex];
    UINT8 Count = GetVolumeCount(Controller);
    ConsolePrint("\n\n--%s CONTROLLER--", Controller->Name);
    if (Count != 0) {
      ConsolePrint("\n--VOLUME INFORMATION--\n");
    } else {
      ConsolePrint("\n--VOLUME INFORMATION--\n    (None found)\n");
    }
    RAID_VOLUME_INFO Volume;
    // Cleared once: the driver fills every index below its count, and the
    // first record never shows what the stack held.
    FillBytes(&Volume, 0, sizeof(Volume));
    for (UINT8 Index = 0; Index < Count; Index++) {
      (void)GetVolumeInfo(Controller, Index, &Volume);
      // A hidden volume is left out, but the volumes after it keep their own
      // index: that index is what other commands and the driver know them by.
      if (IsHiddenVolume(Controller, &Volume) != 0) {
        continue;
      }
      PrintVolumeStatus(Run, Index, &Volume);
      PauseAfterItem(Run);
    }
    ReportDiskStatus(Run, Controller);
  }
}

constexpr COMMAND_DESCRIPTOR kStatusReportCommand = {OPTION_ST, COMMIT_NEVER, 0, 0, StatusReport, nullptr};
