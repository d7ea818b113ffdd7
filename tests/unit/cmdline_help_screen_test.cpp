// The help screen's paging and its one failure. The whole screen, byte for
// byte, is compared by the behaviour cases (help.case); here the same screen
// is shown on consoles with and without a size.
#include <gtest/gtest.h>

#include "cmdline_fake_firmware.h"
#include "cmdline/help_screen.h"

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

// The screen shown on a console of the given size, with two keys to type.
std::string HelpOn(UINTN Columns, UINTN Rows) {
  CMDLINE_FAKE_FIRMWARE Fake;
  Fake.Columns = Columns;
  Fake.Rows = Rows;
  Fake.TypeKeys("ab");
  const PARSED_OPTIONS Options = NothingParsed();
  ShowHelp(&Options);
  EXPECT_EQ(Fake.KeyWaitsPastEnd, 0u);
  EXPECT_TRUE(Fake.Pool.empty());
  return Fake.Output;
}

TEST(HelpScreen, PausesTwiceOnAFullSizeConsole) {
  CMDLINE_FAKE_FIRMWARE Fake;
  Fake.TypeKeys("ab");
  const PARSED_OPTIONS Options = NothingParsed();
  ShowHelp(&Options);
  EXPECT_EQ(CountOf(Fake.Output, kPause), 2u);
  EXPECT_TRUE(Fake.Keys.empty());
  EXPECT_EQ(Fake.KeyWaitsPastEnd, 0u);
  // Each pause follows a complete entry and the next label overwrites it.
  EXPECT_NE(Fake.Output.find("spaces.\r\n" + kPause + "/D "), std::string::npos);
  EXPECT_NE(Fake.Output.find("\r\n           \r\n" + kPause + "/ACCEL "), std::string::npos);
  EXPECT_TRUE(Fake.Pool.empty());
}

// A console without a size (output nobody pages through) gets the same
// screen in one go, and no key is read.
TEST(HelpScreen, NoPauseWithoutAConsoleSize) {
  CMDLINE_FAKE_FIRMWARE Fake;
  Fake.Columns = 0;
  Fake.Rows = 0;
  const PARSED_OPTIONS Options = NothingParsed();
  ShowHelp(&Options);
  EXPECT_EQ(Fake.KeyWaitsPastEnd, 0u);
  EXPECT_EQ(CountOf(Fake.Output, kPause), 0u);
  EXPECT_EQ(ShowLineEnds(Fake.Output), ShowLineEnds(WithoutPauses(HelpOn(80, 25))));
}

// The layout assumes 80 x 25 whatever the console's real size.
TEST(HelpScreen, LayoutIgnoresTheRealSize) {
  EXPECT_EQ(ShowLineEnds(HelpOn(132, 50)), ShowLineEnds(HelpOn(80, 25)));
}

TEST(HelpScreen, LineBufferNotAllocated) {
  CMDLINE_FAKE_FIRMWARE Fake;
  Fake.FailAllocation = 1;
  const PARSED_OPTIONS Options = NothingParsed();
  ShowHelp(&Options);
  EXPECT_EQ(Fake.Output, " tmp_buf is NULL. Cannot allocate memory. Exit from function.\r\n");
  EXPECT_EQ(Fake.KeyWaitsPastEnd, 0u);
}

}  // namespace
