// The parser and its queries: every command line is parsed whole, and the
// table is then asked about every named option and the free arguments.
#include <gtest/gtest.h>

#include <map>

#include "cmdline_fake_firmware.h"
#include "cmdline/options.h"

namespace {

using PARAMS = std::map<std::string, std::vector<std::string>>;

struct PARSE_CASE {
  const char* Name;
  std::vector<std::string> Args;
  UINT16 Result;
  std::string Output;  // written with "\n"; the console shows CR LF
  PARAMS Given;        // every option given, with its parameters
  std::vector<std::string> Free;
};

const std::string kConcatMissing =
    "Missing parameter for [/CONCAT:device_id_of_fast_drive device_id_of_slow_drive migration_start_in_LBA]\n";
const std::string kRepeatedC = "Warning: Option /C has already been specified and will be ignored.\n";

const PARSE_CASE kParseCases[] = {
    {"OnlyProgramName", {}, 1, "", {}, {}},
    {"ColonForm", {"/C:Data"}, 0, "", {{"C", {"Data"}}}, {}},
    {"LowerCaseName", {"/c:Data"}, 0, "", {{"C", {"Data"}}}, {}},
    {"DashIntroducer", {"-C:Data"}, 0, "", {{"C", {"Data"}}}, {}},
    {"PlusIntroducer", {"+C:Data"}, 0, "", {{"C", {"Data"}}}, {}},
    {"SeparateParameter", {"/C", "Data"}, 0, "", {{"C", {"Data"}}}, {}},
    {"EmptyAfterColonTakesNext", {"/C:", "Data"}, 0, "", {{"C", {"Data"}}}, {}},
    {"TextAfterColonTakenWhole", {"/C:a:b-c+d"}, 0, "", {{"C", {"a:b-c+d"}}}, {}},
    {"DashCutsAndParameterFollows", {"/C-x", "Data"}, 0, "", {{"C", {"Data"}}}, {}},
    {"MixedCaseName", {"/sYnC:Auto"}, 0, "", {{"Sync", {"Auto"}}}, {}},
    {"RepeatedOptionWarns", {"/C:Data", "/c:Other"}, 0, kRepeatedC, {{"C", {"Data"}}}, {}},
    {"RepeatedValueBecomesFree", {"/C:Data", "/C", "Other"}, 0, kRepeatedC, {{"C", {"Data"}}}, {"Other"}},
    {"RepeatedAfterSeparateValue", {"/C", "Data", "/C"}, 0, kRepeatedC, {{"C", {"Data"}}}, {}},
    {"RepeatedNamesTableSpelling", {"/sync:Auto", "/SYNC:Manual"}, 0,
     "Warning: Option /Sync has already been specified and will be ignored.\n", {{"Sync", {"Auto"}}}, {}},
    {"ThreeAfterColon", {"/CONCAT:a", "b", "c"}, 0, "", {{"CONCAT", {"a", "b", "c"}}}, {}},
    {"ThreeSeparate", {"/CONCAT", "a", "b", "c"}, 0, "", {{"CONCAT", {"a", "b", "c"}}}, {}},
    {"ThreeAndFree", {"/ACCEL", "Vol", "Cache", "max", "x"}, 0, "", {{"ACCEL", {"Vol", "Cache", "max"}}}, {"x"}},
    {"ThreeMissingAtEnd", {"/CONCAT:a", "b"}, 2, kConcatMissing, {}, {}},
    {"ThreeMissingBeforeOption", {"/CONCAT:a", "b", "/Q"}, 2, kConcatMissing, {}, {}},
    {"OptionIsNeverAParameter", {"/C", "/L:1"}, 2, "Missing parameter for [/C:vol_name]\n", {}, {}},
    {"ColonAtEndIsMissing", {"/C:"}, 2, "Missing parameter for [/C:vol_name]\n", {}, {}},
    {"NegativeSeparateIsMissing", {"/S", "-5"}, 2, "Missing parameter for [/S:vol_size]\n", {}, {}},
    {"NegativeAfterColon", {"/S:-5"}, 0, "", {{"S", {"-5"}}}, {}},
    {"ColonOnFlagRefused", {"/Q:x"}, 2, "/Q is an unexpected parameter.\n", {}, {}},
    {"UnknownOptionCutAtColon", {"/Foo:bar"}, 2, "/Foo is an unexpected parameter.\n", {}, {}},
    {"PrefixIsNoMatch", {"/CON"}, 2, "/CON is an unexpected parameter.\n", {}, {}},
    {"LoneSlash", {"/"}, 2, "/ is an unexpected parameter.\n", {}, {}},
    {"LoneDash", {"-"}, 2, "- is an unexpected parameter.\n", {}, {}},
    {"NoNameBeforeColon", {"/:x"}, 2, "/ is an unexpected parameter.\n", {}, {}},
    {"QuietWithDash", {"/Q-"}, 0, "", {{"Q", {}}}, {}},
    {"QuietWithPlus", {"/Q+junk"}, 0, "", {{"Q", {}}}, {}},
    {"FlagsTogether", {"/Y", "/x", "/i"}, 0, "", {{"Y", {}}, {"X", {}}, {"I", {}}}, {}},
    {"DiskListAsFree", {"/DS:0", "1", "2"}, 0, "", {{"DS", {"0"}}}, {"1", "2"}},
    {"ElevenFree", {"/X", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k"}, 0, "", {{"X", {}}},
     {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k"}},
    {"TwelfthFreeRefusedWhole", {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l:m-n"}, 2,
     "l:m-n is an unexpected parameter.\n", {}, {}},
    {"FreeWithOptionCharacterInside", {"a/b", "/I"}, 0, "", {{"I", {}}}, {"a/b"}},
    {"RefusalAfterAcceptedOption", {"/I", "/Z"}, 2, "/Z is an unexpected parameter.\n", {}, {}},
};

class ParserTest : public testing::TestWithParam<PARSE_CASE> {};

TEST_P(ParserTest, ParsesWholeCommandLine) {
  const PARSE_CASE& Case = GetParam();
  CMDLINE_FAKE_FIRMWARE Fake;
  CMDLINE_ARGS Args(Case.Args);

  EXPECT_EQ(ParseCommandLine(Args.Count(), Args.Argv()), Case.Result);
  EXPECT_EQ(ShowLineEnds(Fake.Output), ShowLineEnds(WithCrLf(Case.Output)));
  EXPECT_EQ(gScreenColumns, 80);
  EXPECT_EQ(gScreenRows, 25);
  if (Case.Result == 2) {
    return;  // the run ends at a refusal; nothing asks the table afterwards
  }

  for (UINT16 Index = 0; Index < 26; Index++) {
    const OPTION_ENTRY& Entry = gOptionTable[Index];
    auto Given = Case.Given.find(Entry.Name);
    EXPECT_EQ(IsOptionSet(Entry.Name), Given != Case.Given.end() ? 1 : 0) << Entry.Name;
    CHAR8* Places[4] = {nullptr, nullptr, nullptr, nullptr};
    UINT8 Found = GetOptionParams(Entry.Name, 4, Places);
    EXPECT_EQ(Found, IsOptionSet(Entry.Name)) << Entry.Name;
    if (Given == Case.Given.end()) {
      continue;
    }
    std::vector<std::string> Params;
    for (UINT16 Place = 0; Place < Entry.ParamCount; Place++) {
      Params.push_back(Places[Place] != nullptr ? Places[Place] : "<null>");
    }
    EXPECT_EQ(Params, Given->second) << Entry.Name;
    EXPECT_EQ(Places[Entry.ParamCount], nullptr) << "a place beyond the parameters was written";
  }

  CHAR8* Free[12];
  UINT8 AnyFree = GetFreeArguments(12, Free);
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

INSTANTIATE_TEST_SUITE_P(Cases, ParserTest, testing::ValuesIn(kParseCases),
                         [](const testing::TestParamInfo<PARSE_CASE>& Info) { return Info.param.Name; });

TEST(ParserQueries, UnknownNameIsNeverGiven) {
  CMDLINE_FAKE_FIRMWARE Fake;
  CMDLINE_ARGS Args({"/C:Vol", "1"});
  ASSERT_EQ(ParseCommandLine(Args.Count(), Args.Argv()), 0);
  CHAR8* Place = nullptr;
  EXPECT_EQ(IsOptionSet("Z"), 0);
  EXPECT_EQ(IsOptionSet(""), 0);
  EXPECT_EQ(IsOptionSet("CO"), 0);
  EXPECT_EQ(GetOptionParams("Z", 1, &Place), 0);
  EXPECT_EQ(Place, nullptr);
  EXPECT_EQ(FindOption("c"), 3);
  EXPECT_EQ(FindOption("sd"), 25);
  EXPECT_EQ(FindOption(""), -1);
  EXPECT_EQ(gNamedOptionCount, 26);
}

TEST(ParserQueries, FewerPlacesThanParameters) {
  CMDLINE_FAKE_FIRMWARE Fake;
  CMDLINE_ARGS Args({"/ACCEL:Vol", "Cache", "enh"});
  ASSERT_EQ(ParseCommandLine(Args.Count(), Args.Argv()), 0);
  CHAR8 Untouched[] = "untouched";
  CHAR8* Places[3] = {Untouched, Untouched, Untouched};
  EXPECT_EQ(GetOptionParams("accel", 2, Places), 1);
  EXPECT_STREQ(Places[0], "Vol");
  EXPECT_STREQ(Places[1], "Cache");
  EXPECT_EQ(Places[2], Untouched);
}

TEST(ParserQueries, NotGivenTouchesNothing) {
  CMDLINE_FAKE_FIRMWARE Fake;
  CMDLINE_ARGS Args({"/I"});
  ASSERT_EQ(ParseCommandLine(Args.Count(), Args.Argv()), 0);
  CHAR8 Untouched[] = "untouched";
  CHAR8* Places[1] = {Untouched};
  EXPECT_EQ(GetOptionParams("C", 1, Places), 0);
  EXPECT_EQ(Places[0], Untouched);
}

// Before any parse, and after a parse of the program name alone, nothing
// reads as given and no free argument exists.
TEST(ParserQueries, NothingParsedNothingGiven) {
  CMDLINE_FAKE_FIRMWARE Fake;
  CMDLINE_ARGS Args({});
  ASSERT_EQ(ParseCommandLine(Args.Count(), Args.Argv()), 1);
  CHAR8* Free[2] = {nullptr, nullptr};
  EXPECT_EQ(GetFreeArguments(2, Free), 0);
  EXPECT_EQ(IsOptionSet("?"), 0);
  EXPECT_EQ(CheckOptionArgCount("CONCAT", 1), 2);
}

// A second run in the same process starts from a clean table.
TEST(ParserQueries, ResetForgetsTheLastRun) {
  CMDLINE_FAKE_FIRMWARE Fake;
  CMDLINE_ARGS First({"/C:Vol", "free"});
  ASSERT_EQ(ParseCommandLine(First.Count(), First.Argv()), 0);
  gScreenColumns = 40;
  ResetRunState();
  EXPECT_EQ(gScreenColumns, 80);
  EXPECT_EQ(gNamedOptionCount, 0);
  CMDLINE_ARGS Second({"/I"});
  ASSERT_EQ(ParseCommandLine(Second.Count(), Second.Argv()), 0);
  EXPECT_EQ(IsOptionSet("C"), 0);
  CHAR8* Free[1] = {nullptr};
  EXPECT_EQ(GetFreeArguments(1, Free), 0);
}

struct ARG_COUNT_CASE {
  const char* Name;
  std::vector<std::string> Args;
  const char* Option;
  UINT16 Result;
};

const ARG_COUNT_CASE kArgCountCases[] = {
    {"ConcatColonForm", {"/CONCAT:1", "2", "3"}, "CONCAT", 0},
    {"ConcatSeparate", {"/CONCAT", "1", "2", "3"}, "CONCAT", 0},
    {"ConcatWithQuiet", {"/CONCAT", "1", "2", "3", "/Q"}, "CONCAT", 2},
    {"DeconcatColonAndYes", {"/DECONCAT:safe", "/Y"}, "DECONCAT", 0},
    {"DeconcatSeparateAndYes", {"/DECONCAT", "safe", "/Y"}, "DECONCAT", 2},
    {"NotGiven", {"/I"}, "CONCAT", 2},
};

class ArgCountTest : public testing::TestWithParam<ARG_COUNT_CASE> {};

TEST_P(ArgCountTest, LimitsTheWholeLine) {
  const ARG_COUNT_CASE& Case = GetParam();
  CMDLINE_FAKE_FIRMWARE Fake;
  CMDLINE_ARGS Args(Case.Args);
  ASSERT_EQ(ParseCommandLine(Args.Count(), Args.Argv()), 0);
  EXPECT_EQ(CheckOptionArgCount(Case.Option, Args.Count()), Case.Result);
}

INSTANTIATE_TEST_SUITE_P(Cases, ArgCountTest, testing::ValuesIn(kArgCountCases),
                         [](const testing::TestParamInfo<ARG_COUNT_CASE>& Info) { return Info.param.Name; });

}  // namespace
