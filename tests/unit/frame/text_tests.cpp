// Text and number helpers: tables of texts and what each helper makes of them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frame/text.h"

namespace {

// Each row checks the value and how much text was consumed. EndOffset counts from Text to the
// first character left unread, so "1.5" in base 10 gives 1 and stops at offset 1, on the dot.
struct NUMBER_CASE {
  const char* Text;
  UINT16 Base;
  // A negative number is written here as its 64-bit two's complement, so -12 is
  // 0xFFFFFFFFFFFFFFF4.
  UINT64 Expected;
  size_t EndOffset;
};

// Base 0 takes hexadecimal from a 0x prefix and decimal otherwise. Blanks and a prefix count as
// consumed even when no digit follows: "   " ends at 3 and "0x" at 2, while "abc" ends at 0. A
// minus may be followed by a plus, but not the other way round: "-+5" is -5, "+-5" stops after its
// first sign.
TEST(TextToNumber, BasesSignsAndEndPositions) {
  const NUMBER_CASE Cases[] = {
      {"0x1F", 0, 31, 4},
      {"0X1f", 0, 31, 4},
      {"017", 0, 17, 3},
      {"010", 0, 10, 3},  // a leading zero is never octal
      {"0", 0, 0, 1},
      {"0x", 0, 0, 2},
      {"  -12abc", 0, 0xFFFFFFFFFFFFFFF4ULL, 5},
      {"42", 0, 42, 2},
      {"1.5", 10, 1, 1},
      {"1e3", 10, 1, 1},
      {"0x10", 10, 0, 1},  // no prefix in base 10
      {"\t 7 ", 10, 7, 3},
      {"-+5", 10, 0xFFFFFFFFFFFFFFFBULL, 3},
      {"+-5", 10, 0, 1},
      {"+5", 10, 5, 2},
      {"", 10, 0, 0},
      {"   ", 10, 0, 3},
      {"abc", 10, 0, 0},
      {"18446744073709551615", 10, 0xFFFFFFFFFFFFFFFFULL, 20},
      {"18446744073709551616", 10, 0, 20},  // wraps in 64 bits
      {"ff", 16, 255, 2},
      {"0ff", 16, 255, 3},
      {"0XFF", 16, 255, 4},
      {"0x", 16, 0, 2},
      {"FFg", 16, 255, 2},
      {"zz", 36, 1295, 2},  // any other base comes without a prefix
      {"0x5", 8, 0, 1},
  };
  for (const NUMBER_CASE& Case : Cases) {
    SCOPED_TRACE(std::string("\"") + Case.Text + "\" in base " + std::to_string(Case.Base));
    // Starting from null makes a call that leaves End unwritten fail the check below, even in rows
    // whose offset is 0.
    const CHAR8* End = nullptr;
    EXPECT_EQ(TextToNumber(Case.Text, &End, Case.Base), Case.Expected);
    EXPECT_EQ(End, Case.Text + Case.EndOffset);
    // The end pointer is optional, and leaving it out must not change the value.
    EXPECT_EQ(TextToNumber(Case.Text, nullptr, Case.Base), Case.Expected);
  }
}

TEST(TextToNumber, MissingTextLeavesTheEndAlone) {
  // A marker that is not null tells an untouched End from one that was set to null.
  const CHAR8* Marker = "marker";
  const CHAR8* End = Marker;
  EXPECT_EQ(TextToNumber(nullptr, &End, 0), 0u);
  EXPECT_EQ(End, Marker);
}

// Expected is the exact difference of the first two unequal bytes, not just its sign. The
// terminator counts as 0, so "ab" against "abc" gives 0 - 'c'.
struct COMPARE_CASE {
  const char* A;
  const char* B;
  UINT64 Count;
  INT32 Expected;
};

TEST(CompareText, EqualWithinTheCount) {
  const COMPARE_CASE Cases[] = {
      {"Auto", "auto", TEXT_COMPARE_ALL, 'A' - 'a'},
      {"##NGSA_MEMBER##", "##NGSA_MEMBER##", TEXT_COMPARE_ALL, 0},
      {"abc", "abd", TEXT_COMPARE_ALL, -1},
      {"abc", "abd", 2, 0},
      {"ab", "abc", TEXT_COMPARE_ALL, -'c'},  // a prefix differs
      {"ab", "abc", 2, 0},                    // unless the count runs out
      {"abc", "ab", 3, 'c'},
      {"", "", 5, 0},
      {"a", "b", 0, 0},
      {"\xE9", "a", TEXT_COMPARE_ALL, 0xE9 - 'a'},  // bytes compare unsigned
  };
  for (const COMPARE_CASE& Case : Cases) {
    SCOPED_TRACE(std::string(Case.A) + " / " + Case.B);
    EXPECT_EQ(CompareText(Case.A, Case.B, Case.Count), Case.Expected);
  }
}

// TEXT_COMPARE_ALL also fills this 16-bit Count inside braces, so its value has to fit 16 bits for
// the table to compile.
struct NO_CASE_CASE {
  const char* A;
  const char* B;
  UINT16 Count;
  bool Equal;
};

TEST(CompareTextNoCase, FoldsOnlyAsciiLetters) {
  const NO_CASE_CASE Cases[] = {
      {"sata", "SATA", 4, true},
      {"SATA1", "sata", 4, true},
      {"SAT", "SATA", 4, false},
      {"SATA", "sAtA", TEXT_COMPARE_ALL, true},
      {"SATA1", "sata", TEXT_COMPARE_ALL, false},
      {"[", "{", TEXT_COMPARE_ALL, false},  // 0x5B and 0x7B are no letters
      {"@", "`", TEXT_COMPARE_ALL, false},
      {"\xC9", "\xE9", TEXT_COMPARE_ALL, false},
      {"a", "B", 5, false},
      {"x", "y", 0, true},
  };
  for (const NO_CASE_CASE& Case : Cases) {
    SCOPED_TRACE(std::string(Case.A) + " / " + Case.B);
    // Only equality is checked here; the sign of an unequal result is left open.
    EXPECT_EQ(CompareTextNoCase(Case.A, Case.B, Case.Count) == 0, Case.Equal);
  }
}

TEST(FindFirstOf, FirstCharacterInTheSet) {
  CHAR8 Option[] = "/C:abc=d";
  EXPECT_EQ(FindFirstOf(Option, ":"), Option + 2);
  // Position in the text decides, not order in the set: ':' at index 2 wins over '=' at index 6.
  EXPECT_EQ(FindFirstOf(Option, "=:"), Option + 2);
  EXPECT_EQ(FindFirstOf(Option, "="), Option + 6);
  // An empty set matches nothing, not even the terminator of the text.
  EXPECT_EQ(FindFirstOf(Option, ""), nullptr);
  EXPECT_EQ(FindFirstOf(Option, "xyz"), nullptr);
  const CHAR8* Empty = "";
  EXPECT_EQ(FindFirstOf(Empty, ":"), nullptr);
}

struct TRIM_CASE {
  const char* Text;
  const char* Expected;
};

TEST(TrimBlanks, BlanksAtBothEnds) {
  const TRIM_CASE Cases[] = {
      {"  Vol 1  ", "Vol 1"},
      {"   ", ""},
      {"", ""},
      {"Vol", "Vol"},
      {" a", "a"},
      {"a ", "a"},
      {"\tx \t ", "\tx \t"},  // tabs stay
  };
  for (const TRIM_CASE& Case : Cases) {
    SCOPED_TRACE(std::string("\"") + Case.Text + "\"");
    // The helper edits its text in place, so the literal is copied to writable memory; the + 1
    // takes the terminator along.
    std::vector<CHAR8> Buffer(Case.Text, Case.Text + std::strlen(Case.Text) + 1);
    TrimBlanks(Buffer.data());
    // The result is read from the start of the buffer, so leading blanks must be closed up by
    // moving the text, not by skipping over them.
    EXPECT_STREQ(Buffer.data(), Case.Expected);
  }
}

TEST(IsDecimalText, DigitsOnly) {
  EXPECT_EQ(IsDecimalText(nullptr), 0);
  // Empty text passes while null does not, so a caller that needs at least one digit has to test
  // for emptiness itself.
  EXPECT_EQ(IsDecimalText(""), 1);
  EXPECT_EQ(IsDecimalText("0123456789"), 1);
  EXPECT_EQ(IsDecimalText("12a"), 0);
  EXPECT_EQ(IsDecimalText("-1"), 0);
  EXPECT_EQ(IsDecimalText(" 1"), 0);
  EXPECT_EQ(IsDecimalText("1/"), 0);  // the characters around the digits
  EXPECT_EQ(IsDecimalText("1:"), 0);
}

TEST(TextLength, SixteenBitLengths) {
  EXPECT_EQ(TextLength(""), 0);
  EXPECT_EQ(TextLength("abc"), 3);
  EXPECT_EQ(TextLength(std::string(65535, 'a').c_str()), 65535);
  // 65537 - 65536 leaves 1 in a 16-bit length.
  EXPECT_EQ(TextLength(std::string(65537, 'a').c_str()), 1);  // wraps
}

TEST(FillBytes, FillsOnlyTheCount) {
  UINT8 Buffer[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // Bytes 1 to 5 are filled; byte 0 and bytes 6 and 7 keep their values and would show a write
  // outside the range.
  EXPECT_EQ(FillBytes(Buffer + 1, 0xFF, 5), Buffer + 1);
  const UINT8 Expected[8] = {1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 7, 8};
  EXPECT_EQ(std::memcmp(Buffer, Expected, sizeof(Buffer)), 0);
  // With a count of 0 the first byte must still be the 1 it started as.
  FillBytes(Buffer, 0, 0);
  EXPECT_EQ(Buffer[0], 1);
}

}  // namespace
