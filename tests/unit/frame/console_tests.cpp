// Console output: the runs, attributes and console lookup, compared as the
// whole log of SetAttribute and OutputString calls on the host firmware.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/console.h"
#include "tests/fixture/host_fixture.h"

namespace {

class ConsoleTest : public HostFixtureTest {
 protected:
  void SetUp() override { StartWith(""); }
  // A fresh firmware with these [firmware] lines whose console logs its calls.
  void StartWith(const std::string& FirmwareLines, UINT8 ConsoleMode = 0) {
    HOST_RUN_REQUEST Request = HostFirmwareRequest(FirmwareLines);
    Request.ConsoleCalls = true;
    Request.ConsoleMode = ConsoleMode;
    Start(Request);
    ResetConsoleState();
  }
};

// One row prints Text once. ExpectedAttribute is the value left in gTextAttribute for later calls;
// the console's own attribute is checked apart, since it must be 0x07 again after every row.
struct MARKUP_CASE {
  const char* Name;
  UINT8 StartAttribute;
  std::string Text;  // printed through "%s"
  std::string ExpectedLog;
  UINT8 ExpectedAttribute;
};

TEST_F(ConsoleTest, MarkupSplitsTheTextIntoRuns) {
  const std::vector<MARKUP_CASE> Cases = {
      {"no markup", 0x07, "plain", "@07[plain]@07", 0x07},
      {"line feed reaches the console as CR LF", 0x07, "a\nb", "@07[a\r\nb]@07", 0x07},
      {"foreground only keeps the background", 0x17, "a\xF0\xE4" "b", "@17[a]@07@14[b]@07", 0x14},
      {"whole attribute", 0x17, "a\xF0\x0C" "b", "@17[a]@07@0C[b]@07", 0x0C},
      {"markup first writes an empty run", 0x07, "\xF0\x1Ered", "@07[]@07@1E[red]@07", 0x1E},
      {"markup last writes an empty run", 0x07, "red\xF0\x0C", "@07[red]@07@0C[]@07", 0x0C},
      {"two markups in a row", 0x07, "\xF0\x0C\xF0\xE2x", "@07[]@07@0C[]@07@02[x]@07", 0x02},
      {"attribute byte 0xF0 is a whole attribute", 0x07, "\xF0\xF0z", "@07[]@07@F0[z]@07", 0xF0},
      {"attribute byte 0xDF is a whole attribute", 0x4E, "\xF0\xDFz", "@4E[]@07@DF[z]@07", 0xDF},
      {"markup byte without an attribute byte ends the text", 0x07, "ab\xF0", "@07[ab]@07", 0x07},
      {"bytes above 0x7F are shown as they are", 0x07, "\xE9\xFF", "@07[\xE9\xFF]@07", 0x07},
  };
  for (const MARKUP_CASE& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TakeOutput();
    gTextAttribute = Case.StartAttribute;
    ConsolePrint("%s", Case.Text.c_str());
    EXPECT_EQ(TakeOutput(), Case.ExpectedLog);
    EXPECT_EQ(gTextAttribute, Case.ExpectedAttribute);
    EXPECT_EQ(gST->ConOut->Mode->Attribute, 0x07) << "console left in a colour";
  }
}

TEST_F(ConsoleTest, MarkupColoursTheFollowingCalls) {
  ConsolePrint("%s", "\xF0\xE2green ");
  ConsolePrint("still %d\n", 2);
  ConsolePrint("%s", "\xF0\x07" "back");
  EXPECT_EQ(TakeOutput(), "@07[]@07@02[green ]@07@02[still 2\r\n]@07@02[]@07@07[back]@07");
}

TEST_F(ConsoleTest, EmptyFormatStillWritesOneEmptyRun) {
  ConsolePrint("");
  EXPECT_EQ(TakeOutput(), "@07[]@07");
}

TEST_F(ConsoleTest, OneCallShowsAtMost255Characters) {
  const std::string Exact(255, 'e');
  ConsolePrint("%s", Exact.c_str());
  EXPECT_EQ(TakeOutput(), "@07[" + Exact + "]@07");

  const std::string Long(300, 'l');
  ConsolePrint("%s", Long.c_str());
  EXPECT_EQ(TakeOutput(), "@07[" + std::string(255, 'l') + "]@07");
}

TEST_F(ConsoleTest, CharacterZeroEndsWhatIsShown) {
  ConsolePrint("ab%ccd", 0);
  EXPECT_EQ(TakeOutput(), "@07[ab]@07");
}

TEST_F(ConsoleTest, MissingTextWritesNothing) {
  WriteMarkedText(nullptr);
  EXPECT_EQ(TakeOutput(), "");
}

TEST_F(ConsoleTest, RunLengths) {
  WriteConsoleRun("abcdef", 3);
  WriteConsoleRun("ab", 10);  // stops at the NUL
  WriteConsoleRun("abc", 0);
  const std::string Long(300, 'r');
  WriteConsoleRun(Long.c_str(), 255);
  WriteConsoleRun(Long.c_str(), 256);  // too long for one run: nothing
  EXPECT_EQ(TakeOutput(), "@07[abc]@07@07[ab]@07@07[]@07@07[" + std::string(255, 'r') + "]@07");
}

// With the output sent to a file, the system table's console is the shell's
// own text output, and the screen's is the first that LocateProtocol finds:
// two consoles, told apart by their interfaces.
TEST_F(ConsoleTest, WithoutConOutTheLocatedConsoleIsFoundOnceAndKept) {
  StartWith("console_output = file\n");
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* TableConsole = gST->ConOut;
  VOID* Screen = nullptr;
  ASSERT_EQ(gBS->HandleProtocol(gST->ConsoleInHandle, &gEfiSimpleTextOutProtocolGuid, &Screen), EFI_SUCCESS);
  ASSERT_NE(Screen, TableConsole);
  gST->ConOut = nullptr;
  ConsolePrint("one\n");
  ConsolePrint("two");
  EXPECT_EQ(TakeOutput(), "@07[one\r\n]@07@07[two]@07");
  EXPECT_EQ(gCachedConOut, Screen);

  // The system table's console wins again as soon as it is there.
  gST->ConOut = TableConsole;
  ConsolePrint("three");
  EXPECT_EQ(TakeOutput(), "@07[three]@07");
  EXPECT_EQ(gCachedConOut, TableConsole);
  EXPECT_EQ(Finish().ServiceCalls[SIM_FAULT_LOCATE_PROTOCOL], 1u);
}

TEST_F(ConsoleTest, TheSystemConsoleIsRememberedWhenItGoes) {
  ConsolePrint("a");
  gST->ConOut = nullptr;
  ConsolePrint("b");
  EXPECT_EQ(TakeOutput(), "@07[a]@07@07[b]@07");
  EXPECT_EQ(Finish().ServiceCalls[SIM_FAULT_LOCATE_PROTOCOL], 0u);
}

TEST_F(ConsoleTest, NoConsoleAtAllDropsTheText) {
  StartWith("console = none\nfail_locate_protocol = 1+\n");
  ConsolePrint("lost");
  ConsolePrint("%s", "\xF0\x0C" "lost too");
  EXPECT_EQ(TakeOutput(), "");
  EXPECT_EQ(gCachedConOut, nullptr);
  EXPECT_EQ(gTextAttribute, 0x0C);  // the markup still counts
}

// The two assertions first make sure there is a changed colour and a cached console; without them
// the reset could pass with nothing to undo.
TEST_F(ConsoleTest, ResetPutsTheInitialStateBack) {
  ConsolePrint("%s", "\xF0\x1F");
  ASSERT_EQ(gTextAttribute, 0x1F);
  ASSERT_NE(gCachedConOut, nullptr);
  ResetConsoleState();
  EXPECT_EQ(gTextAttribute, 0x07);
  EXPECT_EQ(gCachedConOut, nullptr);
}

struct SIZE_CASE {
  const char* Name;
  const char* FirmwareLines;  // the console's size, and a failing query
  BOOLEAN Expected;
};

// The console is in mode 1, and mode 0 is 80 x 25: a query of mode 0
// instead of the current one would take a sizeless console for a screen.
TEST_F(ConsoleTest, ConsoleHasNoSize) {
  const SIZE_CASE Cases[] = {
      {"80 x 25", "console = 80x25\n", 0},
      {"0 x 0", "console = 0x0\n", 1},
      {"no columns", "console = 0x25\n", 0},
      {"no rows", "console = 80x0\n", 0},
      {"failed query", "fail_query_mode = 1\n", 1},
  };
  for (const SIZE_CASE& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    StartWith(Case.FirmwareLines, /*ConsoleMode*/ 1);
    EXPECT_EQ(ConsoleHasNoSize(), Case.Expected);
    EXPECT_EQ(Finish().ServiceCalls[SIM_FAULT_QUERY_MODE], 1u);
  }
}

TEST_F(ConsoleTest, ConsoleWithoutConOutHasNoSize) {
  StartWith("console = none\n");
  EXPECT_EQ(ConsoleHasNoSize(), 1);
  EXPECT_EQ(Finish().ServiceCalls[SIM_FAULT_QUERY_MODE], 0u);
}

}  // namespace
