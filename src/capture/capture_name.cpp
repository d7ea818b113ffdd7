// The name of a capture written without a file name: the machine's serial
// number when it tells the machine apart, so captures of many machines can
// share one stick; else the one default name.
#include "frame/text.h"
#include "capture.h"

// Serial numbers that boards ship with before anyone sets one: they name
// no machine. Compared without regard to letter case, blanks at the ends
// removed.
static constexpr const CHAR8* kPlaceholderSerials[] = {
    "To Be Filled By O.E.M.", "To Be Filled By OEM", "Default string", "System Serial Number",
    "Not Specified",          "Not Applicable",      "Not Available",  "None",
    "N/A",                    "Unknown",             "0123456789",     "123456789",
};

static BOOLEAN IsBlank(CHAR8 Char) { return Char == ' ' || Char == '\t'; }

static BOOLEAN IsLetterOrDigit(CHAR8 Char) {
  return (Char >= '0' && Char <= '9') || (Char >= 'a' && Char <= 'z') || (Char >= 'A' && Char <= 'Z');
}

// False for a character a FAT long name cannot hold, one outside printable
// ASCII (the firmware's file system may take it in another code page), and
// the blank and the characters the UEFI Shell reads in a command line (a
// comment, a variable, an escape), so the name can be typed as it stands.
static BOOLEAN FitsFileName(CHAR8 Char) {
  UINT8 Byte = static_cast<UINT8>(Char);
  const CHAR8 One[2] = {Char, '\0'};
  return Byte > 0x20 && Byte < 0x7F && FindFirstOf("\"*/:<>?\\|#%^", One) == nullptr;
}

// The serial without blanks at its ends, or null when it names no machine:
// empty, a placeholder, one character repeated, or without a letter or digit.
static const CHAR8* UsableSerial(const CHAR8* Serial, UINTN* Length) {
  while (IsBlank(*Serial)) {
    Serial++;
  }
  UINTN Size = TextLength(Serial);
  while (Size > 0 && IsBlank(Serial[Size - 1])) {
    Size--;
  }
  BOOLEAN Repeated = 1;
  BOOLEAN Named = 0;
  for (UINTN I = 0; I < Size; I++) {
    Repeated = Repeated && Serial[I] == Serial[0];
    Named = Named || IsLetterOrDigit(Serial[I]);
  }
  if (Size == 0 || (Repeated && Size > 1) || !Named) {
    return nullptr;
  }
  for (const CHAR8* Placeholder : kPlaceholderSerials) {
    if (TextLength(Placeholder) == Size && CompareTextNoCase(Serial, Placeholder, static_cast<UINT16>(Size)) == 0) {
      return nullptr;
    }
  }
  *Length = Size;
  return Serial;
}

const CHAR8* CaptureDefaultName(const CAPTURE_MACHINE* Machine, CHAR8* Buffer, UINTN Size) {
  UINTN Length = 0;
  const CHAR8* Serial = UsableSerial(Machine->Fields.Serial, &Length);
  if (Serial == nullptr || Length + 5 > Size) {
    return kCaptureDefaultOutput;
  }
  for (UINTN I = 0; I < Length; I++) {
    Buffer[I] = FitsFileName(Serial[I]) ? Serial[I] : '_';
  }
  for (UINTN I = 0; I < 5; I++) {
    Buffer[Length + I] = ".scn"[I];
  }
  return Buffer;
}
