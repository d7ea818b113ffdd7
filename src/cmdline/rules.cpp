// The rules on option combinations: one message per refused combination, and
// at most one command.
#include "rules.h"

#include "frame/console.h"
#include "options.h"

#define RULE_REFUSED_WITHOUT 0  // refused unless one of the others is given
#define RULE_REFUSED_WITH 1     // refused when one of the others is given

// A rule applies when its option is given; the first rule that refuses wins,
// so the order of each table is the order the rules are tested in.
struct OPTION_RULE {
  const CHAR8* Option;
  UINT8 Refusal;
  const CHAR8* Others[3];  // null after the last one
  const CHAR8* Message;
};

static constexpr OPTION_RULE kRulesBeforeCommandCount[] = {
    {"S", RULE_REFUSED_WITHOUT, {"C"}, "ERROR: Cannot specify /S without specifying /C.\n"},
    {"DS", RULE_REFUSED_WITHOUT, {"C", "X", "SP"}, "ERROR: Cannot specify /DS without specifying /C, /SP, or /X.\n"},
    {"L", RULE_REFUSED_WITHOUT, {"C"}, "ERROR: Cannot specify /L without specifying /C.\n"},
    {"SS", RULE_REFUSED_WITHOUT, {"C"}, "ERROR: Cannot specify /SS without specifying /C.\n"},
    {"QMV", RULE_REFUSED_WITHOUT, {"C"}, "ERROR: Cannot specify /QMV without specifying /C.\n"},
    {"QMV", RULE_REFUSED_WITH, {"L"}, "ERROR: Cannot specify /L with /QMV.\n"},
    {"QMV", RULE_REFUSED_WITH, {"S"}, "ERROR: Cannot specify /S with /QMV.\n"},
    {"QMV", RULE_REFUSED_WITH, {"SS"}, "ERROR: Cannot specify /SS with /QMV.\n"},
    {"Sync", RULE_REFUSED_WITHOUT, {"QMV"}, "ERROR: Cannot specify /Sync without specifying /QMV\n"},
    {"M", RULE_REFUSED_WITHOUT, {"QMV"}, "ERROR: Cannot specify /M without specifying /QMV\n"},
    {"U", RULE_REFUSED_WITHOUT, {"C"}, "ERROR: Cannot specify /U without specifying /C.\n"},
    {"P", RULE_REFUSED_WITHOUT, {"I", "ST"}, "ERROR: Cannot specify /P without specifying /I or /ST.\n"},
};

static constexpr OPTION_RULE kRulesAfterCommandCount[] = {
    {"Q", RULE_REFUSED_WITH, {"I", "ST"}, "ERROR: Quiet Mode(/Q) is not allowed with options displaying status.\n"},
};

// The options that are commands; every other option modifies one.
static constexpr const CHAR8* kCommandOptions[] = {
    "C", "D", "X", "I", "ST", "SP", "V", "ACCEL", "RA", "SD", "ER", "EM", "CONCAT", "DECONCAT",
};

static BOOLEAN IsAnyOptionSet(const CHAR8* const* Options, UINTN Count) {
  for (UINTN Index = 0; Index < Count && Options[Index] != nullptr; Index++) {
    if (IsOptionSet(Options[Index])) {
      return 1;
    }
  }
  return 0;
}

// Prints the message of the first rule that refuses and returns 1, else 0.
template <UINTN Count>
static UINT16 CheckRules(const OPTION_RULE (&Rules)[Count]) {
  for (const OPTION_RULE& Rule : Rules) {
    if (!IsOptionSet(Rule.Option)) {
      continue;
    }
    BOOLEAN OtherGiven = IsAnyOptionSet(Rule.Others, 3);
    if (OtherGiven == (Rule.Refusal == RULE_REFUSED_WITH)) {
      ConsolePrint(Rule.Message);
      return 1;
    }
  }
  return 0;
}

UINT16 CheckOptionRules() {
  // Help overrides everything else on the line.
  if (IsOptionSet("?")) {
    return 0;
  }
  if (CheckRules(kRulesBeforeCommandCount) != 0) {
    return 1;
  }
  UINTN Commands = 0;
  for (const CHAR8* Command : kCommandOptions) {
    Commands += IsOptionSet(Command);
  }
  if (Commands > 1) {
    ConsolePrint("ERROR: Only one command can be specified at a time.\n");
    return 1;
  }
  return CheckRules(kRulesAfterCommandCount);
}
