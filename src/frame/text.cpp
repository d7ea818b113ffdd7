// Text, number and keyboard helpers: the tool carries its own, with no
// runtime library beneath them.
#include "text.h"

#include "console.h"

#define KEY_CODE(Scan, Char) ((static_cast<UINT32>(Scan) << 16) | static_cast<UINT32>(Char))

VOID* FillBytes(VOID* Destination, UINT8 Value, UINT64 Count) {
  UINT8* Out = static_cast<UINT8*>(Destination);
  for (UINT64 I = 0; I < Count; I++) {
    Out[I] = Value;
  }
  return Destination;
}

// Lengths are 16-bit: a longer text wraps modulo 65536.
UINT16 TextLength(const CHAR8* Text) {
  UINT16 Length = 0;
  if (Text == nullptr) {
    return 0;
  }
  for (const CHAR8* Next = Text; *Next != '\0'; Next++) {
    Length++;
  }
  return Length;
}

static UINT8 FoldLetter(UINT8 Byte) {
  return (Byte >= 'A' && Byte <= 'Z') ? static_cast<UINT8>(Byte + ('a' - 'A')) : Byte;
}

// Both comparisons: equal when the count runs out first; otherwise the
// difference of the bytes (as they are, unfolded) where the texts part or end.
static INT32 CompareBytes(const CHAR8* A, const CHAR8* B, UINT64 MaxCount, BOOLEAN IgnoreCase) {
  while (*A != '\0' && *B != '\0') {
    if (MaxCount == 0) {
      return 0;
    }
    UINT8 Left = static_cast<UINT8>(*A);
    UINT8 Right = static_cast<UINT8>(*B);
    if (IgnoreCase) {
      Left = FoldLetter(Left);
      Right = FoldLetter(Right);
    }
    if (Left != Right) {
      break;
    }
    A++;
    B++;
    MaxCount--;
  }
  if (MaxCount == 0) {
    return 0;
  }
  return static_cast<INT32>(static_cast<UINT8>(*A)) - static_cast<INT32>(static_cast<UINT8>(*B));
}

INT32 CompareText(const CHAR8* A, const CHAR8* B, UINT64 MaxCount) {
  return CompareBytes(A, B, MaxCount, /*IgnoreCase*/ 0);
}

// Only ASCII letters are folded; callers look only at zero against non-zero.
UINT16 CompareTextNoCase(const CHAR8* A, const CHAR8* B, UINT16 MaxCount) {
  return static_cast<UINT16>(CompareBytes(A, B, MaxCount, /*IgnoreCase*/ 1));
}

const CHAR8* FindFirstOf(const CHAR8* Text, const CHAR8* Set) {
  if (Text == nullptr || Set == nullptr) {
    return nullptr;
  }
  for (const CHAR8* Next = Text; *Next != '\0'; Next++) {
    for (const CHAR8* Member = Set; *Member != '\0'; Member++) {
      if (*Member == *Next) {
        return Next;
      }
    }
  }
  return nullptr;
}

CHAR8* FindFirstOf(CHAR8* Text, const CHAR8* Set) {
  return const_cast<CHAR8*>(FindFirstOf(static_cast<const CHAR8*>(Text), Set));
}

// Only blanks (0x20) are removed; tabs and inner blanks stay.
VOID TrimBlanks(CHAR8* Text) {
  if (Text == nullptr) {
    return;
  }
  UINTN End = 0;
  for (UINTN I = 0; Text[I] != '\0'; I++) {
    if (Text[I] != ' ') {
      End = I + 1;
    }
  }
  Text[End] = '\0';

  UINTN Start = 0;
  while (Text[Start] == ' ') {
    Start++;
  }
  if (Start == 0) {
    return;
  }
  UINTN I = 0;
  do {
    Text[I] = Text[Start + I];
  } while (Text[I++] != '\0');
}

BOOLEAN IsDecimalText(const CHAR8* Text) {
  if (Text == nullptr) {
    return 0;
  }
  for (const CHAR8* Next = Text; *Next != '\0'; Next++) {
    if (*Next < '0' || *Next > '9') {
      return 0;
    }
  }
  return 1;
}

// The value of a digit in bases up to 36, or 36 for a character that is none.
static UINT32 DigitValue(CHAR8 Character) {
  if (Character >= '0' && Character <= '9') {
    return static_cast<UINT32>(Character - '0');
  }
  if (Character >= 'A' && Character <= 'Z') {
    return static_cast<UINT32>(Character - 'A') + 10;
  }
  if (Character >= 'a' && Character <= 'z') {
    return static_cast<UINT32>(Character - 'a') + 10;
  }
  return 36;
}

