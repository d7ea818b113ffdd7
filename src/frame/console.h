// Console output: the one output path of the tool, with the in-band colour
// markup, and the console-size query of the help screen.
#pragma once

#include "format.h"

// The markup byte: it and the attribute byte after it change gTextAttribute.
#define ATTRIBUTE_ESCAPE 0xF0

extern UINT8 gTextAttribute;
extern EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* gCachedConOut;

// Formats Count slots into a 256-byte buffer and writes the result. The
// slots come apart rather than as FORMAT_ARGS: a record of two members is
// passed through memory, which every one of the many call sites would build.
void ConsolePrintV(const CHAR8* Format, const UINT64* Slots, UINT16 Count);

template <typename... A>
void ConsolePrint(const CHAR8* Format, A... Args) {
  if constexpr (sizeof...(A) == 0) {
    ConsolePrintV(Format, nullptr, 0);
  } else {
    const UINT64 Slots[] = {ToFormatSlot(Args)...};
    ConsolePrintV(Format, Slots, sizeof...(A));
  }
}

void WriteMarkedText(const CHAR8* Text);
void WriteConsoleRun(const CHAR8* Text, UINTN Length);

// True when the console's current mode reports 0 columns and 0 rows.
BOOLEAN ConsoleHasNoSize();

// True when the shell sends the console output to a file or a variable
// rather than to a screen: nobody reads a prompt there, so nothing pauses.
BOOLEAN ConsoleIsRedirected();

// Puts the console state back to that of a freshly loaded image.
void ResetConsoleState();
