// Console output: formatted text written to the UEFI text console in runs,
// each in the colour set by the markup bytes before it.
#include "console.h"

#define CONSOLE_BUFFER_SIZE 256
#define CONSOLE_DEFAULT_ATTRIBUTE 0x07

constinit UINT8 gTextAttribute = CONSOLE_DEFAULT_ATTRIBUTE;
constinit EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* gCachedConOut = nullptr;

void ResetConsoleState() {
  gTextAttribute = CONSOLE_DEFAULT_ATTRIBUTE;
  gCachedConOut = nullptr;
}

void ConsolePrintV(const CHAR8* Format, const UINT64* Slots, UINT16 Count) {
  CHAR8 Buffer[CONSOLE_BUFFER_SIZE];
  FormatTextV(Buffer, sizeof(Buffer), Format, FORMAT_ARGS{Slots, Count});
  WriteMarkedText(Buffer);
}

// The system table's console, else the one found before; only when neither
// exists is the first text output protocol in the system asked for.
static EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* FindConsole() {
  if (gST != nullptr && gST->ConOut != nullptr) {
    gCachedConOut = gST->ConOut;
    return gCachedConOut;
  }
  if (gCachedConOut == nullptr && gBS != nullptr) {
    VOID* Found = nullptr;
    // Not examined: a failed search leaves Found null and the text is dropped.
    (void)gBS->LocateProtocol(&gEfiSimpleTextOutProtocolGuid, nullptr, &Found);
    gCachedConOut = static_cast<EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL*>(Found);
  }
  return gCachedConOut;
}

void WriteConsoleRun(const CHAR8* Text, UINTN Length) {
  if (Length >= CONSOLE_BUFFER_SIZE) {
    return;
  }
  CHAR16 Run[CONSOLE_BUFFER_SIZE];
  UINTN Count = 0;
  while (Count < Length && Text != nullptr && Text[Count] != '\0') {
    // Byte for byte: the 8-bit value becomes the UCS-2 character.
    Run[Count] = static_cast<CHAR16>(static_cast<UINT8>(Text[Count]));
    Count++;
  }
  Run[Count] = u'\0';

  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* Console = FindConsole();
  if (Console == nullptr) {
    return;
  }
  // The statuses are ignored: there is nowhere else to report them. The
  // console goes back to light grey after every run, so the tool never
  // leaves its colour behind; gTextAttribute keeps it for the next run.
  (void)Console->SetAttribute(Console, gTextAttribute);
  (void)Console->OutputString(Console, Run);
  (void)Console->SetAttribute(Console, CONSOLE_DEFAULT_ATTRIBUTE);
}

// An attribute byte 0xE0 to 0xEF changes only the foreground colour; any
// other byte is the whole new attribute.
static UINT8 AttributeAfterMarkup(UINT8 AttributeByte) {
  if ((AttributeByte & 0xF0) == 0xE0) {
    return static_cast<UINT8>((gTextAttribute & 0xF0) | (AttributeByte & 0x0F));
  }
  return AttributeByte;
}

// A text with k markups is written as k + 1 runs, empty ones too. A markup
// byte at the very end of a text has no attribute byte: it is dropped, the
// attribute stays as it was and the output ends at the terminator.
void WriteMarkedText(const CHAR8* Text) {
  if (Text == nullptr) {
    return;
  }
  const CHAR8* Start = Text;
  UINTN Length = 0;
  while (Start[Length] != '\0') {
    if (static_cast<UINT8>(Start[Length]) != ATTRIBUTE_ESCAPE) {
      Length++;
      continue;
    }
    const UINT8 AttributeByte = static_cast<UINT8>(Start[Length + 1]);
    WriteConsoleRun(Start, Length);
    if (AttributeByte == 0) {
      return;
    }
    gTextAttribute = AttributeAfterMarkup(AttributeByte);
    Start += Length + 2;
    Length = 0;
  }
  WriteConsoleRun(Start, Length);
}

BOOLEAN ConsoleHasNoSize() {
  UINTN Columns = 0;
  UINTN Rows = 0;
  if (gST != nullptr && gST->ConOut != nullptr && gST->ConOut->Mode != nullptr) {
    EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* Console = gST->ConOut;
    // A failed query leaves the presets: such a console counts as sizeless.
    (void)Console->QueryMode(Console, static_cast<UINTN>(Console->Mode->Mode), &Columns, &Rows);
  }
  return (Columns == 0 && Rows == 0) ? 1 : 0;
}

// The shell redirects the output of a command (">", ">>", ">a", ">v") by
// putting a text output of its own over the file or variable on a handle
// made for that command alone, and naming that handle and protocol as the
// system table's console. Such a handle carries the text output protocol
// and nothing else, while the console of a screen shares its handle with
// other protocols (the shell's own image, where the shell keeps its screen;
// a console device). The redirected console still answers QueryMode with
// the screen's size, so the size tells nothing. A handle that cannot be
// asked counts as a screen, which keeps the pauses as they were.
BOOLEAN ConsoleIsRedirected() {
  if (gST == nullptr || gST->ConOut == nullptr || gST->ConsoleOutHandle == nullptr || gBS == nullptr) {
    return 0;
  }
  EFI_GUID** Protocols = nullptr;
  UINTN Count = 0;
  if (EFI_ERROR(gBS->ProtocolsPerHandle(gST->ConsoleOutHandle, &Protocols, &Count)) || Protocols == nullptr) {
    return 0;
  }
  const BOOLEAN TextOutputAlone = (Count == 1 && EfiGuidEqual(Protocols[0], &gEfiSimpleTextOutProtocolGuid)) ? 1 : 0;
  // The list is pool memory the caller owns; the status of freeing it
  // changes nothing here.
  (void)gBS->FreePool(Protocols);
  return TextOutputAlone;
}
