// The parser and its queries: every command line is parsed whole, and the
// table is then asked about every named option and the free arguments.
#include <gtest/gtest.h>

#include <map>

#include "cmdline_fake_firmware.h"
#include "cmdline/options.h"
#include "frame/text.h"

namespace {

using PARAMS = std::map<std::string, std::vector<std::string>>;

// Given and Free are read only when Result is not RUN_REFUSED, so refused rows leave both empty.
// The keys of Given must use the option table's own spelling, because the test looks them up by
// Entry.Name and the map tells letter cases apart: "/sYnC:Auto" is entered as "Sync".
struct PARSE_CASE {
  const char* Name;
  std::vector<std::string> Args;
  RUN_RESULT Result;
  std::string Output;  // written with "\n"; the console shows CR LF
  PARAMS Given;        // every option given, with its parameters
  std::vector<std::string> Free;
};

// Shared by the two rows where the parameters run out, once at the end of the line and once at the
// next option. The message quotes the whole usage form, not the words that were typed.
const std::string kConcatMissing =
    "Missing parameter for [/CONCAT:device_id_of_fast_drive device_id_of_slow_drive migration_start_in_LBA]\n";
// The warning names the option as the table spells it, so a repeat typed as "/c" still reads "/C".
const std::string kRepeatedC = "Warning: Option /C has already been specified and will be ignored.\n";

// Some rows pin rules that are easy to break. A repeated option loses the text after its colon,
// but it takes no following word: in "/C:Data /C Other" the word "Other" becomes a free argument.
// A word that starts with an option character is not taken as a separate parameter, so "-5" works
// only as "/S:-5". Eleven free arguments fit, and a twelfth refuses the line, quoted whole.
const PARSE_CASE kParseCases[] = {
    {"OnlyProgramName", {}, RUN_DONE, "", {}, {}},
    {"ColonForm", {"/C:Data"}, RUN_DONE, "", {{"C", {"Data"}}}, {}},
    {"LowerCaseName", {"/c:Data"}, RUN_DONE, "", {{"C", {"Data"}}}, {}},
    {"DashIntroducer", {"-C:Data"}, RUN_DONE, "", {{"C", {"Data"}}}, {}},
    {"PlusIntroducer", {"+C:Data"}, RUN_DONE, "", {{"C", {"Data"}}}, {}},
    {"SeparateParameter", {"/C", "Data"}, RUN_DONE, "", {{"C", {"Data"}}}, {}},
    {"EmptyAfterColonTakesNext", {"/C:", "Data"}, RUN_DONE, "", {{"C", {"Data"}}}, {}},
    {"TextAfterColonTakenWhole", {"/C:a:b-c+d"}, RUN_DONE, "", {{"C", {"a:b-c+d"}}}, {}},
    {"DashCutsAndParameterFollows", {"/C-x", "Data"}, RUN_DONE, "", {{"C", {"Data"}}}, {}},
    {"MixedCaseName", {"/sYnC:Auto"}, RUN_DONE, "", {{"Sync", {"Auto"}}}, {}},
    {"RepeatedOptionWarns", {"/C:Data", "/c:Other"}, RUN_DONE, kRepeatedC, {{"C", {"Data"}}}, {}},
    {"RepeatedValueBecomesFree", {"/C:Data", "/C", "Other"}, RUN_DONE, kRepeatedC, {{"C", {"Data"}}}, {"Other"}},
    {"RepeatedAfterSeparateValue", {"/C", "Data", "/C"}, RUN_DONE, kRepeatedC, {{"C", {"Data"}}}, {}},
    {"RepeatedNamesTableSpelling", {"/sync:Auto", "/SYNC:Manual"}, RUN_DONE,
     "Warning: Option /Sync has already been specified and will be ignored.\n", {{"Sync", {"Auto"}}}, {}},
    {"ThreeAfterColon", {"/CONCAT:a", "b", "c"}, RUN_DONE, "", {{"CONCAT", {"a", "b", "c"}}}, {}},
    {"ThreeSeparate", {"/CONCAT", "a", "b", "c"}, RUN_DONE, "", {{"CONCAT", {"a", "b", "c"}}}, {}},
    {"ThreeAndFree", {"/ACCEL", "Vol", "Cache", "max", "x"}, RUN_DONE, "", {{"ACCEL", {"Vol", "Cache", "max"}}}, {"x"}},
    {"ThreeMissingAtEnd", {"/CONCAT:a", "b"}, RUN_REFUSED, kConcatMissing, {}, {}},
    {"ThreeMissingBeforeOption", {"/CONCAT:a", "b", "/Q"}, RUN_REFUSED, kConcatMissing, {}, {}},
    {"OptionIsNeverAParameter", {"/C", "/L:1"}, RUN_REFUSED, "Missing parameter for [/C:vol_name]\n", {}, {}},
    {"ColonAtEndIsMissing", {"/C:"}, RUN_REFUSED, "Missing parameter for [/C:vol_name]\n", {}, {}},
    {"NegativeSeparateIsMissing", {"/S", "-5"}, RUN_REFUSED, "Missing parameter for [/S:vol_size]\n", {}, {}},
    {"NegativeAfterColon", {"/S:-5"}, RUN_DONE, "", {{"S", {"-5"}}}, {}},
    {"ColonOnFlagRefused", {"/Q:x"}, RUN_REFUSED, "/Q is an unexpected parameter.\n", {}, {}},
    {"UnknownOptionCutAtColon", {"/Foo:bar"}, RUN_REFUSED, "/Foo is an unexpected parameter.\n", {}, {}},
    {"PrefixIsNoMatch", {"/CON"}, RUN_REFUSED, "/CON is an unexpected parameter.\n", {}, {}},
    {"LoneSlash", {"/"}, RUN_REFUSED, "/ is an unexpected parameter.\n", {}, {}},
    {"LoneDash", {"-"}, RUN_REFUSED, "- is an unexpected parameter.\n", {}, {}},
    {"NoNameBeforeColon", {"/:x"}, RUN_REFUSED, "/ is an unexpected parameter.\n", {}, {}},
    {"QuietWithDash", {"/Q-"}, RUN_DONE, "", {{"Q", {}}}, {}},
    {"QuietWithPlus", {"/Q+junk"}, RUN_DONE, "", {{"Q", {}}}, {}},
    {"FlagsTogether", {"/Y", "/x", "/i"}, RUN_DONE, "", {{"Y", {}}, {"X", {}}, {"I", {}}}, {}},
    {"DiskListAsFree", {"/DS:0", "1", "2"}, RUN_DONE, "", {{"DS", {"0"}}}, {"1", "2"}},
    {"ElevenFree", {"/X", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k"}, RUN_DONE, "", {{"X", {}}},
     {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k"}},
    {"TwelfthFreeRefusedWhole", {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l:m-n"}, RUN_REFUSED,
     "l:m-n is an unexpected parameter.\n", {}, {}},
    {"FreeWithOptionCharacterInside", {"a/b", "/I"}, RUN_DONE, "", {{"I", {}}}, {"a/b"}},
    {"RefusalAfterAcceptedOption", {"/I", "/Z"}, RUN_REFUSED, "/Z is an unexpected parameter.\n", {}, {}},
};

class ParserTest : public testing::TestWithParam<PARSE_CASE> {};

// Each row gets a new fake and a new record. The parse result and the printed text are checked for
// every row, the queries only for lines that were accepted.
TEST_P(ParserTest, ParsesWholeCommandLine) {
  const PARSE_CASE& Case = GetParam();
  // Has to exist before the parse, since the text compared below is what it collected.
  CMDLINE_FAKE_FIRMWARE Fake;
  CMDLINE_ARGS Args(Case.Args);
  PARSED_OPTIONS Options;

  EXPECT_EQ(ParseCommandLine(Args.Count(), Args.Argv(), &Options), Case.Result);
  EXPECT_EQ(ShowLineEnds(Fake.Output), ShowLineEnds(WithCrLf(Case.Output)));
  // Checked ahead of the early return, so a refused parse must have set the screen size as well.
  EXPECT_EQ(Options.ScreenColumns, 80);
  EXPECT_EQ(Options.ScreenRows, 25);
  if (Case.Result == RUN_REFUSED) {
    return;  // the run ends at a refusal; nothing asks the record afterwards
  }

  // Goes through all named options and not just the given ones, so an option wrongly marked as
  // given fails too.
  for (UINT16 Index = 0; Index < OPTION_NAMED_COUNT; Index++) {
    const OPTION_ENTRY& Entry = gOptionTable[Index];
    auto Given = Case.Given.find(Entry.Name);
    EXPECT_EQ(IsOptionGiven(&Options, Entry.Id), Given != Case.Given.end() ? 1 : 0) << Entry.Name;
    // One place more than the three parameters that /CONCAT and /ACCEL take, so
    // Places[Entry.ParamCount] below stays inside the array. An option with four parameters would
    // need a larger array here.
    CHAR8* Places[4] = {nullptr, nullptr, nullptr, nullptr};
    BOOLEAN Found = GetOptionParams(&Options, Entry.Id, 4, Places);
    // The two queries must agree: parameters are reported as found exactly when the option was
    // given, and a flag without parameters such as /Q counts as found.
    EXPECT_EQ(Found, IsOptionGiven(&Options, Entry.Id)) << Entry.Name;
    if (Given == Case.Given.end()) {
      continue;
    }
    std::vector<std::string> Params;
    for (UINT16 Place = 0; Place < Entry.ParamCount; Place++) {
      // A std::string must not be built from a null pointer, so a place left null is turned into a
      // text that makes the comparison fail readably.
      Params.push_back(Places[Place] != nullptr ? Places[Place] : "<null>");
    }
    EXPECT_EQ(Params, Given->second) << Entry.Name;
    // For "/C:Data" the parameter count is 1: Places[0] holds "Data" and Places[1] must still be
    // null, although four places were offered.
    EXPECT_EQ(Places[Entry.ParamCount], nullptr) << "a place beyond the parameters was written";
  }

  // Left uninitialized on purpose of the checks below: GetFreeArguments has to set every place it
  // is offered, with null after the last argument. For "/DS:0 1 2" places 0 and 1 are filled and
  // places 2 to 11 must be null, and with no free argument all twelve must be.
  CHAR8* Free[12];
  BOOLEAN AnyFree = GetFreeArguments(&Options, 12, Free);
  EXPECT_EQ(AnyFree, Case.Free.empty() ? 0 : 1);
  for (size_t Place = 0; Place < 12; Place++) {
    if (Place < Case.Free.size()) {
      ASSERT_NE(Free[Place], nullptr) << Place;
      EXPECT_STREQ(Free[Place], Case.Free[Place].c_str());
    } else {
      EXPECT_EQ(Free[Place], nullptr) << Place;
    }
  }
}

// The row's Name becomes part of the test name, so it must be unique in the table and made of
// letters, digits or underscores only.
INSTANTIATE_TEST_SUITE_P(Cases, ParserTest, testing::ValuesIn(kParseCases),
                         [](const testing::TestParamInfo<PARSE_CASE>& Info) { return Info.param.Name; });

// A name is found whole, in any letter case, among the named entries only;
// its id is its index.
TEST(ParserQueries, UnknownNameIsNeverFound) {
  EXPECT_EQ(FindOption("Z"), -1);
  EXPECT_EQ(FindOption("CO"), -1);
  EXPECT_EQ(FindOption(""), -1);
  EXPECT_EQ(FindOption("c"), OPTION_C);
  EXPECT_EQ(FindOption("sd"), OPTION_SD);
  // The ids are table positions, so the numbers are written out here. OPTION_SD is the last of the
  // 26 named entries; adding a named option changes at least the count.
  EXPECT_EQ(OPTION_C, 3);
  EXPECT_EQ(OPTION_SD, 25);
  EXPECT_EQ(OPTION_NAMED_COUNT, 26);
}

// The number passed is the room in Places, not the number of parameters wanted. With room for two,
// the third parameter "enh" is left out and the call still reports success.
TEST(ParserQueries, FewerPlacesThanParameters) {
  CMDLINE_FAKE_FIRMWARE Fake;
  CMDLINE_ARGS Args({"/ACCEL:Vol", "Cache", "enh"});
  PARSED_OPTIONS Options;
  ASSERT_EQ(ParseCommandLine(Args.Count(), Args.Argv(), &Options), RUN_DONE);
  CHAR8 Untouched[] = "untouched";
  CHAR8* Places[3] = {Untouched, Untouched, Untouched};
  EXPECT_EQ(GetOptionParams(&Options, OPTION_ACCEL, 2, Places), 1);
  EXPECT_STREQ(Places[0], "Vol");
  EXPECT_STREQ(Places[1], "Cache");
  // Compares the pointers, not the texts: the place past the stated room must not be written at
  // all.
  EXPECT_EQ(Places[2], Untouched);
}

// Unlike GetFreeArguments, which nulls its unused places, GetOptionParams leaves them as they were
// when the option is absent. A caller must look at the result before using them.
TEST(ParserQueries, NotGivenTouchesNothing) {
  CMDLINE_FAKE_FIRMWARE Fake;
  CMDLINE_ARGS Args({"/I"});
  PARSED_OPTIONS Options;
  ASSERT_EQ(ParseCommandLine(Args.Count(), Args.Argv(), &Options), RUN_DONE);
  CHAR8 Untouched[] = "untouched";
  CHAR8* Places[1] = {Untouched};
  EXPECT_EQ(GetOptionParams(&Options, OPTION_C, 1, Places), 0);
  EXPECT_EQ(Places[0], Untouched);
}

// After a parse of the program name alone, nothing reads as given and no
// free argument exists, whatever the record held before.
TEST(ParserQueries, NothingParsedNothingGiven) {
  CMDLINE_FAKE_FIRMWARE Fake;
  CMDLINE_ARGS Args({});
  PARSED_OPTIONS Options;
  // Fills the record with nonzero bytes, so a field that the parse relies on but does not reset
  // would read as given.
  FillBytes(&Options, 0xA5, sizeof(Options));
  ASSERT_EQ(ParseCommandLine(Args.Count(), Args.Argv(), &Options), RUN_DONE);
  CHAR8* Free[2] = {nullptr, nullptr};
  EXPECT_EQ(GetFreeArguments(&Options, 2, Free), 0);
  EXPECT_EQ(IsOptionGiven(&Options, OPTION_HELP), 0);
  // An option that was not given is refused whatever the count, and without a message, as the
  // empty output below shows.
  EXPECT_EQ(CheckOptionArgCount(&Options, OPTION_CONCAT, 1), RUN_REFUSED);
  EXPECT_EQ(Fake.Output, "");
}

// A second parse into the same record forgets the first.
TEST(ParserQueries, ParseForgetsTheLastParse) {
  CMDLINE_FAKE_FIRMWARE Fake;
  PARSED_OPTIONS Options;
  CMDLINE_ARGS First({"/C:Vol", "free"});
  ASSERT_EQ(ParseCommandLine(First.Count(), First.Argv(), &Options), RUN_DONE);
  // Changed by hand so that the 80 expected below can only come from the second parse.
  Options.ScreenColumns = 40;
  CMDLINE_ARGS Second({"/I"});
  ASSERT_EQ(ParseCommandLine(Second.Count(), Second.Argv(), &Options), RUN_DONE);
  EXPECT_EQ(Options.ScreenColumns, 80);
  EXPECT_EQ(IsOptionGiven(&Options, OPTION_C), 0);
  CHAR8* Free[1] = {nullptr};
  EXPECT_EQ(GetFreeArguments(&Options, 1, Free), 0);
}

struct ARG_COUNT_CASE {
  const char* Name;
  std::vector<std::string> Args;
  OPTION_ID Option;
  RUN_RESULT Result;
};

// Counting the words after the program name, /CONCAT passes with three or four and is refused with
// five, while /DECONCAT passes with two and is refused with three. The colon form saves a word,
// which is why "/DECONCAT:safe /Y" passes but "/DECONCAT safe /Y" does not.
const ARG_COUNT_CASE kArgCountCases[] = {
    {"ConcatColonForm", {"/CONCAT:1", "2", "3"}, OPTION_CONCAT, RUN_DONE},
    {"ConcatSeparate", {"/CONCAT", "1", "2", "3"}, OPTION_CONCAT, RUN_DONE},
    {"ConcatWithQuiet", {"/CONCAT", "1", "2", "3", "/Q"}, OPTION_CONCAT, RUN_REFUSED},
    {"DeconcatColonAndYes", {"/DECONCAT:safe", "/Y"}, OPTION_DECONCAT, RUN_DONE},
    {"DeconcatSeparateAndYes", {"/DECONCAT", "safe", "/Y"}, OPTION_DECONCAT, RUN_REFUSED},
    {"NotGiven", {"/I"}, OPTION_CONCAT, RUN_REFUSED},
};

class ArgCountTest : public testing::TestWithParam<ARG_COUNT_CASE> {};

TEST_P(ArgCountTest, LimitsTheWholeLine) {
  const ARG_COUNT_CASE& Case = GetParam();
  CMDLINE_FAKE_FIRMWARE Fake;
  CMDLINE_ARGS Args(Case.Args);
  PARSED_OPTIONS Options;
  // The lines must parse without error, so that a refusal below comes from the count check and not
  // from the parser.
  ASSERT_EQ(ParseCommandLine(Args.Count(), Args.Argv(), &Options), RUN_DONE);
  EXPECT_EQ(CheckOptionArgCount(&Options, Case.Option, Args.Count()), Case.Result);
}

INSTANTIATE_TEST_SUITE_P(Cases, ArgCountTest, testing::ValuesIn(kArgCountCases),
                         [](const testing::TestParamInfo<ARG_COUNT_CASE>& Info) { return Info.param.Name; });

}  // namespace
