// /CONCAT: join a fast and a slow drive into a Quenta Volume.
#include "cmdline/options.h"
#include "commands/driver_checks.h"
#include "commands/run_context.h"
#include "frame/console.h"
#include "frame/text.h"
#include "driver/raid_ops.h"
#include "accel_commands.h"

// The driver's statuses 0 to 14; 9 has no text of its own.
static constexpr const CHAR8* kConcatStatusTexts[] = {
    "Success\n",
    "Write to fast disk failed\n",
    "Write to slow disk failed\n",
    "Flushing written data to fast media failed\n",
    "Flushing written data to slow media failed\n",
    "Fast disk capacity is larger than slow disk capacity\n",
    "Fast disk too small\n",
    "Fast disk not found\n",
    "Slow disk not found\n",
    nullptr,
    "Invalid migration size\n",
    "Read from slow media failed\n",
    "Unsupported fast drive\n",
    "Unsupported processor or platform\n",
    "Internal error\n",
};

// The driver takes the migration start in 32 bits. A start beyond them
// would reach it cut to its low bits, another place on the drive, so it is
// refused instead. More than ten digits after the leading zeros never fit
// (counted here, since a text length is only 16-bit), and ten or fewer
// cannot wrap the 64-bit reading.
#define MIGRATION_START_MAX_DIGITS 10

static BOOLEAN FitsIn32Bits(const CHAR8* DecimalText) {
  while (*DecimalText == '0') {
    DecimalText++;
  }
  UINTN Digits = 0;
  for (const CHAR8* Next = DecimalText; *Next != '\0'; Next++) {
    if (++Digits > MIGRATION_START_MAX_DIGITS) {
      return 0;
    }
  }
  return TextToNumber(DecimalText, nullptr, 10) <= 0xFFFFFFFFull;
}

static const CHAR8* ConcatStatusText(INT16 Status) {
  const INT32 Count = static_cast<INT32>(sizeof(kConcatStatusTexts) / sizeof(kConcatStatusTexts[0]));
  if (Status >= 0 && Status < Count && kConcatStatusTexts[Status] != nullptr) {
    return kConcatStatusTexts[Status];
  }
  return "Unknown status\n";
}

UINT16 ConcatenateCommand(RUN_CONTEXT* Run) {
  CHAR8* Params[3] = {nullptr, nullptr, nullptr};
  if (GetOptionParams(&Run->Options, OPTION_CONCAT, 3, Params) == 0) {
    ConsolePrint("Wrong parameters!\n");
    return 1;
  }
  const CHAR8* FastId = Params[0];
  const CHAR8* SlowId = Params[1];
  const CHAR8* StartText = Params[2];
  if (!IsDecimalText(StartText)) {
    ConsolePrint("Wrong parameters! '%s' is not numeric value\n", StartText);
    return 1;
  }
  if (!FitsIn32Bits(StartText)) {
    ConsolePrint("Wrong parameters! '%s' is larger than 4294967295\n", StartText);
    return 1;
  }
  // An empty slot would answer 0, which reads as success: the drives would
  // be reported joined and the change committed without the driver asked.
  if (!RequireOperation(Run, RAID_SLOT_OF(Concatenate), "Concatenate")) {
    return 1;
  }
  UINT32 MigrationStart = static_cast<UINT32>(TextToNumber(StartText, nullptr, 0));
  // Shown also under /Q, like the driver's answer below.
  ConsolePrint("Trying to concatenate %s and %s, migrationStart = %u LBA\n", FastId, SlowId, MigrationStart);
  INT16 Status = Concatenate(Run->Controller, FastId, SlowId, MigrationStart, /*Reserved*/ 0);
  ConsolePrint("%s", ConcatStatusText(Status));
  return Status == 0 ? 0 : 1;
}
