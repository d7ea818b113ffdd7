// The formatter: every conversion, flag and limit, compared byte for byte.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frame/format.h"

namespace {

// One call of the formatter. Size is the whole buffer including the NUL, so at most Size - 1
// characters come out: size 4 leaves "123" of 123456. Slots are raw 64-bit argument slots, and
// their number tells the formatter how many it may read.
struct FORMAT_CASE {
  const char* Name;
  UINTN Size;
  const char* Format;
  std::vector<UINT64> Slots;
  std::string Expected;  // may hold a NUL
};

std::string Repeat(char Character, size_t Count) { return std::string(Count, Character); }

// All bits above the low three are set, 0xFFFFFFFFFFFFFFFB, so one slot shows how each conversion
// reads its low 32 bits: "%d" gives -5, "%u" gives 4294967291 and "%x" gives FFFFFFFB.
const UINT64 kMinusFive = static_cast<UINT64>(-5LL);

// Several rows hold rules that differ from the C library's printf, so they must not be "corrected"
// to match it. Zero padding goes before the sign ("000-5"), "%x" prints upper case, "%4X" pads
// with zeros where "%4x" pads with blanks, and a width above the precision pads with blanks alone:
// "%5.3d" of 7 is four blanks and a 7. A status without a name prints its low 32 bits in hex,
// without the error bit: 0x8000000000000019 becomes "19".
std::vector<FORMAT_CASE> FormatCases() {
  // The last rows work at the limit. A line feed needs two places before the NUL: with size 5,
  // "ab" leaves two and CR LF fits; with size 4 it leaves one, so neither character is written and
  // the output ends at "ab".
  return {
      {"plain text", 256, "abc", {}, "abc"},
      {"line feed becomes CR LF", 256, "a\nb\n", {}, "a\r\nb\r\n"},
      {"carriage return stays alone", 256, "a\rb", {}, "a\rb"},
      {"percent sign", 256, "100%%", {}, "100%"},
      {"decimal", 256, "%d", {42}, "42"},
      {"decimal zero", 256, "%d", {0}, "0"},
      {"width", 256, "%5d", {42}, "   42"},
      {"width, left", 256, "%-5d", {42}, "42   "},
      {"width, zero", 256, "%05d", {42}, "00042"},
      {"two-digit width after zero", 256, "%010d", {42}, "0000000042"},
      {"precision pads with zeros", 256, "%.3d", {5}, "005"},
      {"precision with left", 256, "%-.3d", {5}, "005"},
      {"precision above width", 256, "%3.5d", {7}, "00007"},
      {"width above precision pads blanks", 256, "%5.3d", {7}, "    7"},
      {"precision equal to width pads blanks", 256, "%3.3d", {7}, "  7"},
      {"width above precision, left", 256, "%-5.3d", {7}, "7    "},
      {"left wins over zero", 256, "%-05d", {42}, "42   "},
      {"negative", 256, "%d", {kMinusFive}, "-5"},
      {"zeros before the sign", 256, "%05d", {kMinusFive}, "000-5"},
      {"most negative", 256, "%d", {0x80000000ULL}, "-2147483648"},
      {"decimal takes the low 32 bits", 256, "%d", {0x1000000002AULL}, "42"},
      {"unsigned", 256, "%u", {0xFFFFFFFFULL}, "4294967295"},
      {"unsigned never negative", 256, "%u", {kMinusFive}, "4294967291"},
      {"hex is upper case", 256, "%x", {255}, "FF"},
      {"upper hex", 256, "%X", {255}, "FF"},
      {"upper hex pads with zeros", 256, "%4X", {255}, "00FF"},
      {"lower hex pads with blanks", 256, "%4x", {255}, "  FF"},
      {"upper hex, left", 256, "%-4X", {255}, "FF  "},
      {"long hex prints the low 32 bits", 256, "%lx", {0x123456789ABCDEF0ULL}, "9ABCDEF0"},
      {"64-bit value in two halves", 256, "0x%08lx%08lx", {0x1, 0x23456789}, "0x0000000123456789"},
      {"hex of a negative value", 256, "%x", {kMinusFive}, "FFFFFFFB"},
      {"character", 256, "%c", {'A'}, "A"},
      {"character takes the low byte", 256, "%c", {0x141}, "A"},
      {"character of 0 writes a NUL", 256, "a%cb", {0}, std::string("a\0b", 3)},
      {"character line feed not expanded", 256, "%c", {'\n'}, "\n"},
      {"null string", 256, "<%s>", {}, "<<null string>>"},
      {"level Raid0", 256, "%R", {1}, "Raid0"},
      {"level Raid1", 256, "%R", {2}, "Raid1"},
      {"level Raid5", 256, "%R", {4}, "Raid5"},
      {"level Raid10", 256, "%R", {8}, "Raid10"},
      {"level QMV", 256, "%R", {16}, "RaidQMV"},
      {"level SDR0", 256, "%R", {32}, "RaidSDR0"},
      {"level of two bits", 256, "%R", {3}, "RaidInvalidLevel"},
      {"level of 0", 256, "%R", {0}, "RaidInvalidLevel"},
      {"level takes the low 16 bits", 256, "%R", {0x10008}, "Raid10"},
      {"level ignores width", 256, "%-10R|", {1}, "Raid0|"},
      {"status success", 256, "%r", {0}, "EFI_SUCCESS"},
      {"status warning", 256, "%r", {2}, "EFI_WARN_DELETE_FAILURE"},
      {"status last warning", 256, "%r", {4}, "EFI_WARN_BUFFER_TOO_SMALL"},
      {"status unknown warning", 256, "%r", {5}, "5"},
      {"status first error", 256, "%r", {0x8000000000000001ULL}, "EFI_LOAD_ERROR"},
      {"status invalid parameter", 256, "%r", {0x8000000000000002ULL}, "EFI_INVALID_PARAMETER"},
      {"status out of resources", 256, "%r", {0x8000000000000009ULL}, "EFI_OUT_OF_RESOURCES"},
      {"status not found", 256, "%r", {0x800000000000000EULL}, "EFI_NOT_FOUND"},
      {"status last error", 256, "%r", {0x8000000000000018ULL}, "EFI_PROTOCOL_ERROR"},
      {"status past the table", 256, "%r", {0x8000000000000019ULL}, "19"},
      {"status error bit alone", 256, "%r", {0x8000000000000000ULL}, "0"},
      {"status with high bits is no warning", 256, "%r", {0x100000002ULL}, "2"},
      {"status ignores width", 256, "%30r|", {0}, "EFI_SUCCESS|"},
      {"unknown conversion ends the output", 256, "ab%pcd", {1}, "ab"},
      {"percent at the end", 256, "abc%", {}, "abc"},
      {"flags at the end", 256, "abc%-0.", {}, "abc"},
      {"missing slots read 0", 256, "%d %x %s %r %R", {}, "0 0 <null string> EFI_SUCCESS RaidInvalidLevel"},
      {"percent takes no slot", 256, "%%%d", {7}, "%7"},
      {"empty format", 256, "", {}, ""},
      {"number cut at the limit", 4, "%d", {123456}, "123"},
      {"padding cut at the limit", 4, "%6d", {1}, "   "},
      {"level cut at the limit", 4, "%R", {8}, "Rai"},
      {"status cut at the limit", 6, "%r", {0}, "EFI_S"},
      {"string padding cut at the limit", 6, "%10s", {}, "<null"},
      {"line feed with two places", 5, "ab\ncd", {}, "ab\r\n"},
      {"line feed with one place ends the output", 4, "ab\ncd", {}, "ab"},
      {"size 1 writes only the NUL", 1, "abc", {}, ""},
  };
}

// Formats into a buffer with guard bytes behind it and hands back both the text and the returned
// count. The checks in here do not stop the test, so the caller still compares the text after one
// of them fails.
std::string FormatCase(UINTN Size, const char* Format, const std::vector<UINT64>& Slots, UINTN* Count) {
  // The formatter is told Size but the buffer has eight bytes more, all 'Z', so a small overrun
  // shows up as a changed byte instead of damaging other memory.
  std::vector<CHAR8> Buffer(Size + 8, 'Z');
  // Without slots the formatter gets a null pointer and a count of 0, so the rows with missing
  // slots pass only if the count is checked before the pointer is followed.
  const UINT64* Data = Slots.empty() ? nullptr : Slots.data();
  *Count = FormatTextV(Buffer.data(), Size, Format, FORMAT_ARGS{Data, static_cast<UINT16>(Slots.size())});
  // The NUL follows the last character written, and nothing past the size
  // is touched.
  EXPECT_LT(*Count, Size);
  EXPECT_EQ(Buffer[*Count], '\0');
  // Only bytes from Size on are compared; those between the NUL and Size may hold anything.
  for (UINTN I = Size; I < Buffer.size(); I++) {
    EXPECT_EQ(Buffer[I], 'Z') << "written past the size at " << I;
  }
  // The length comes from the count and not from the first NUL, which keeps all three characters
  // of "a\0b".
  return std::string(Buffer.data(), *Count);
}

TEST(FormatTextV, ConversionsWidthsAndLimits) {
  for (const FORMAT_CASE& Case : FormatCases()) {
    // Names the row in every failure below, including those raised inside FormatCase.
    SCOPED_TRACE(Case.Name);
    UINTN Count = 0;
    EXPECT_EQ(FormatCase(Case.Size, Case.Format, Case.Slots, &Count), Case.Expected);
    EXPECT_EQ(Count, Case.Expected.size());
  }
}

// Text is held by the row itself because its slot carries only an address, which must stay valid
// during the call.
struct STRING_CASE {
  const char* Name;
  UINTN Size;
  const char* Format;
  std::string Text;
  std::string Expected;
};

// Width and precision count characters of the text, not bytes written: "a\nb" counts as three, so
// "%5s" adds two blanks although CR LF makes it four bytes. Blanks go on the right with or without
// the left flag. In the last row "abc" leaves one place of four, the line feed is dropped, and the
// padding must not fill that place.
TEST(FormatTextV, Strings) {
  const std::string Long20 = "abcdefghijklmnopqrst";
  const std::vector<STRING_CASE> Cases = {
      {"text", 256, "[%s]", "abc", "[abc]"},
      {"empty text", 256, "[%s]", "", "[]"},
      {"precision cuts the text", 256, "%.16s", Long20, Long20.substr(0, 16)},
      {"width pads with blanks", 256, "%10s|", "abcd", "abcd      |"},
      {"left changes nothing", 256, "%-10s|", "abcd", "abcd      |"},
      {"zero changes nothing", 256, "%010s|", "abcd", "abcd      |"},
      {"text longer than the width", 256, "%2s|", "abcd", "abcd|"},
      {"line feed in the text", 256, "%s", "a\nb", "a\r\nb"},
      {"width counts text characters", 256, "%5s|", "a\nb", "a\r\nb  |"},
      {"precision counts text characters", 256, "%.2s|", "a\nb", "a\r\n|"},
      {"markup bytes pass through", 256, "%s", "\xF0\xE4x", "\xF0\xE4x"},
      {"300 characters keep 255", 256, "%s", Repeat('x', 300), Repeat('x', 255)},
      {"exactly 255 characters", 256, "%s", Repeat('y', 255), Repeat('y', 255)},
      {"line feed after 254 characters is dropped", 256, "%s", Repeat('x', 254) + "\nz", Repeat('x', 254)},
      {"line feed after 253 characters fits", 256, "%s", Repeat('x', 253) + "\nz", Repeat('x', 253) + "\r\n"},
      {"format line feed after 254 characters", 256, "%s\nz", Repeat('x', 254), Repeat('x', 254)},
      {"no blank after a dropped line feed", 5, "%10s", "abc\nd", "abc"},
  };
  for (const STRING_CASE& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    UINTN Count = 0;
    // Case is a reference, so this address points into the table's own string, which outlives the
    // call.
    const std::vector<UINT64> Slots = {static_cast<UINT64>(reinterpret_cast<UINTN>(Case.Text.c_str()))};
    EXPECT_EQ(FormatCase(Case.Size, Case.Format, Slots, &Count), Case.Expected);
    EXPECT_EQ(Count, Case.Expected.size());
  }
}

// Looks at the byte right after the NUL, which FormatCase leaves unchecked when it lies within the
// size.
TEST(FormatTextV, EmptyFormatWritesTheNul) {
  CHAR8 Buffer[4] = {'Z', 'Z', 'Z', 'Z'};
  EXPECT_EQ(FormatTextV(Buffer, sizeof(Buffer), "", FORMAT_ARGS{nullptr, 0}), 0u);
  EXPECT_EQ(Buffer[0], '\0');
  EXPECT_EQ(Buffer[1], 'Z');
}

// The typed front end: signed values keep their sign in "%d", pointers and
// 64-bit statuses fill their slot.
TEST(FormatText, TypedArguments) {
  CHAR8 Buffer[64];
  const CHAR8* Name = "Vol1";
  const INT8 Small = -3;
  // 200 has the top bit of its byte set; widened as a signed value it would print as 4294967240.
  const UINT8 Byte = 200;
  FormatText(Buffer, sizeof(Buffer), "%d %d %u %s %r %c", -42, Small, Byte, Name, EFI_NOT_FOUND, 'q');
  EXPECT_STREQ(Buffer, "-42 -3 200 Vol1 EFI_NOT_FOUND q");
  // The second conversion has no argument and reads as 0, while the null pointer does take a slot.
  FormatText(Buffer, sizeof(Buffer), "%s|%d", nullptr);
  EXPECT_STREQ(Buffer, "<null string>|0");
}

// Blocks are 512 bytes, as 2147483648 of them make 1.0TB. Round 0 cuts after the first decimal and
// 1 rounds it: 976773168 blocks are about 465.76 gigabytes, giving 465.7 or 465.8.
struct SIZE_CASE {
  UINT64 Blocks;
  UINT8 Round;
  const char* Expected;
};

TEST(FormatSizeText, GigabytesAndTerabytes) {
  const SIZE_CASE Cases[] = {
      {976773168ULL, 0, "465.7GB"},
      {976773168ULL, 1, "465.8GB"},
      {3221225472ULL, 0, "1.5TB"},
      {3221225472ULL, 1, "1.5TB"},
      {0, 0, "0.0GB"},
      {0, 1, "0.0GB"},
      {2047, 1, "0.0GB"},              // below a megabyte counts nothing
      {2145386496ULL, 0, "1023.0GB"},  // 1023 gigabytes
      {2147483648ULL, 0, "1.0TB"},     // 1024 gigabytes
      {214748364800000ULL, 0, "100000.0T"},  // cut to 9 characters
  };
  for (const SIZE_CASE& Case : Cases) {
    SCOPED_TRACE(Case.Expected);
    CHAR8 Buffer[16];
    // The fill makes any byte written beyond the text visible to the loop below.
    std::memset(Buffer, 'Z', sizeof(Buffer));
    FormatSizeText(Buffer, Case.Blocks, Case.Round);
    EXPECT_STREQ(Buffer, Case.Expected);
    // FormatSizeText is given no buffer size, so it must itself stay within ten bytes, nine
    // characters and the NUL; "100000.0TB" would need eleven and loses its B.
    for (size_t I = 10; I < sizeof(Buffer); I++) {
      EXPECT_EQ(Buffer[I], 'Z') << "written past 10 bytes";
    }
  }
}

}  // namespace
