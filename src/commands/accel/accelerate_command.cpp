// /ACCEL: put a volume under cache acceleration with a second volume as its
// cache, in enhanced or maximized mode.
#include "cmdline/options.h"
#include "commands/run_context.h"
#include "frame/console.h"
#include "frame/text.h"
#include "driver/raid_ops.h"
#include "accel_commands.h"
#include "accelerated_volume.h"

#define HCX_MODE_ENHANCED 3
#define HCX_MODE_MAXIMIZED 5

// The driver's refusals that have a message of their own.
struct ACCEL_STATUS_MESSAGE {
  UINT32 Status;
  const CHAR8* Text;
};

static constexpr ACCEL_STATUS_MESSAGE kAccelStatusMessages[] = {
    {14, "ERROR: At least one of the volume names provided was not found. \n"},
    {23, "ERROR: There is already a volume in HCX connected.  Please remove and try again. \n"},
    {24, "ERROR: There is already a cache volume connected.  Please remove and try again. \n"},
    {25, "ERROR: The designated cache volume does not meet the correct criteria. \n"},
    {26, "ERROR: The designated volume does not meet the correct criteria. \n"},
    {27, "ERROR: Invalid cache volume size.\nERROR: The designated cache volume does not meet the correct criteria. \n"},
};

static VOID PrintAccelRefusal(UINT32 Status) {
  for (const ACCEL_STATUS_MESSAGE& Entry : kAccelStatusMessages) {
    if (Entry.Status == Status) {
      ConsolePrint("%s", Entry.Text);
      return;
    }
  }
  ConsolePrint("ERROR: Unknown result when attempted to create HCX.");
}

// The mode word is compared over its own length, so any leading part of
// "enh" or "max" in any letter case is accepted.
static UINT8 ModeFromWord(const CHAR8* Word) {
  UINT16 Length = TextLength(Word);
  if (CompareTextNoCase(Word, "enh", Length) == 0) {
    return HCX_MODE_ENHANCED;
  }
  if (CompareTextNoCase(Word, "max", Length) == 0) {
    return HCX_MODE_MAXIMIZED;
  }
  return 0;
}

UINT16 AccelerateCommand(RUN_CONTEXT* Run) {
  if (RequireCacheAcceleration(Run) == 0) {
    return 1;
  }
  CHAR8* Params[3] = {nullptr, nullptr, nullptr};
  if (GetOptionParams(&Run->Options, OPTION_ACCEL, 3, Params) == 0) {
    return 1;
  }
  const CHAR8* Volume = Params[0];
  const CHAR8* CacheVolume = Params[1];
  const CHAR8* ModeWord = Params[2];

  UINT8 Mode = ModeFromWord(ModeWord);
  if (Mode == 0) {
    ConsolePrint("ERROR: HCX mode not valid.\n");
    return 1;
  }

  UINT32 Status = AccelerateVolume(Run->Controller, Volume, CacheVolume, Mode);
  if (Status == 0) {
    // Shown also under /Q: the user needs to see what was connected.
    ConsolePrint("Volume HCX creation success\n");
    ConsolePrint("Volume in HCX: %s \n", Volume);
    ConsolePrint("Cache Volume: %s \n", CacheVolume);
    ConsolePrint("HCX Mode: %s \n", ModeWord);
    return 0;
  }
  PrintAccelRefusal(Status);
  // The result is the status's low 16 bits; a refusal whose low bits are all
  // zero must still fail the run, or it would be committed as a success.
  UINT16 Result = static_cast<UINT16>(Status);
  return Result != 0 ? Result : 1;
}
