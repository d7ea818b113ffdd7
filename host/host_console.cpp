// The console output of the host firmware: a text-output protocol that keeps
// every character the image writes (its low byte; the tool writes only 0x00
// to 0xFF), with the attribute changes marked or as a log of the calls when
// asked, its attribute, and a current text mode of the scenario's size.
#include <cstdio>

#include "host_internal.h"

namespace {

constexpr INT32 kDefaultAttribute = 0x07;

// Both write into the one output and share the one mode.
EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL gConOut;
EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL gRedirectedConOut;
SIMPLE_TEXT_OUTPUT_MODE gMode;
UINTN gColumns = 80;
UINTN gRows = 25;
std::string gOutput;
HOST_CONSOLE_RECORD gRecord = HOST_CONSOLE_TEXT;
// The attribute the last text was written in; markers show where it changes.
INT32 gMarkedAttribute = kDefaultAttribute;

void MarkAttribute() {
  if (gRecord == HOST_CONSOLE_MARKED && gMode.Attribute != gMarkedAttribute) {
    gOutput += HostAttributeMarker(static_cast<UINTN>(gMode.Attribute));
    gMarkedAttribute = gMode.Attribute;
  }
}

EFI_STATUS EFIAPI ConReset(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, BOOLEAN ExtendedVerification) {
  gMode.Attribute = kDefaultAttribute;
  gMode.CursorColumn = 0;
  gMode.CursorRow = 0;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ConOutputString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, const CHAR16* String) {
  if (HostServiceFails(SIM_FAULT_OUTPUT_STRING)) {
    return EFI_DEVICE_ERROR;  // nothing of the text reaches the screen
  }
  if (String == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (String[0] != 0) {
    MarkAttribute();
  }
  if (gRecord == HOST_CONSOLE_CALLS) {
    gOutput += '[';
  }
  for (const CHAR16* Character = String; *Character != 0; Character++) {
    gOutput += static_cast<char>(*Character & 0xFF);
  }
  if (gRecord == HOST_CONSOLE_CALLS) {
    gOutput += ']';
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ConTestString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, const CHAR16* String) {
  return String == nullptr ? EFI_INVALID_PARAMETER : EFI_SUCCESS;
}

EFI_STATUS EFIAPI ConQueryMode(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, UINTN ModeNumber, UINTN* Columns,
                               UINTN* Rows) {
  if (HostServiceFails(SIM_FAULT_QUERY_MODE)) {
    return EFI_DEVICE_ERROR;
  }
  const UINTN Current = static_cast<UINTN>(gMode.Mode);
  if (ModeNumber != Current && ModeNumber != 0) {
    return EFI_UNSUPPORTED;
  }
  if (Columns == nullptr || Rows == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *Columns = ModeNumber == Current ? gColumns : 80;
  *Rows = ModeNumber == Current ? gRows : 25;
  return EFI_SUCCESS;
}

// The current mode stays: setting it again changes nothing.
EFI_STATUS EFIAPI ConSetMode(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, UINTN ModeNumber) {
  return ModeNumber == static_cast<UINTN>(gMode.Mode) ? EFI_SUCCESS : EFI_UNSUPPORTED;
}

// Firmware consoles take foreground 0-15 and background 0-7 only; anything
// above 0x7F is refused and leaves the attribute as it was.
EFI_STATUS EFIAPI ConSetAttribute(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, UINTN Attribute) {
  if (gRecord == HOST_CONSOLE_CALLS) {
    char Call[24];
    std::snprintf(Call, sizeof(Call), "@%02llX", static_cast<unsigned long long>(Attribute));
    gOutput += Call;
  }
  if ((Attribute | 0x7F) != 0x7F) {
    return EFI_UNSUPPORTED;
  }
  gMode.Attribute = static_cast<INT32>(Attribute);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ConClearScreen(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This) {
  gMode.CursorColumn = 0;
  gMode.CursorRow = 0;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ConSetCursorPosition(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, UINTN Column, UINTN Row) {
  if (Column >= gColumns || Row >= gRows) {
    return EFI_UNSUPPORTED;
  }
  gMode.CursorColumn = static_cast<INT32>(Column);
  gMode.CursorRow = static_cast<INT32>(Row);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ConEnableCursor(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, BOOLEAN Visible) {
  gMode.CursorVisible = Visible;
  return EFI_SUCCESS;
}

}  // namespace

std::string HostAttributeMarker(UINTN Attribute) {
  char Text[16];
  std::snprintf(Text, sizeof(Text), "{%02llX}", static_cast<unsigned long long>(Attribute));
  return Text;
}

void HostConsoleReset(UINT16 Columns, UINT16 Rows, UINT8 Mode, HOST_CONSOLE_RECORD Record) {
  gMode = SIMPLE_TEXT_OUTPUT_MODE{/*MaxMode*/ Mode + 1, Mode, kDefaultAttribute, 0, 0, /*CursorVisible*/ 1};
  gConOut = EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL{ConReset,        ConOutputString,      ConTestString, ConQueryMode,
                                            ConSetMode,      ConSetAttribute,      ConClearScreen,
                                            ConSetCursorPosition, ConEnableCursor, &gMode};
  gRedirectedConOut = gConOut;
  gColumns = Columns;
  gRows = Rows;
  gOutput.clear();
  gRecord = Record;
  gMarkedAttribute = kDefaultAttribute;
}

EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* HostConOut() {
  return &gConOut;
}

EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* HostRedirectedConOut() {
  return &gRedirectedConOut;
}

std::string HostConsoleTake() {
  std::string Taken;
  Taken.swap(gOutput);
  return Taken;
}

std::string HostConsoleFinish() {
  // A console left in another colour than the last text's shows as a final
  // marker, so the output tells how the console was left.
  MarkAttribute();
  return gOutput;
}

UINTN HostConsoleAttribute() {
  return static_cast<UINTN>(gMode.Attribute);
}
