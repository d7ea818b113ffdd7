// Text helpers of the simulator: lengths, comparisons, numbers and disk ids,
// and the bounded output that scenario errors and the state writer use.
#include "sim_model.h"

// Measures, compares and parses NUL-terminated text and builds bounded output. The parsers return
// 0 on bad text and write their result only on success. Output goes through a SIM_OUT, where the
// SimPut functions all end in SimPutBytes, which appends, keeps the buffer terminated and records
// an overflow.
UINTN SimTextLength(const CHAR8* Text, UINTN Limit) {
  UINTN Length = 0;
  while (Text != nullptr && Length < Limit && Text[Length] != '\0') {
    Length++;
  }
  return Length;
}

static CHAR8 SimLower(CHAR8 Char) {
  return (Char >= 'A' && Char <= 'Z') ? static_cast<CHAR8>(Char - 'A' + 'a') : Char;
}

// Stops at the end of A or at the first difference, so B is not read past its own NUL. "ab"
// against "abc" ends comparing NUL with "c" and gives 0. Only ASCII letters are folded.
BOOLEAN SimTextEqualsNoCase(const CHAR8* A, const CHAR8* B) {
  while (*A != '\0' && SimLower(*A) == SimLower(*B)) {
    A++;
    B++;
  }
  return SimLower(*A) == SimLower(*B);
}

BOOLEAN SimIsMemberName(const CHAR8* Name) {
  const CHAR8* Marker = SIM_HIDDEN_MEMBER_NAME;
  static_assert(sizeof(SIM_HIDDEN_MEMBER_NAME) <= sizeof(RAID_VOLUME_INFO::Name));
  // The count includes the ending NUL, so the whole name must match, not just its start. A shorter
  // name differs at its own NUL and ends the loop there.
  for (UINTN I = 0; I < sizeof(SIM_HIDDEN_MEMBER_NAME); I++) {
    if (Name[I] != Marker[I]) {
      return 0;
    }
  }
  return 1;
}

// The same test without regard to case, so it also accepts names that differ from the marker only
// in capitals.
BOOLEAN SimSharesMemberName(const CHAR8* Name) {
  const CHAR8* Marker = SIM_HIDDEN_MEMBER_NAME;
  for (UINTN I = 0; I < sizeof(SIM_HIDDEN_MEMBER_NAME); I++) {
    if (SimLower(Name[I]) != SimLower(Marker[I])) {
      return 0;
    }
  }
  return 1;
}

// Copies at most Size - 1 characters and always ends with a NUL.
VOID SimCopyText(CHAR8* Out, UINTN Size, const CHAR8* Text) {
  // Size must be at least 1, or the subtraction wraps.
  UINTN Length = SimTextLength(Text, Size - 1);
  for (UINTN I = 0; I < Length; I++) {
    Out[I] = Text[I];
  }
  for (UINTN I = Length; I < Size; I++) {
    Out[I] = '\0';
  }
}

// Decimal, or hexadecimal after "0x"; the whole text must be the number and
// it must fit 64 bits.
BOOLEAN SimParseNumber(const CHAR8* Text, UINT64* Value) {
  UINT64 Base = 10;
  if (Text[0] == '0' && (Text[1] == 'x' || Text[1] == 'X')) {
    Base = 16;
    Text += 2;
  }
  // Catches empty text and also a bare "0x" with no digits after it.
  if (*Text == '\0') {
    return 0;
  }
  UINT64 Result = 0;
  for (; *Text != '\0'; Text++) {
    UINT64 Digit;
    CHAR8 Char = SimLower(*Text);
    if (Char >= '0' && Char <= '9') {
      Digit = static_cast<UINT64>(Char - '0');
    } else if (Base == 16 && Char >= 'a' && Char <= 'f') {
      Digit = static_cast<UINT64>(Char - 'a' + 10);
    } else {
      return 0;
    }
    // Tests before multiplying, so Result never wraps. In decimal, 1844674407370955161 may still
    // take a 5, which gives the 64-bit maximum, but a 6 is refused.
    if (Result > (~0ull - Digit) / Base) {
      return 0;
    }
    Result = Result * Base + Digit;
  }
  *Value = Result;
  return 1;
}

