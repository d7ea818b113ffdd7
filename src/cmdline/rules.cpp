// The rules on option combinations: one message per refused combination, and
// at most one command.
#include "rules.h"

#include "frame/console.h"
#include "options.h"

#define RULE_REFUSED_WITHOUT 0  // refused unless one of the others is given
#define RULE_REFUSED_WITH 1     // refused when one of the others is given

// A set of named options, one bit per id.
static constexpr UINT32 OptionBit(OPTION_ID Id) { return 1u << Id; }
static_assert(OPTION_NAMED_COUNT <= 32, "an option set holds every named option");

// A rule applies when its option is given; the first rule that refuses wins,
// so the order of each table is the order the rules are tested in.
struct OPTION_RULE {
  OPTION_ID Option;
  UINT8 Refusal;
  UINT32 Others;  // a set of options
  const CHAR8* Message;
};

static constexpr OPTION_RULE kRulesBeforeCommandCount[] = {
    {OPTION_S, RULE_REFUSED_WITHOUT, OptionBit(OPTION_C), "ERROR: Cannot specify /S without specifying /C.\n"},
    {OPTION_DS, RULE_REFUSED_WITHOUT, OptionBit(OPTION_C) | OptionBit(OPTION_X) | OptionBit(OPTION_SP),
     "ERROR: Cannot specify /DS without specifying /C, /SP, or /X.\n"},
    {OPTION_L, RULE_REFUSED_WITHOUT, OptionBit(OPTION_C), "ERROR: Cannot specify /L without specifying /C.\n"},
    {OPTION_SS, RULE_REFUSED_WITHOUT, OptionBit(OPTION_C), "ERROR: Cannot specify /SS without specifying /C.\n"},
    {OPTION_QMV, RULE_REFUSED_WITHOUT, OptionBit(OPTION_C), "ERROR: Cannot specify /QMV without specifying /C.\n"},
    {OPTION_QMV, RULE_REFUSED_WITH, OptionBit(OPTION_L), "ERROR: Cannot specify /L with /QMV.\n"},
    {OPTION_QMV, RULE_REFUSED_WITH, OptionBit(OPTION_S), "ERROR: Cannot specify /S with /QMV.\n"},
    {OPTION_QMV, RULE_REFUSED_WITH, OptionBit(OPTION_SS), "ERROR: Cannot specify /SS with /QMV.\n"},
    {OPTION_SYNC, RULE_REFUSED_WITHOUT, OptionBit(OPTION_QMV), "ERROR: Cannot specify /Sync without specifying /QMV\n"},
    {OPTION_M, RULE_REFUSED_WITHOUT, OptionBit(OPTION_QMV), "ERROR: Cannot specify /M without specifying /QMV\n"},
    {OPTION_U, RULE_REFUSED_WITHOUT, OptionBit(OPTION_C), "ERROR: Cannot specify /U without specifying /C.\n"},
    {OPTION_P, RULE_REFUSED_WITHOUT, OptionBit(OPTION_I) | OptionBit(OPTION_ST),
     "ERROR: Cannot specify /P without specifying /I or /ST.\n"},
};

static constexpr OPTION_RULE kRulesAfterCommandCount[] = {
    {OPTION_Q, RULE_REFUSED_WITH, OptionBit(OPTION_I) | OptionBit(OPTION_ST),
     "ERROR: Quiet Mode(/Q) is not allowed with options displaying status.\n"},
};

static BOOLEAN IsAnyOptionGiven(const PARSED_OPTIONS* Options, UINT32 Set) {
  for (UINT16 Index = 0; Index < OPTION_NAMED_COUNT; Index++) {
    const OPTION_ID Id = gOptionTable[Index].Id;
    if ((Set & OptionBit(Id)) != 0 && IsOptionGiven(Options, Id)) {
      return 1;
    }
  }
  return 0;
}

// Prints the message of the first rule that refuses.
template <UINTN Count>
static RUN_RESULT CheckRules(const PARSED_OPTIONS* Options, const OPTION_RULE (&Rules)[Count]) {
  for (const OPTION_RULE& Rule : Rules) {
    if (!IsOptionGiven(Options, Rule.Option)) {
      continue;
    }
    BOOLEAN OtherGiven = IsAnyOptionGiven(Options, Rule.Others);
    if (OtherGiven == (Rule.Refusal == RULE_REFUSED_WITH)) {
      ConsolePrint(Rule.Message);
      return RUN_REFUSED;
    }
  }
  return RUN_DONE;
}

RUN_RESULT CheckOptionRules(const PARSED_OPTIONS* Options) {
  // Help overrides everything else on the line.
  if (IsOptionGiven(Options, OPTION_HELP)) {
    return RUN_DONE;
  }
  if (CheckRules(Options, kRulesBeforeCommandCount) != RUN_DONE) {
    return RUN_REFUSED;
  }
  UINTN Commands = 0;
  for (UINT16 Index = 0; Index < OPTION_NAMED_COUNT; Index++) {
    const OPTION_ENTRY& Entry = gOptionTable[Index];
    if (Entry.Kind == OPTION_COMMAND && IsOptionGiven(Options, Entry.Id)) {
      Commands++;
    }
  }
  if (Commands > 1) {
    ConsolePrint("ERROR: Only one command can be specified at a time.\n");
    return RUN_REFUSED;
  }
  return CheckRules(Options, kRulesAfterCommandCount);
}
