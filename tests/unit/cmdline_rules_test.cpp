// The rules on option combinations, in their order, over parsed command lines.
#include <gtest/gtest.h>

#include "cmdline_fake_firmware.h"
#include "cmdline/options.h"
#include "cmdline/rules.h"

namespace {

// Output alone decides what a row expects: an empty text means the rules pass, any other text
// means a refusal with exactly that message. Args must be a line the parser accepts.
struct RULE_CASE {
  const char* Name;
  std::vector<std::string> Args;
  std::string Output;  // empty: the rules pass
};

const std::string kOneCommand = "ERROR: Only one command can be specified at a time.\n";
const std::string kQuietStatus = "ERROR: Quiet Mode(/Q) is not allowed with options displaying status.\n";

// Rows with "Before" in their name break two rules at once and pin which is reported. From the
// rows the order is /S, /DS, /L, /SS, then the /QMV rules, /Sync and /M, /U, /P, the single
// command rule, and quiet mode last. Modifiers such as /Y, /Q and /QMV do not count as commands,
// so "/Q /C:Vol" passes while "/D:Vol /X" is refused. Help switches off all the rules wherever it
// stands on the line, as "/S:1 /?" shows.
const RULE_CASE kRuleCases[] = {
    {"NothingGiven", {}, ""},
    {"ModifiersOnly", {"/Y", "/Q"}, ""},
    {"SizeWithoutCreate", {"/S:10"}, "ERROR: Cannot specify /S without specifying /C.\n"},
    {"SizeLevelCreate", {"/S:10", "/L:1", "/C:Vol"}, ""},
    {"DisksWithoutCommand", {"/DS:0"}, "ERROR: Cannot specify /DS without specifying /C, /SP, or /X.\n"},
    {"DisksWithReset", {"/DS:0", "/X"}, ""},
    {"DisksWithSpare", {"/DS:0", "/SP"}, ""},
    {"DisksWithCreate", {"/DS:0", "/C:Vol"}, ""},
    // Rule 2 comes before rule 3.
    {"SizeBeforeDisks", {"/DS:0", "/S:5"}, "ERROR: Cannot specify /S without specifying /C.\n"},
    {"LevelWithoutCreate", {"/L:1"}, "ERROR: Cannot specify /L without specifying /C.\n"},
    {"DisksBeforeLevel", {"/L:1", "/DS:0"}, "ERROR: Cannot specify /DS without specifying /C, /SP, or /X.\n"},
    {"StripWithoutCreate", {"/SS:64"}, "ERROR: Cannot specify /SS without specifying /C.\n"},
    {"LevelBeforeStrip", {"/SS:64", "/L:1"}, "ERROR: Cannot specify /L without specifying /C.\n"},
    {"RecoveryWithoutCreate", {"/QMV", "/M:1"}, "ERROR: Cannot specify /QMV without specifying /C.\n"},
    {"RecoveryWithLevel", {"/QMV", "/C:Vol", "/L:1", "/S:50"}, "ERROR: Cannot specify /L with /QMV.\n"},
    {"RecoveryWithSize", {"/QMV", "/C:Vol", "/S:50"}, "ERROR: Cannot specify /S with /QMV.\n"},
    {"RecoveryWithStrip", {"/QMV", "/C:Vol", "/SS:64"}, "ERROR: Cannot specify /SS with /QMV.\n"},
    {"RecoveryComplete", {"/QMV", "/C:Vol", "/M:1", "/Sync:Auto"}, ""},
    {"SyncWithoutRecovery", {"/C:Vol", "/Sync:Auto", "/M:1"}, "ERROR: Cannot specify /Sync without specifying /QMV\n"},
    {"MasterWithoutRecovery", {"/M:2", "/C:Vol"}, "ERROR: Cannot specify /M without specifying /QMV\n"},
    {"KeepTableWithoutCreate", {"/U"}, "ERROR: Cannot specify /U without specifying /C.\n"},
    {"MasterBeforeKeepTable", {"/U", "/M:2"}, "ERROR: Cannot specify /M without specifying /QMV\n"},
    {"KeepTableWithCreate", {"/U", "/C:Vol"}, ""},
    {"PauseAlone", {"/P"}, "ERROR: Cannot specify /P without specifying /I or /ST.\n"},
    {"PauseWithVersion", {"/P", "/V"}, "ERROR: Cannot specify /P without specifying /I or /ST.\n"},
    {"PauseWithInformation", {"/P", "/I"}, ""},
    {"PauseWithStatus", {"/ST", "/P"}, ""},
    {"KeepTableBeforePause", {"/P", "/U"}, "ERROR: Cannot specify /U without specifying /C.\n"},
    {"TwoReports", {"/I", "/ST"}, kOneCommand},
    {"TwoConfigurations", {"/D:Vol", "/X"}, kOneCommand},
    {"RecoveryPair", {"/EM", "/ER"}, kOneCommand},
    {"ConcatPair", {"/CONCAT:1", "2", "3", "/DECONCAT:safe"}, kOneCommand},
    {"AccelerationCommands", {"/ACCEL:a", "b", "enh", "/RA", "/SD"}, kOneCommand},
    {"PauseBeforeCount", {"/P", "/C:Vol", "/D:Vol"}, "ERROR: Cannot specify /P without specifying /I or /ST.\n"},
    {"QuietInformation", {"/I", "/Q"}, kQuietStatus},
    {"QuietStatus", {"/Q", "/ST"}, kQuietStatus},
    {"CountBeforeQuiet", {"/I", "/ST", "/Q"}, kOneCommand},
    {"QuietVersion", {"/Q", "/V"}, ""},
    {"QuietCreate", {"/Q", "/C:Vol"}, ""},
    {"YesWithEveryCommand", {"/Y", "/SP", "/DS:0"}, ""},
    {"HelpSkipsRules", {"/?", "/C:Vol", "/S:10"}, ""},
    {"HelpSkipsCount", {"/?", "/I", "/ST", "/Q", "/P"}, ""},
    {"HelpWithBrokenModifier", {"/S:1", "/?"}, ""},
};

class RulesTest : public testing::TestWithParam<RULE_CASE> {};

// The whole output is compared, so a second message after the first refusal would fail the test.
TEST_P(RulesTest, RefusesWithTheFirstRuleOnly) {
  const RULE_CASE& Case = GetParam();
  CMDLINE_FAKE_FIRMWARE Fake;
  CMDLINE_ARGS Args(Case.Args);
  PARSED_OPTIONS Options;
  // A line the parser refuses says nothing about the rules, so the test stops here in that case.
  ASSERT_EQ(ParseCommandLine(Args.Count(), Args.Argv(), &Options), RUN_DONE);
  // Drops whatever the parse printed, so the comparison below sees the text of the rules alone.
  Fake.Output.clear();

  RUN_RESULT Result = CheckOptionRules(&Options);

  EXPECT_EQ(ShowLineEnds(Fake.Output), ShowLineEnds(WithCrLf(Case.Output)));
  // Ties the result to the text: a refusal without a message fails, and so does a message followed
  // by RUN_DONE.
  EXPECT_EQ(Result, Case.Output.empty() ? RUN_DONE : RUN_REFUSED);
}

// Row names turn into test names, so each must be unique and free of blanks and punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, RulesTest, testing::ValuesIn(kRuleCases),
                         [](const testing::TestParamInfo<RULE_CASE>& Info) { return Info.param.Name; });

}  // namespace