// Never fails: reading stops at the first character that is no digit of the
// base, and the caller judges the text by the end position. A leading zero
// never selects octal; overflow wraps in 64 bits.
UINT64 TextToNumber(const CHAR8* Text, const CHAR8** End, UINT16 Base) {
  if (Text == nullptr) {
    return 0;
  }
  const CHAR8* Next = Text;
  while (*Next == ' ' || *Next == '\t') {
    Next++;
  }
  BOOLEAN Negative = 0;
  if (*Next == '-') {
    Negative = 1;
    Next++;
  }
  if (*Next == '+') {
    Next++;
  }

  UINT32 Radix = Base;
  if (Base == 16 || Base == 0) {
    if (Base == 0) {
      Radix = 10;
    }
    if (*Next == '0') {
      Next++;
      if (*Next == 'x' || *Next == 'X') {
        Next++;
        Radix = 16;
      }
    }
  }

  UINT64 Value = 0;
  for (UINT32 Digit = DigitValue(*Next); Digit < Radix; Digit = DigitValue(*Next)) {
    Value = Value * Radix + Digit;
    Next++;
  }
  if (Negative) {
    Value = 0 - Value;
  }
  if (End != nullptr) {
    *End = Next;
  }
  return Value;
}

// What one wait and read of the keyboard brought.
#define KEY_READ_DONE 0      // a key
#define KEY_READ_FAILED 1    // the wait or the read failed, or brought no key
#define KEY_READ_NO_INPUT 2  // there is no keyboard to read

// A question gives up after this many failed reads in a row: a single
// failure passes (a key event without a key is not unusual), but a keyboard
// that fails every time will never answer.
#define FAILED_READS_BEFORE_GIVING_UP 16

static UINT8 ReadOneKey(UINT32* Code) {
  *Code = 0;
  if (gST == nullptr || gST->ConIn == nullptr || gBS == nullptr) {
    return KEY_READ_NO_INPUT;
  }
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL* Input = gST->ConIn;
  UINTN Index = 0;
  EFI_EVENT Event = Input->WaitForKey;
  if (EFI_ERROR(gBS->WaitForEvent(1, &Event, &Index))) {
    return KEY_READ_FAILED;
  }
  EFI_INPUT_KEY Key = {0, 0};
  if (EFI_ERROR(Input->ReadKeyStroke(Input, &Key))) {
    return KEY_READ_FAILED;
  }
  *Code = KEY_CODE(Key.ScanCode, Key.UnicodeChar);
  return KEY_READ_DONE;
}

UINT32 WaitKeyStroke() {
  UINT32 Code;
  (void)ReadOneKey(&Code);  // 0 when no key came
  return Code;
}

// Waits for y, n or Esc; every other key, and a failed read, is ignored and
// nothing is echoed. The answer ends the question's line. A question that
// cannot be answered (no keyboard, or one whose every read fails) is
// answered no, with a message, rather than waited on for ever.
BOOLEAN ConfirmYesNo() {
  UINT32 FailedReads = 0;
  for (;;) {
    UINT32 Key;
    UINT8 Read = ReadOneKey(&Key);
    FailedReads = Read == KEY_READ_FAILED ? FailedReads + 1 : 0;
    if (Read == KEY_READ_NO_INPUT || FailedReads >= FAILED_READS_BEFORE_GIVING_UP) {
      ConsolePrint("\nERROR: No key can be read: the answer is taken as no\n");
      return 0;
    }
    if (Key == 'Y' || Key == 'y') {
      ConsolePrint("\n");
      return 1;
    }
    if (Key == 'N' || Key == 'n' || Key == KEY_ESCAPE) {
      ConsolePrint("\n");
      return 0;
    }
  }
}

// The prompt is blanked out again, leaving the cursor at the start of its
// line for whatever the report prints next. Output the shell sends to a
// file gets neither the prompt nor a wait: the text is that of a run
// without pauses.
VOID PauseForKey() {
  if (ConsoleIsRedirected()) {
    return;
  }
  ConsolePrint("--Press a key to continue--\r");
  (void)WaitKeyStroke();  // any key goes on, and so does a failed read
  ConsolePrint("                           \r");
}