// Disk ids are shown as MAJOR.MINOR: the major number in bits 16 to 23,
// the minor number in bits 0 to 7.
UINT32 SimMakeDeviceId(UINT8 Major, UINT8 Minor) {
  return (static_cast<UINT32>(Major) << 16) | Minor;
}

// "MAJOR.MINOR" or "MINOR" (major 0), each part at most 255.
BOOLEAN SimParseDiskId(const CHAR8* Text, UINT32* DeviceId) {
  CHAR8 Part[2][12];
  UINTN Parts = 0;
  UINTN Length = 0;
  if (Text == nullptr) {
    return 0;
  }
  for (;; Text++) {
    if (*Text == '.' || *Text == '\0') {
      // An empty part is refused, so "1." and ".7" both fail.
      if (Length == 0 || Parts == 2) {
        return 0;
      }
      Part[Parts++][Length] = '\0';
      Length = 0;
      if (*Text == '\0') {
        break;
      }
    } else {
      // Guards the write below: 11 characters per part, and no third part, so "1.2.3" fails at the
      // 3.
      if (Length + 1 >= sizeof(Part[0]) || Parts == 2) {
        return 0;
      }
      Part[Parts][Length++] = *Text;
    }
  }
  UINT64 Numbers[2] = {0, 0};
  for (UINTN I = 0; I < Parts; I++) {
    // Each part goes through SimParseNumber, so hexadecimal works here too: "0x1.7" gives 0x10007.
    if (!SimParseNumber(Part[I], &Numbers[I]) || Numbers[I] > 0xFF) {
      return 0;
    }
  }
  *DeviceId = (Parts == 1) ? SimMakeDeviceId(0, static_cast<UINT8>(Numbers[0]))
                           : SimMakeDeviceId(static_cast<UINT8>(Numbers[0]), static_cast<UINT8>(Numbers[1]));
  return 1;
}

VOID SimPutBytes(SIM_OUT* Out, const CHAR8* Text, UINTN Length) {
  for (UINTN I = 0; I < Length; I++) {
    // One byte is held back for the NUL: with Size 4, "abcd" leaves "abc" and sets Overflow.
    // Length never shrinks, so later output is dropped too.
    if (Out->Length + 1 >= Out->Size) {
      Out->Overflow = 1;
      break;
    }
    Out->Buffer[Out->Length++] = Text[I];
  }
  if (Out->Size != 0) {
    Out->Buffer[Out->Length] = '\0';
  }
}

VOID SimPut(SIM_OUT* Out, const CHAR8* Text) {
  SimPutBytes(Out, Text, SimTextLength(Text, ~static_cast<UINTN>(0)));
}

static VOID SimPutNumber(SIM_OUT* Out, UINT64 Value, UINT64 Base) {
  // Enough for any 64-bit value, which needs at most 20 decimal digits.
  CHAR8 Digits[24];
  UINTN Count = 0;
  // Digits come out lowest first and are written in reverse: 305 is stored as 5, 0, 3. The test at
  // the end lets 0 produce one digit.
  do {
    Digits[Count++] = "0123456789ABCDEF"[Value % Base];
    Value /= Base;
  } while (Value != 0);
  while (Count != 0) {
    SimPutBytes(Out, &Digits[--Count], 1);
  }
}

VOID SimPutDecimal(SIM_OUT* Out, UINT64 Value) { SimPutNumber(Out, Value, 10); }

VOID SimPutHex(SIM_OUT* Out, UINT64 Value) {
  SimPut(Out, "0x");
  SimPutNumber(Out, Value, 16);
}
