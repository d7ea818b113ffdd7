// Text, number and keyboard helpers over 8-bit NUL-terminated texts.
#pragma once

#include "platform/efi.h"

VOID* FillBytes(VOID* Destination, UINT8 Value, UINT64 Count);
UINT16 TextLength(const CHAR8* Text);
INT32 CompareText(const CHAR8* A, const CHAR8* B, UINT64 MaxCount);
UINT16 CompareTextNoCase(const CHAR8* A, const CHAR8* B, UINT16 MaxCount);
CHAR8* FindFirstOf(CHAR8* Text, const CHAR8* Set);
const CHAR8* FindFirstOf(const CHAR8* Text, const CHAR8* Set);
VOID TrimBlanks(CHAR8* Text);
BOOLEAN IsDecimalText(const CHAR8* Text);
UINT64 TextToNumber(const CHAR8* Text, const CHAR8** End, UINT16 Base);

// Key code: scan code in the high 16 bits, character in the low 16 bits.
#define KEY_ESCAPE 0x170000u

UINT32 WaitKeyStroke();
BOOLEAN ConfirmYesNo();
VOID PauseForKey();

// The full-length count that callers use for a whole-text comparison.
#define TEXT_COMPARE_ALL 65535
