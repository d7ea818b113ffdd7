// Runs every behaviour case of tests/cases/*.case through the host firmware,
// one test per case, named after its file and case: the whole output byte for
// byte, the exit status, the driver call counts asked for, every invariant
// of the run, and no scripted key left unread.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "host/host_image_runs.h"
#include "case_file.h"

namespace {

// The compiled-in directory is used only when the environment variable is unset; a variable set to
// an empty string still overrides it.
std::string CasesDir() {
  const char* Override = std::getenv("TOLVEK_CASES_DIR");
  return Override != nullptr ? Override : TOLVEK_CASES_DIR;
}

// Test names may hold letters, digits and '_' only, so that a filter can
// name any one of them.
std::string TestName(const std::string& Text) {
  std::string Name = Text;
  for (char& Character : Name) {
    // The cast matters because isalnum is undefined for negative values, which a plain char can
    // hold for bytes above 0x7F. Each byte is replaced on its own, so "a-b" becomes "a_b" and the
    // length stays the same.
    if (!std::isalnum(static_cast<unsigned char>(Character))) {
      Character = '_';
    }
  }
  return Name;
}

// The output with its line ends and other control bytes made visible, a
// line break kept after each LF so that it still reads as lines.
std::string Visible(const std::string& Text) {
  std::string Shown;
  for (unsigned char Character : Text) {
    if (Character == '\r') {
      Shown += "\\r";
    } else if (Character == '\n') {
      // The backslash itself is escaped in the next branch, as \x5C, so a literal "\n" typed by
      // the tool can't be mistaken for this mark of a real LF.
      Shown += "\\n\n";
    } else if (Character < 0x20 || Character >= 0x7F || Character == '\\') {
      char Escaped[8];
      std::snprintf(Escaped, sizeof(Escaped), "\\x%02X", Character);
      Shown += Escaped;
    } else {
      Shown += static_cast<char>(Character);
    }
  }
  return Shown;
}

std::string FirstDifference(const std::string& Expected, const std::string& Actual) {
  size_t At = 0;
  while (At < Expected.size() && At < Actual.size() && Expected[At] == Actual[At]) {
    At++;
  }
  size_t Line = 1 + std::count(Expected.begin(), Expected.begin() + static_cast<long>(At), '\n');
  // The search starts one byte before At so that a difference on an LF counts as the end of its
  // own line, not the start of the next.
  size_t LineStart = Expected.rfind('\n', At == 0 ? 0 : At - 1);
  size_t Column = At - (LineStart == std::string::npos || At == 0 ? 0 : LineStart + 1) + 1;
  auto ByteAt = [](const std::string& Text, size_t I) {
    if (I >= Text.size()) {
      return std::string("the end");
    }
    char Hex[8];
    std::snprintf(Hex, sizeof(Hex), "0x%02X", static_cast<unsigned char>(Text[I]));
    return std::string(Hex);
  };
  return "first difference at byte " + std::to_string(At) + " (line " + std::to_string(Line) + ", column " +
         std::to_string(Column) + "): expected " + ByteAt(Expected, At) + ", got " + ByteAt(Actual, At);
}

unsigned CountCalls(const HOST_RUN_RESULT& Result, const std::string& Name) {
  unsigned Count = 0;
  for (const SIM_CALL& Call : Result.Calls) {
    Count += Name == RaidSlotName(Call.Slot) ? 1 : 0;
  }
  return Count;
}

// Tells a misspelt name from an operation that was not called: CountCalls gives 0 for both, so a
// typo with an expected count of 0 would otherwise pass.
bool IsOperationName(const std::string& Name) {
  for (UINT8 Slot = 0; Slot < RAID_PROTOCOL_SLOTS; Slot++) {
    if (Name == RaidSlotName(Slot)) {
      return true;
    }
  }
  return false;
}

// A missing scenario ends the case here, since ASSERT_TRUE returns from the function. The later
// checks don't stop it, so one run reports every mismatch.
void RunCase(const BEHAVIOUR_CASE& Case) {
  HOST_RUN_REQUEST Request;
  ASSERT_TRUE(BuildCaseScenario(TOLVEK_SCENARIOS_DIR, Case, Request.ScenarioText))
      << "no scenario file " << Case.Scenario << " in " TOLVEK_SCENARIOS_DIR;
  Request.ScenarioName =
      Case.ScenarioLines.empty() ? Case.Scenario : Case.Scenario + " with the case's scenario+ lines";
  Request.Args = Case.Args;
  Request.Keys = Case.Keys;
  Request.Attrs = Case.Attrs;
  HOST_RUN_RESULT Result = HostRunTool(Request);

  EXPECT_EQ(Result.Error, "") << "the run broke an invariant or the harness failed";
  EXPECT_EQ(Result.ExitCode, Case.Status) << "exit status";
  EXPECT_EQ(Result.KeysLeft, 0u) << "scripted keys left unread: in firmware they would reach the next command";
  // Compared by hand instead of with EXPECT_EQ so that the message can show the position and the
  // control bytes.
  if (Result.Output != Case.Output) {
    ADD_FAILURE() << "the output differs; " << FirstDifference(Case.Output, Result.Output) << "\n--- expected\n"
                  << Visible(Case.Output) << "\n--- actual\n"
                  << Visible(Result.Output) << "\n--- end";
  }
  // Operations the case doesn't list are not checked; a listed count of 0 demands that the
  // operation was not called.
  for (const auto& [Name, Expected] : Case.Calls) {
    if (!IsOperationName(Name)) {
      ADD_FAILURE() << "calls: no driver operation is named " << Name;
      continue;
    }
    EXPECT_EQ(CountCalls(Result, Name), Expected) << "calls of " << Name;
  }
}

class CASE_TEST : public testing::Test {
 public:
  explicit CASE_TEST(BEHAVIOUR_CASE Case) : Case_(std::move(Case)) {}
  void TestBody() override { RunCase(Case_); }

