// The keyboard helpers against scripted keys: which keys answer, what the
// console shows, and that no key beyond the script is asked for.
#include <gtest/gtest.h>

#include <vector>

#include "fake_firmware.h"
#include "frame/console.h"
#include "frame/text.h"

namespace {

using KeyboardTest = FakeFirmwareTest;

const FAKE_KEY kEnter = FakeChar(u'\r');
const FAKE_KEY kEscape = FakeScan(SCAN_ESC);
const FAKE_KEY kWaitFails = {0, 0, EFI_DEVICE_ERROR, EFI_SUCCESS};
const FAKE_KEY kReadFails = {0, 0, EFI_SUCCESS, EFI_NOT_READY};

struct CONFIRM_CASE {
  const char* Name;
  std::vector<FAKE_KEY> Keys;
  BOOLEAN Expected;
};

TEST_F(KeyboardTest, ConfirmYesNoWaitsForAnAnswer) {
  const std::vector<CONFIRM_CASE> Cases = {
      {"y", {FakeChar(u'y')}, 1},
      {"Y", {FakeChar(u'Y')}, 1},
      {"n", {FakeChar(u'n')}, 0},
      {"N", {FakeChar(u'N')}, 0},
      {"Escape is no", {kEscape}, 0},
      {"other keys are ignored",
       {FakeChar(u'x'), kEnter, FakeScan(SCAN_UP), FakeScan(SCAN_DOWN), FakeChar(u' '), FakeChar(u'y')},
       1},
      {"failed waits and reads are ignored", {kWaitFails, kReadFails, FakeChar(u'N')}, 0},
      {"a letter with a scan code is no answer", {{SCAN_UP, u'y', EFI_SUCCESS, EFI_SUCCESS}, FakeChar(u'n')}, 0},
      {"Escape with a character is no answer", {{SCAN_ESC, u'n', EFI_SUCCESS, EFI_SUCCESS}, FakeChar(u'Y')}, 1},
      {"a wide character with y as its low byte", {FakeChar(u'\u0179'), FakeChar(u'n')}, 0},
  };
  for (const CONFIRM_CASE& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    FakeFirmwareStart(&Fake);
    FakeTypeKeys(&Fake, Case.Keys);
    EXPECT_EQ(ConfirmYesNo(), Case.Expected);
    EXPECT_EQ(Fake.ConIn.Next, Case.Keys.size()) << "keys left unread";
    EXPECT_FALSE(Fake.ConIn.Overrun) << "asked past the answer";
    EXPECT_EQ(Fake.ConIn.BadWaits, 0u);
    // Nothing is echoed: the answer only ends the line.
    EXPECT_EQ(Fake.ConOut.Log, "@07[\r\n]@07");
  }
}

// A question that cannot be answered is answered no, with a message: without
// a keyboard at once, and after 16 failed reads in a row; fewer pass.
TEST_F(KeyboardTest, ConfirmYesNoGivesUpOnAKeyboardThatCannotAnswer) {
  const char* kGivenUp = "@07[\r\nERROR: No key can be read: the answer is taken as no\r\n]@07";
  std::vector<FAKE_KEY> Fifteen(15, kReadFails);
  std::vector<FAKE_KEY> Sixteen(16, kReadFails);
  std::vector<FAKE_KEY> Mixed;
  for (int I = 0; I < 8; I++) {
    Mixed.push_back(kWaitFails);
    Mixed.push_back({0, 0, EFI_SUCCESS, EFI_DEVICE_ERROR});
  }
  std::vector<FAKE_KEY> FifteenThenYes = Fifteen;
  FifteenThenYes.push_back(FakeChar(u'y'));
  // A key between the failures starts the count again.
  std::vector<FAKE_KEY> Interrupted = Fifteen;
  Interrupted.push_back(FakeChar(u'x'));
  Interrupted.insert(Interrupted.end(), Fifteen.begin(), Fifteen.end());
  Interrupted.push_back(FakeChar(u'Y'));
  const struct {
    const char* Name;
    std::vector<FAKE_KEY> Keys;
    BOOLEAN Expected;
    const char* Log;
  } Cases[] = {
      {"16 empty reads", Sixteen, 0, kGivenUp},
      {"16 failed waits and device errors", Mixed, 0, kGivenUp},
      {"15 empty reads, then y", FifteenThenYes, 1, "@07[\r\n]@07"},
      {"a key restarts the count", Interrupted, 1, "@07[\r\n]@07"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    FakeFirmwareStart(&Fake);
    FakeTypeKeys(&Fake, Case.Keys);
    EXPECT_EQ(ConfirmYesNo(), Case.Expected);
    EXPECT_EQ(Fake.ConIn.Next, Case.Keys.size()) << "keys left unread";
    EXPECT_FALSE(Fake.ConIn.Overrun) << "asked past the answer";
    EXPECT_EQ(Fake.ConOut.Log, Case.Log);
  }

  FakeFirmwareStart(&Fake);
  Fake.System.ConIn = nullptr;
  EXPECT_EQ(ConfirmYesNo(), 0);
  EXPECT_EQ(Fake.ConOut.Log, kGivenUp);
  EXPECT_EQ(Fake.ConIn.Waits, 0u);
}

// Without a keyboard the pause goes on at once.
TEST_F(KeyboardTest, PauseForKeyWithoutAKeyboardGoesOn) {
  Fake.System.ConIn = nullptr;
  PauseForKey();
  EXPECT_EQ(Fake.ConOut.Log, "@07[--Press a key to continue--\r]@07@07[                           \r]@07");
  EXPECT_EQ(Fake.ConIn.Waits, 0u);
}

TEST_F(KeyboardTest, PauseForKeyBlanksItsPromptAgain) {
  const std::vector<std::vector<FAKE_KEY>> Scripts = {
      {FakeChar(u'x')},
      {kEscape},
      {kEnter},
      {kWaitFails},  // goes on at once
      {kReadFails},
  };
  for (const std::vector<FAKE_KEY>& Keys : Scripts) {
    FakeFirmwareStart(&Fake);
    FakeTypeKeys(&Fake, Keys);
    PauseForKey();
    EXPECT_EQ(Fake.ConOut.Log, "@07[--Press a key to continue--\r]@07@07[                           \r]@07");
    EXPECT_EQ(Fake.ConIn.Next, 1u);
    EXPECT_FALSE(Fake.ConIn.Overrun);
  }
}

struct STROKE_CASE {
  const char* Name;
  FAKE_KEY Key;
  UINT32 Expected;
  unsigned Reads;
};

TEST_F(KeyboardTest, WaitKeyStrokeCodes) {
  const STROKE_CASE Cases[] = {
      {"printable", FakeChar(u'a'), 0x61, 1},
      {"escape", kEscape, KEY_ESCAPE, 1},
      {"scan code and character", {SCAN_UP, u'q', EFI_SUCCESS, EFI_SUCCESS}, 0x10071, 1},
      {"wide character", FakeChar(u'\u0141'), 0x141, 1},
      {"failed wait reads nothing", kWaitFails, 0, 0},
      {"failed read", kReadFails, 0, 1},
  };
  for (const STROKE_CASE& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    FakeFirmwareStart(&Fake);
    FakeTypeKeys(&Fake, {Case.Key});
    EXPECT_EQ(WaitKeyStroke(), Case.Expected);
    EXPECT_EQ(Fake.ConIn.Reads, Case.Reads);
    EXPECT_EQ(Fake.ConIn.Waits, 1u);
    EXPECT_EQ(Fake.ConIn.BadWaits, 0u);
  }
}

TEST_F(KeyboardTest, NoConsoleInputReadsNothing) {
  Fake.System.ConIn = nullptr;
  EXPECT_EQ(WaitKeyStroke(), 0u);
  EXPECT_EQ(Fake.ConIn.Waits, 0u);
}

}  // namespace
