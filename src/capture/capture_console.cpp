// The capture written to the console (the name "-"), for a machine that
// has no medium to keep a file: a network-booted one, whose serial-console
// log (kept by its BMC) is what outlives a reset. The text goes out between
// a begin and an end line that name the machine and carry its byte count
// and CRC-32, so tools/captures-from-log can find it in a log, undo what
// the log did to its lines (CR LF, escapes, lines broken at the log's
// width) and prove it whole. Each frame is a comment of the scenario
// format, and the lines between them are the file's lines as they are.
#include "frame/console.h"
#include "frame/text.h"
#include "capture.h"

// A frame is well within one console run: its fixed words, two texts of
// at most 64 characters each in quotes, and two numbers.
#define CAPTURE_FRAME_SIZE 256
// The most of a line written in one console run (a run holds under 256).
#define CAPTURE_CONSOLE_RUN 200

BOOLEAN CaptureIsConsoleName(const CHAR8* Path) {
  return Path != nullptr && CompareText(Path, "-", TEXT_COMPARE_ALL) == 0;
}

// CRC-32 as IEEE 802.3 and zlib define it (reflected, polynomial
// 0xEDB88320, all ones in and out), bit by bit: a capture is read once.
UINT32 CaptureCrc32(const CHAR8* Text, UINTN Length) {
  UINT32 Crc = 0xFFFFFFFFu;
  for (UINTN I = 0; I < Length; I++) {
    Crc ^= static_cast<UINT8>(Text[I]);
    for (UINT8 Bit = 0; Bit < 8; Bit++) {
      Crc = (Crc >> 1) ^ (0xEDB88320u & (0u - (Crc & 1u)));
    }
  }
  return ~Crc;
}

// A [machine] text as the frame names it: in double quotes, or the word
// none when the machine did not give it, as the section writes it.
static VOID PutMachineText(SIM_OUT* Out, const CHAR8* Key, const CHAR8* Text) {
  SimPut(Out, Key);
  if (Text[0] == '\0') {
    SimPut(Out, "none");
    return;
  }
  SimPut(Out, "\"");
  SimPut(Out, Text);
  SimPut(Out, "\"");
}

static VOID WriteFrame(const CHAR8* Which, const CAPTURE_MACHINE* Machine, UINTN Length, UINT32 Crc) {
  CHAR8 Buffer[CAPTURE_FRAME_SIZE];
  SIM_OUT Out = {Buffer, sizeof(Buffer), 0, 0};
  SimPut(&Out, "### RaidCapture ");
  SimPut(&Out, Which);
  PutMachineText(&Out, ": serial ", Machine->Fields.Serial);
  PutMachineText(&Out, " product ", Machine->Fields.Product);
  SimPut(&Out, " bytes ");
  SimPutDecimal(&Out, Length);
  SimPut(&Out, " crc32 ");
  CHAR8 Digits[8];
  for (UINT8 I = 0; I < 8; I++) {
    Digits[I] = "0123456789abcdef"[(Crc >> (28 - 4 * I)) & 0xF];
  }
  SimPutBytes(&Out, Digits, sizeof(Digits));
  SimPut(&Out, "\r\n");
  WriteConsoleRun(Buffer, Out.Length);
}

// The text's lines, each ended with CR LF; the text is written as it
// stands, with no markup read in it (a driver text may hold any byte).
static VOID WriteLines(const CHAR8* Text, UINTN Length) {
  UINTN Start = 0;
  while (Start < Length) {
    UINTN End = Start;
    while (End < Length && Text[End] != '\n') {
      End++;
    }
    for (UINTN At = Start; At < End; At += CAPTURE_CONSOLE_RUN) {
      WriteConsoleRun(Text + At, End - At < CAPTURE_CONSOLE_RUN ? End - At : CAPTURE_CONSOLE_RUN);
    }
    WriteConsoleRun("\r\n", 2);
    Start = End + 1;
  }
}

VOID CaptureWriteConsole(const CAPTURE_MACHINE* Machine, const CHAR8* Text, UINTN Length) {
  UINT32 Crc = CaptureCrc32(Text, Length);
  UINTN Beyond = 0;
  for (UINTN I = 0; I < Length; I++) {
    Beyond += static_cast<UINT8>(Text[I]) > 0x7E ? 1 : 0;
  }
  WriteFrame("begin", Machine, Length, Crc);
  WriteLines(Text, Length);
  WriteFrame("end", Machine, Length, Crc);
  // A serial console carries printable ASCII only: it shows each other
  // character as '?', and the checksum then tells the capture is not whole.
  if (Beyond != 0) {
    ConsolePrint("WARNING: %d character%s of the capture lie beyond printable ASCII, which a serial\n", Beyond,
                 Beyond == 1 ? "" : "s");
    ConsolePrint("         console shows as '?': write it to a file if its log cannot keep them.\n");
  }
}
