// The help screen's paging and its one failure. The whole screen, byte for
// byte, is compared by the behaviour cases (help.case); here the same screen
// is shown on consoles with and without a size.
#include <gtest/gtest.h>

#include "cmdline/help_screen.h"
#include "tests/fixture/host_fixture.h"
#include "tool_test_support.h"

namespace {

const std::string kPause = "   - Press any key to continue -\r                                \r";

std::string WithoutPauses(std::string Text) {
  for (size_t At = Text.find(kPause); At != std::string::npos; At = Text.find(kPause)) {
    Text.erase(At, kPause.size());
  }
  return Text;
}

// The record a parse of the program name alone leaves: nothing given, and
// the screen size the help screen assumes.
PARSED_OPTIONS NothingParsed() {
  CMDLINE_ARGS Args({});
  PARSED_OPTIONS Options;
  EXPECT_EQ(ParseCommandLine(Args.Count(), Args.Argv(), &Options), RUN_DONE);
  return Options;
}

size_t CountOf(const std::string& Text, const std::string& Part) {
  size_t Count = 0;
  for (size_t At = Text.find(Part); At != std::string::npos; At = Text.find(Part, At + 1)) {
    Count++;
  }
  return Count;
}

// The help screen on the host firmware, its console as big as the scenario's
// [firmware] line says.
class HelpScreen : public HostFixtureTest {
 protected:
  void StartOn(const std::string& Console, const std::string& Keys, UINT32 FailAllocation = 0) {
    HOST_RUN_REQUEST Request = HostFirmwareRequest("console = " + Console + "\n");
    Request.Keys = Keys;
    Request.FailAllocation = FailAllocation;
    Start(Request);
  }
  void Show() {
    const PARSED_OPTIONS Options = NothingParsed();
    ShowHelp(&Options);
  }
  // The screen shown on a console of the given size, with two keys to type.
  std::string HelpOn(const std::string& Console) {
    StartOn(Console, "ab");
    Show();
    HOST_RUN_RESULT Result = Finish();
    EXPECT_EQ(Result.Error, "");  // no key asked for past the two, no pool left
    return Result.Output;
  }
};

TEST_F(HelpScreen, PausesTwiceOnAFullSizeConsole) {
  StartOn("80x25", "ab");
  Show();
  HOST_RUN_RESULT Result = Finish();
  EXPECT_EQ(CountOf(Result.Output, kPause), 2u);
  EXPECT_EQ(Result.KeysLeft, 0u);
  EXPECT_EQ(Result.Error, "");  // no key asked for past the two, no pool left
  // Each pause follows a complete entry and the next label overwrites it.
  EXPECT_NE(Result.Output.find("spaces.\r\n" + kPause + "/D "), std::string::npos);
  EXPECT_NE(Result.Output.find("\r\n           \r\n" + kPause + "/ACCEL "), std::string::npos);
}

// A console without a size (output nobody pages through) gets the same
// screen in one go, and no key is read.
TEST_F(HelpScreen, NoPauseWithoutAConsoleSize) {
  StartOn("0x0", "");
  Show();
  HOST_RUN_RESULT Result = Finish();
  EXPECT_EQ(Result.Error, "");  // no key asked for
  EXPECT_EQ(CountOf(Result.Output, kPause), 0u);
  EXPECT_EQ(ShowLineEnds(Result.Output), ShowLineEnds(WithoutPauses(HelpOn("80x25"))));
}

// The layout assumes 80 x 25 whatever the console's real size.
TEST_F(HelpScreen, LayoutIgnoresTheRealSize) {
  EXPECT_EQ(ShowLineEnds(HelpOn("132x50")), ShowLineEnds(HelpOn("80x25")));
}

TEST_F(HelpScreen, LineBufferNotAllocated) {
  StartOn("80x25", "", /*FailAllocation*/ 1);
  Show();
  HOST_RUN_RESULT Result = Finish();
  EXPECT_EQ(Result.Output, " tmp_buf is NULL. Cannot allocate memory. Exit from function.\r\n");
  EXPECT_EQ(Result.Error, "");  // no key asked for
}

}  // namespace