 private:
  BEHAVIOUR_CASE Case_;
};

// Turns an unreadable or malformed case file into a failing test, so that its cases don't vanish
// unnoticed from the run.
class FILE_ERROR_TEST : public testing::Test {
 public:
  explicit FILE_ERROR_TEST(std::string Error) : Error_(std::move(Error)) {}
  void TestBody() override { FAIL() << Error_; }

 private:
  std::string Error_;
};

void RegisterCases() {
  std::vector<std::filesystem::path> Files;
  std::error_code Failure;
  for (const auto& Entry : std::filesystem::directory_iterator(CasesDir(), Failure)) {
    if (Entry.path().extension() == ".case") {
      Files.push_back(Entry.path());
    }
  }
  // Directory iteration has no specified order; sorting keeps the registration order stable
  // between machines.
  std::sort(Files.begin(), Files.end());
  for (const std::filesystem::path& Path : Files) {
    std::string Suite = TestName(Path.stem().string());
    std::string Text;
    CASE_FILE File;
    if (!ReadWholeFile(Path.string(), Text)) {
      File.Error = Path.string() + ": cannot be read";
    } else {
      File = ParseCaseFile(Path.filename().string(), Text);
    }
    if (!File.Error.empty()) {
      std::string Error = File.Error;
      // The factory runs later, inside RUN_ALL_TESTS, when File is gone, so it captures its own
      // copy of the error.
      testing::RegisterTest(Suite.c_str(), "file", nullptr, nullptr, Path.c_str(), 1,
                            [Error]() -> testing::Test* { return new FILE_ERROR_TEST(Error); });
      continue;
    }
    for (const BEHAVIOUR_CASE& Case : File.Cases) {
      // The factory returns testing::Test* here and for file errors alike, because GoogleTest
      // takes the fixture class from that type and requires one class per suite. Path and line
      // point a failure at the "case:" line.
      testing::RegisterTest(Suite.c_str(), TestName(Case.Name).c_str(), nullptr, nullptr, Path.c_str(),
                            static_cast<int>(Case.Line),
                            [Case]() -> testing::Test* { return new CASE_TEST(Case); });
    }
  }
}

}  // namespace

// The order is fixed: GoogleTest takes its own flags from the arguments first, and tests must be
// registered before RUN_ALL_TESTS.
int main(int Argc, char** Argv) {
  testing::InitGoogleTest(&Argc, Argv);
  RegisterCases();
  return RUN_ALL_TESTS();
}
