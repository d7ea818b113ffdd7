// The reader of behaviour case files: where an output block ends and which
// of its bytes are the output, defaults, comments, and the file errors it
// names by line.
#include <gtest/gtest.h>

#include "tests/case_file.h"

namespace {

// Text and Output are std::string rather than const char* because one row holds a NUL byte. That
// row passes its lengths, 34 and 7, since building from a plain literal would stop at the NUL.
struct OUTPUT_CASE {
  const char* Name;
  std::string Text;
  std::string Output;  // of the first case
};

// A bare LF right before the closing "--- end" belongs to the marker and is dropped, as in the
// "(y/n)" row, while a CR LF or a lone CR there stays in the output. An "--- end" line followed by
// more text and another "--- end" is output itself.
const OUTPUT_CASE kOutputCases[] = {
    {"complete lines", "case: a\n--- output\nline\r\n--- end\n", "line\r\n"},
    {"ends mid-line", "case: a\n--- output\nAre you sure? (y/n)\n--- end\n", "Are you sure? (y/n)"},
    {"ends with a lone CR", "case: a\n--- output\nprompt\r--- end\n", "prompt\r"},
    {"empty", "case: a\n--- output\n--- end\n", ""},
    {"end of file without a line break", "case: a\n--- output\nx\r\n--- end", "x\r\n"},
    {"an end line inside the output", "case: a\n--- output\n--- end\nmore\r\n--- end\n", "--- end\nmore\r\n"},
    {"comments before the next case",
     "case: a\n--- output\nx\r\n--- end\n\n# next\ncase: b\n--- output\n--- end\n", "x\r\n"},
    {"bytes kept", std::string("case: a\n--- output\n\xF0\x0C#\x00\t\r\n--- end\n", 34),
     std::string("\xF0\x0C#\x00\t\r\n", 7)},
};

TEST(CaseFile, OutputBlocks) {
  for (const OUTPUT_CASE& Case : kOutputCases) {
    CASE_FILE File = ParseCaseFile("t.case", Case.Text);
    // Both ASSERTs leave the whole test at the first bad row, so Cases[0] below is never read from
    // an empty vector.
    ASSERT_EQ(File.Error, "") << Case.Name;
    ASSERT_FALSE(File.Cases.empty()) << Case.Name;
    EXPECT_EQ(File.Cases[0].Output, Case.Output) << Case.Name;
  }
}

TEST(CaseFile, DefaultsCommentsAndKeys) {
  const std::string Text =
      "# a file\n"
      "scenario: rich.scn   # a comment\n"
      "scenario+: [disk 2]\n"
      "status: 2\n"
      "\n"
      "case: first\n"
      "args: /C:\"Vol #1\" /L:1   # quoted blanks and '#'\n"
      "scenario+: state = 0x41\n"
      "keys: y{esc}\n"
      "calls: CommitChanges=1 CreateVolume=0\n"
      "firmware: no\n"
      "attrs: yes\n"
      "--- output\n"
      "out\r\n"
      "--- end\n"
      "case: second\n"
      "status: 0\n"
      "--- output\n"
      "--- end\n";
  CASE_FILE File = ParseCaseFile("t.case", Text);
  ASSERT_EQ(File.Error, "");
  ASSERT_EQ(File.Cases.size(), 2u);
  const BEHAVIOUR_CASE& First = File.Cases[0];
  EXPECT_EQ(First.Name, "first");
  EXPECT_EQ(First.Line, 6u);
  EXPECT_EQ(First.Scenario, "rich.scn");
  // The file's default line comes first and the case's own "scenario+" line is appended to it.
  EXPECT_EQ(First.ScenarioLines, (std::vector<std::string>{"[disk 2]", "state = 0x41"}));
  // A '#' inside quotes is kept, while the unquoted one later on that line starts a comment.
  EXPECT_EQ(First.Args, (std::vector<std::string>{"/C:Vol #1", "/L:1"}));
  EXPECT_EQ(First.Keys, "y{esc}");
  EXPECT_EQ(First.Status, 2);
  // CreateVolume=0 counts as a pair too, so an expected count of zero is not dropped.
  ASSERT_EQ(First.Calls.size(), 2u);
  EXPECT_EQ(First.Calls[0], (std::pair<std::string, unsigned>{"CommitChanges", 1}));
  EXPECT_FALSE(First.Firmware);
  EXPECT_TRUE(First.Attrs);
  const BEHAVIOUR_CASE& Second = File.Cases[1];
  EXPECT_EQ(Second.Line, 16u);
  EXPECT_EQ(Second.Status, 0);
  // The first case's added line must not leak into the defaults that the second case starts from.
  EXPECT_EQ(Second.ScenarioLines, (std::vector<std::string>{"[disk 2]"}));
  EXPECT_TRUE(Second.Args.empty());
  EXPECT_TRUE(Second.Firmware);
}

TEST(CaseFile, ErrorsNameTheLine) {
  struct ERROR_CASE {
    const char* Text;
    const char* Error;
  };
  const ERROR_CASE Cases[] = {
      {"case: a\nbogus: 1\n", "t.case:2: unknown key \"bogus\""},
      {"case: a\nstatus: 256\n--- output\n--- end\n", "t.case:2: status: an exit code 0 to 255"},
      {"case: a\ncalls: CommitChanges\n--- output\n--- end\n", "t.case:2: calls: Operation=count pairs"},
      {"case: a\nargs: /V\n", "t.case:1: case \"a\" has no \"--- output\" block"},
      {"case: a\n--- output\nx\r\n", "t.case:2: an output block without its \"--- end\" line"},
      {"case: a\n--- output\n--- end\nstatus: 1\n",
       "t.case:2: keys after the output block's \"--- end\" line: the output comes last in a case"},
      {"case: a\n--- output\n--- end\ncase: a\n--- output\n--- end\n", "t.case:4: a second case named \"a\""},
      {"--- output\n--- end\n", "t.case:1: an output block outside a case"},
      {"just words\n", "t.case:1: expected \"key: value\""},
  };
  for (const ERROR_CASE& Case : Cases) {
    CASE_FILE File = ParseCaseFile("t.case", Case.Text);
    EXPECT_EQ(File.Error, Case.Error) << Case.Text;
    // One error empties the result, even when an earlier case was complete, as in the row with two
    // cases named "a".
    EXPECT_TRUE(File.Cases.empty()) << Case.Text;
  }
}

TEST(CaseFile, SplitArgs) {
  EXPECT_EQ(SplitArgs("  /C:Vol1\t/L:1  "), (std::vector<std::string>{"/C:Vol1", "/L:1"}));
  // Quotes group blanks and are removed, even in the middle of a word, and a bare pair gives an
  // empty argument.
  EXPECT_EQ(SplitArgs("/C:\"My Vol\" \"\" x\"y z\""), (std::vector<std::string>{"/C:My Vol", "", "xy z"}));
  EXPECT_TRUE(SplitArgs("").empty());
}

}  // namespace
