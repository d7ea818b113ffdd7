// The keyboard helpers against scripted keys on the host firmware: which keys
// answer, what the console shows, and that no key beyond the script is asked
// for (the firmware's harness error) and every key scripted is read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/console.h"
#include "frame/text.h"
#include "tests/fixture/host_fixture.h"

namespace {

class KeyboardTest : public HostFixtureTest {
 protected:
  // A fresh firmware typing Keys, with these [firmware] lines, whose console
  // logs its calls.
  void StartTyping(const std::string& Keys, const std::string& FirmwareLines = "") {
    HOST_RUN_REQUEST Request = HostFirmwareRequest(FirmwareLines);
    Request.Keys = Keys;
    Request.ConsoleCalls = true;
    Start(Request);
    ResetConsoleState();
  }
};

// A failing wait, a read that finds no key yet, a read that fails.
const std::string kWaitFails = "{wait-error}";
const std::string kReadFails = "{no-key}";
const std::string kReadBreaks = "{read-error}";

std::string Repeated(const std::string& Step, int Times) {
  std::string Steps;
  for (int I = 0; I < Times; I++) {
    Steps += Step;
  }
  return Steps;
}

struct CONFIRM_CASE {
  const char* Name;
  std::string Keys;
  BOOLEAN Expected;
};

TEST_F(KeyboardTest, ConfirmYesNoWaitsForAnAnswer) {
  const std::vector<CONFIRM_CASE> Cases = {
      {"y", "y", 1},
      {"Y", "Y", 1},
      {"n", "n", 0},
      {"N", "N", 0},
      {"Escape is no", "{esc}", 0},
      {"other keys are ignored", "x{enter}{up}{down} y", 1},
      {"failed waits and reads are ignored", kWaitFails + kReadFails + "N", 0},
      {"a letter with a scan code is no answer", "{up+y}n", 0},
      {"Escape with a character is no answer", "{esc+n}Y", 1},
      {"a wide character with y as its low byte", "{U+0179}n", 0},
  };
  for (const CONFIRM_CASE& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    StartTyping(Case.Keys);
    EXPECT_EQ(ConfirmYesNo(), Case.Expected);
    // Nothing is echoed: the answer only ends the line.
    EXPECT_EQ(TakeOutput(), "@07[\r\n]@07");
    HOST_RUN_RESULT Result = Finish();
    EXPECT_EQ(Result.KeysLeft, 0u) << "keys left unread";
    EXPECT_EQ(Result.Error, "") << "asked past the answer, or waited on another event";
  }
}

// A question that cannot be answered is answered no, with a message: without
// a keyboard at once, and after 16 failed reads in a row; fewer pass.
TEST_F(KeyboardTest, ConfirmYesNoGivesUpOnAKeyboardThatCannotAnswer) {
  const char* kGivenUp = "@07[\r\nERROR: No key can be read: the answer is taken as no\r\n]@07";
  const std::string Fifteen = Repeated(kReadFails, 15);
  const struct {
    const char* Name;
    std::string Keys;
    BOOLEAN Expected;
    const char* Log;
  } Cases[] = {
      {"16 empty reads", Repeated(kReadFails, 16), 0, kGivenUp},
      {"16 failed waits and device errors", Repeated(kWaitFails + kReadBreaks, 8), 0, kGivenUp},
      {"15 empty reads, then y", Fifteen + "y", 1, "@07[\r\n]@07"},
      // A key between the failures starts the count again.
      {"a key restarts the count", Fifteen + "x" + Fifteen + "Y", 1, "@07[\r\n]@07"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    StartTyping(Case.Keys);
    EXPECT_EQ(ConfirmYesNo(), Case.Expected);
    EXPECT_EQ(TakeOutput(), Case.Log);
    HOST_RUN_RESULT Result = Finish();
    EXPECT_EQ(Result.KeysLeft, 0u) << "keys left unread";
    EXPECT_EQ(Result.Error, "") << "asked past the answer";
  }

  StartTyping("", "keyboard = none\n");
  EXPECT_EQ(ConfirmYesNo(), 0);
  EXPECT_EQ(TakeOutput(), kGivenUp);
  EXPECT_EQ(Finish().ServiceCalls[SIM_FAULT_WAIT_FOR_EVENT], 0u);
}

// Without a keyboard the pause goes on at once.
TEST_F(KeyboardTest, PauseForKeyWithoutAKeyboardGoesOn) {
  StartTyping("", "keyboard = none\n");
  PauseForKey();
  EXPECT_EQ(TakeOutput(), "@07[--Press a key to continue--\r]@07@07[                           \r]@07");
  EXPECT_EQ(Finish().ServiceCalls[SIM_FAULT_WAIT_FOR_EVENT], 0u);
}

TEST_F(KeyboardTest, PauseForKeyBlanksItsPromptAgain) {
  const std::vector<std::string> Scripts = {
      "x",
      "{esc}",
      "{enter}",
      kWaitFails,  // goes on at once
      kReadFails,
  };
  for (const std::string& Keys : Scripts) {
    SCOPED_TRACE(Keys);
    StartTyping(Keys);
    PauseForKey();
    EXPECT_EQ(TakeOutput(), "@07[--Press a key to continue--\r]@07@07[                           \r]@07");
    HOST_RUN_RESULT Result = Finish();
    EXPECT_EQ(Result.KeysLeft, 0u);
    EXPECT_EQ(Result.Error, "");
  }
}

struct STROKE_CASE {
  const char* Name;
  std::string Key;
  UINT32 Expected;
  // Read calls expected; 0 where the failed wait must end the call before any read.
  unsigned Reads;
};

TEST_F(KeyboardTest, WaitKeyStrokeCodes) {
  const STROKE_CASE Cases[] = {
      {"printable", "a", 0x61, 1},
      {"escape", "{esc}", KEY_ESCAPE, 1},
      {"scan code and character", "{up+q}", 0x10071, 1},
      {"wide character", "{U+0141}", 0x141, 1},
      {"failed wait reads nothing", kWaitFails, 0, 0},
      {"failed read", kReadFails, 0, 1},
  };
  for (const STROKE_CASE& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    StartTyping(Case.Key);
    EXPECT_EQ(WaitKeyStroke(), Case.Expected);
    HOST_RUN_RESULT Result = Finish();
    EXPECT_EQ(Result.ServiceCalls[SIM_FAULT_READ_KEY_STROKE], Case.Reads);
    EXPECT_EQ(Result.ServiceCalls[SIM_FAULT_WAIT_FOR_EVENT], 1u);
    EXPECT_EQ(Result.Error, "") << "waited on another event";
  }
}

TEST_F(KeyboardTest, NoConsoleInputReadsNothing) {
  StartTyping("", "keyboard = none\n");
  EXPECT_EQ(WaitKeyStroke(), 0u);
  EXPECT_EQ(Finish().ServiceCalls[SIM_FAULT_WAIT_FOR_EVENT], 0u);
}

}  // namespace
