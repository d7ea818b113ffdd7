// The frame test image's main routine: shows the arguments as the frame
// converted them and a few formatted, coloured lines, so that one run in
// firmware and one on the host can be compared byte for byte. Every line
// stays short of 80 columns and depends only on the command line.
#include "frame/console.h"
#include "frame/text.h"
#include "frame/shell_entry.h"

// Markups as a driver text or a typed name would carry them.
#define MARK_GREEN "\xF0\xE2"
#define MARK_YELLOW_ON_BLUE "\xF0\x1E"
#define MARK_RED "\xF0\xE4"
#define MARK_PLAIN "\xF0\x07"

// The shell passes the image's own name with its path (FS0:\FrameTest.efi),
// the host runner without one; only the file name is shown.
static const CHAR8* FileNameOf(const CHAR8* Path) {
  const CHAR8* Name = Path;
  for (const CHAR8* Next = Path; *Next != '\0'; Next++) {
    if (*Next == '\\' || *Next == '/' || *Next == ':') {
      Name = Next + 1;
    }
  }
  return Name;
}

static void ShowArguments(UINT32 Argc, CHAR8** Argv) {
  ConsolePrint("FrameTest: %u arguments\n", Argc);
  for (UINT32 I = 0; I < Argc; I++) {
    const CHAR8* Shown = (I == 0) ? FileNameOf(Argv[I]) : Argv[I];
    // An argument may hold markups; the bracket after it shows the colour
    // it left behind, and the plain markup ends every line in light grey.
    ConsolePrint("%2u: [%s]%s\n", I, Shown, MARK_PLAIN);
  }
}

static void ShowFormats() {
  ConsolePrint("Levels: %R %R %R %R %R %R %R\n", 1, 2, 4, 8, 16, 32, 3);
  ConsolePrint("Status: %r %r %r %r\n", EFI_SUCCESS, EFI_INVALID_PARAMETER, EFI_OUT_OF_RESOURCES,
               0x8000000000000019ULL);
  ConsolePrint("Widths: [%5d][%-5d][%05d][%.3d][%05d][%4X][%x]\n", 42, 42, 42, 5, -5, 255, 0xBEEF);
  ConsolePrint("Texts: [%10s][%.4s][%s][%c]\n", "abcd", "truncated", nullptr, 'z');

  CHAR8 Disk[10];
  CHAR8 Volume[10];
  CHAR8 Large[10];
  FormatSizeText(Disk, 976773168ULL, /*Round*/ 0);
  FormatSizeText(Volume, 976773168ULL, /*Round*/ 1);
  FormatSizeText(Large, 3221225472ULL, /*Round*/ 1);
  ConsolePrint("Sizes: %s %s %s\n", Disk, Volume, Large);
}

static void ShowColours() {
  ConsolePrint("Colours: %sgreen%s yellow on blue %sred on blue%s plain\n", MARK_GREEN, MARK_YELLOW_ON_BLUE,
               MARK_RED, MARK_PLAIN);
  // A markup in one call colours the next call too.
  ConsolePrint("%sCarried: ", MARK_GREEN);
  ConsolePrint("still green%s\n", MARK_PLAIN);
}

static INT32 FrameTestMain(UINT32 Argc, CHAR8** Argv) {
  ShowArguments(Argc, Argv);
  ShowFormats();
  ShowColours();
  const BOOLEAN Fail = (Argc > 1 && CompareText(Argv[1], "fail", TEXT_COMPARE_ALL) == 0) ? 1 : 0;
  ConsolePrint("Result: %d\n", Fail ? 1 : 0);
  return Fail ? 1 : 0;
}

extern "C" EFI_STATUS EFIAPI FrameTestEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable) {
  return ShellEntry(ImageHandle, SystemTable, FrameTestMain);
}
