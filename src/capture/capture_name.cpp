// The name of a capture written without a file name (or into a folder
// named alone): the machine's serial number when it tells the machine
// apart, so captures of many machines can share one stick; else the one
// default name. Also the name as the console lines show it.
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

// The names DOS and Windows read as a device whatever follows their first
// dot, in any letter case: a capture of that name, copied to such a
// computer, could not be opened there.
static constexpr const CHAR8* kDeviceNames[] = {"CON", "PRN", "AUX", "NUL"};
static constexpr const CHAR8* kNumberedDeviceNames[] = {"COM", "LPT"};  // 1 to 9 after them

static BOOLEAN IsDeviceName(const CHAR8* Name, UINTN Length) {
  UINTN Stem = 0;
  while (Stem < Length && Name[Stem] != '.') {
    Stem++;
  }
  for (const CHAR8* Device : kDeviceNames) {
    if (Stem == 3 && CompareTextNoCase(Name, Device, 3) == 0) {
      return 1;
    }
  }
  for (const CHAR8* Device : kNumberedDeviceNames) {
    if (Stem == 4 && CompareTextNoCase(Name, Device, 3) == 0 && Name[3] >= '1' && Name[3] <= '9') {
      return 1;
    }
  }
  return 0;
}

// A serial that is a device's name keeps naming its machine with a '_'
// before it (_CON.scn).
const CHAR8* CaptureDefaultName(const CAPTURE_MACHINE* Machine, CHAR8* Buffer, UINTN Size) {
  UINTN Length = 0;
  const CHAR8* Serial = UsableSerial(Machine->Fields.Serial, &Length);
  UINTN Prefix = Serial != nullptr && IsDeviceName(Serial, Length) ? 1 : 0;
  if (Serial == nullptr || Prefix + Length + 5 > Size) {
    return kCaptureDefaultOutput;
  }
  Buffer[0] = '_';
  for (UINTN I = 0; I < Length; I++) {
    Buffer[Prefix + I] = FitsFileName(Serial[I]) ? Serial[I] : '_';
  }
  for (UINTN I = 0; I < 5; I++) {
    Buffer[Prefix + Length + I] = ".scn"[I];
  }
  return Buffer;
}

const CHAR8* CaptureNameInFolder(const CHAR8* Folder, const CHAR8* Name, CHAR8* Buffer, UINTN Size) {
  UINTN FolderLength = TextLength(Folder);
  UINTN Separator = FolderLength > 0 && Folder[FolderLength - 1] == ':' ? 1 : 0;
  UINTN NameLength = TextLength(Name);
  if (FolderLength + Separator + NameLength + 1 > Size) {
    return nullptr;
  }
  for (UINTN I = 0; I < FolderLength; I++) {
    Buffer[I] = Folder[I];
  }
  if (Separator != 0) {
    Buffer[FolderLength] = '\\';
  }
  for (UINTN I = 0; I <= NameLength; I++) {
    Buffer[FolderLength + Separator + I] = Name[I];
  }
  return Buffer;
}

const CHAR8* CaptureShownName(const CHAR8* Path, CHAR8* Buffer) {
  UINTN Length = TextLength(Path);
  if (Length <= CAPTURE_SHOWN_NAME_MAX) {
    return Path;
  }
  const UINTN Head = (CAPTURE_SHOWN_NAME_MAX - 3) / 2;
  const UINTN Tail = CAPTURE_SHOWN_NAME_MAX - 3 - Head;
  for (UINTN I = 0; I < Head; I++) {
    Buffer[I] = Path[I];
  }
  for (UINTN I = 0; I < 3; I++) {
    Buffer[Head + I] = '.';
  }
  for (UINTN I = 0; I <= Tail; I++) {
    Buffer[Head + 3 + I] = Path[Length - Tail + I];
  }
  return Buffer;
}
