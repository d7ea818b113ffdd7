// The message formatter: conversions, widths and flags over 8-bit texts, the
// level and status names of "%R" and "%r", and the size text of a block count.
#include "format.h"

// Flags of one conversion, as read between its "%" and its letter.
#define FORMAT_LEFT 0x01
#define FORMAT_ZERO 0x02
#define FORMAT_DOT 0x04

static constexpr CHAR8 gFormatDigits[] = "0123456789ABCDEF";

// The most digits a 32-bit value has in base 2, plus its sign.
#define FORMAT_DIGITS_MAX 33

// Names of the RAID level bits printed by "%R"; any other value is invalid.
struct LEVEL_NAME {
  UINT16 Level;
  const CHAR8* Name;
};
static constexpr LEVEL_NAME gLevelNames[] = {
    {1, "Raid0"}, {2, "Raid1"}, {4, "Raid5"}, {8, "Raid10"}, {16, "RaidQMV"}, {32, "RaidSDR0"},
};
static constexpr const CHAR8* gInvalidLevelName = "RaidInvalidLevel";

// Names printed by "%r": the warnings 0 to 4 by value, the errors 1 to 0x18
// by the value without the error bit. Other statuses print as hexadecimal.
static constexpr const CHAR8* gWarningNames[] = {
    "EFI_SUCCESS",
    "EFI_WARN_UNKNOWN_GLYPH",
    "EFI_WARN_DELETE_FAILURE",
    "EFI_WARN_WRITE_FAILURE",
    "EFI_WARN_BUFFER_TOO_SMALL",
};
static constexpr const CHAR8* gErrorNames[] = {
    nullptr,
    "EFI_LOAD_ERROR",
    "EFI_INVALID_PARAMETER",
    "EFI_UNSUPPORTED",
    "EFI_BAD_BUFFER_SIZE",
    "EFI_BUFFER_TOO_SMALL",
    "EFI_NOT_READY",
    "EFI_DEVICE_ERROR",
    "EFI_WRITE_PROTECTED",
    "EFI_OUT_OF_RESOURCES",
    "EFI_VOLUME_CORRUPTED",
    "EFI_VOLUME_FULL",
    "EFI_NO_MEDIA",
    "EFI_MEDIA_CHANGED",
    "EFI_NOT_FOUND",
    "EFI_ACCESS_DENIED",
    "EFI_NO_RESPONSE",
    "EFI_NO_MAPPING",
    "EFI_TIMEOUT",
    "EFI_NOT_STARTED",
    "EFI_ALREADY_STARTED",
    "EFI_ABORTED",
    "EFI_ICMP_ERROR",
    "EFI_TFTP_ERROR",
    "EFI_PROTOCOL_ERROR",
};

// Where the output of one call stands. Once something does not fit, Full is
// set and nothing more is written: the rest of the call's text is dropped.
struct FORMAT_OUTPUT {
  CHAR8* Buffer;
  UINTN Count;
  UINTN Limit;  // the buffer size minus the place of the NUL
  BOOLEAN Full;
};

static BOOLEAN PutByte(FORMAT_OUTPUT* Out, CHAR8 Byte) {
  if (Out->Full || Out->Count >= Out->Limit) {
    Out->Full = 1;
    return 0;
  }
  Out->Buffer[Out->Count++] = Byte;
  return 1;
}

// A line feed is written as CR LF. When only one place is left, both are
// dropped and the output ends there: a carriage return without its line feed
// would let the next text overwrite the line already shown.
static BOOLEAN PutLineBreak(FORMAT_OUTPUT* Out) {
  if (Out->Full || Out->Limit - Out->Count < 2) {
    Out->Full = 1;
    return 0;
  }
  Out->Buffer[Out->Count++] = '\r';
  Out->Buffer[Out->Count++] = '\n';
  return 1;
}

static void PutName(FORMAT_OUTPUT* Out, const CHAR8* Name) {
  while (*Name != '\0' && PutByte(Out, *Name)) {
    Name++;
  }
}

// The numeric conversions. The padding is written before the digit string as
// a whole, so zero padding of a negative number precedes the minus sign.
static void FormatNumber(FORMAT_OUTPUT* Out, UINT64 Slot, BOOLEAN Signed, UINT32 Base, UINT8 Flags, UINT16 Width,
                         UINT16 Precision) {
  UINT32 Value = static_cast<UINT32>(Slot);
  BOOLEAN Negative = 0;
  if (Signed && static_cast<INT32>(Value) < 0) {
    Negative = 1;
    Value = 0u - Value;
  }

  // Built least significant first; read backwards it is '-' then the digits.
  CHAR8 Digits[FORMAT_DIGITS_MAX];
  UINT16 Length = 0;
  do {
    Digits[Length++] = gFormatDigits[Value % Base];
    Value /= Base;
  } while (Value != 0);
  if (Negative) {
    Digits[Length++] = '-';
  }

  UINT16 Field = Width > Precision ? Width : Precision;
  CHAR8 Pad = ' ';
  if ((Flags & FORMAT_ZERO) != 0 && (Flags & FORMAT_LEFT) == 0) {
    Pad = '0';
  }
  if (Precision > Width && (Flags & FORMAT_DOT) != 0) {
    Pad = '0';
  }

  // Left-aligned, the padding follows the digits.
  const BOOLEAN PadAfter = (Flags & FORMAT_LEFT) != 0 && Width > Precision;
  const UINT16 Padding = Field > Length ? static_cast<UINT16>(Field - Length) : 0;
  for (UINT16 I = 0; I < Padding && !PadAfter; I++) {
    PutByte(Out, Pad);
  }
  while (Length > 0) {
    PutByte(Out, Digits[--Length]);
  }
  for (UINT16 I = 0; I < Padding && PadAfter; I++) {
    PutByte(Out, Pad);
  }
}

// "%s": always left-aligned. Width and precision count characters of the
// text; a line feed in it is one character but two output bytes.
static void FormatString(FORMAT_OUTPUT* Out, const CHAR8* Text, UINT16 Width, UINT16 Precision) {
  if (Text == nullptr) {
    Text = "<null string>";
  }
  UINT32 Copied = 0;
  // The precision is tested before the byte is read: a driver text that
  // fills its field without a NUL is printed with the field's width as the
  // precision, and the byte after the field may lie outside the record.
  while ((Precision == 0 || Copied < Precision) && *Text != '\0') {
    BOOLEAN Written = (*Text == '\n') ? PutLineBreak(Out) : PutByte(Out, *Text);
    if (!Written) {
      return;
    }
    Text++;
    Copied++;
  }
  while (Copied < Width && PutByte(Out, ' ')) {
    Copied++;
  }
}

static void FormatLevel(FORMAT_OUTPUT* Out, UINT64 Slot) {
  UINT16 Level = static_cast<UINT16>(Slot);
  for (const LEVEL_NAME& Entry : gLevelNames) {
    if (Entry.Level == Level) {
      PutName(Out, Entry.Name);
      return;
    }
  }
  PutName(Out, gInvalidLevelName);
}

static void FormatStatus(FORMAT_OUTPUT* Out, UINT64 Status) {
  const UINT64 Code = Status & ~EFI_ERROR_BIT;
  const UINT64 ErrorCount = sizeof(gErrorNames) / sizeof(gErrorNames[0]);
  const UINT64 WarningCount = sizeof(gWarningNames) / sizeof(gWarningNames[0]);
  if ((Status & EFI_ERROR_BIT) != 0 && Code >= 1 && Code < ErrorCount) {
    PutName(Out, gErrorNames[Code]);
  } else if ((Status & EFI_ERROR_BIT) == 0 && Code < WarningCount) {
    PutName(Out, gWarningNames[Code]);
  } else {
    FormatNumber(Out, Status, /*Signed*/ 0, 16, FORMAT_ZERO, /*Width*/ 0, /*Precision*/ 0);
  }
}

static UINT64 NextSlot(FORMAT_ARGS Args, UINT16* Used) {
  UINT64 Slot = 0;
  if (*Used < Args.Count && Args.Slots != nullptr) {
    Slot = Args.Slots[*Used];
  }
  (*Used)++;
  return Slot;
}

UINTN FormatTextV(CHAR8* Buffer, UINTN Size, const CHAR8* Format, FORMAT_ARGS Args) {
  if (Buffer == nullptr || Size == 0) {
    return 0;
  }
  FORMAT_OUTPUT Out = {Buffer, 0, Size - 1, 0};
  UINT16 Used = 0;
  const CHAR8* Next = Format != nullptr ? Format : "";

  while (*Next != '\0' && !Out.Full && Out.Count < Out.Limit) {
    if (*Next != '%') {
      if (*Next == '\n') {
        PutLineBreak(&Out);
      } else {
        PutByte(&Out, *Next);
      }
      Next++;
      continue;
    }

    Next++;
    UINT8 Flags = 0;
    UINT16 Width = 0;
    UINT16 Precision = 0;
    for (;;) {
      if (*Next == '-') {
        Flags |= FORMAT_LEFT;
      } else if (*Next == '0') {
        Flags |= FORMAT_ZERO;
      } else if (*Next == '.') {
        Flags |= FORMAT_DOT;
      } else if (*Next == 'l') {
        // Accepted for the callers' 64-bit habits; every slot is 64 bits.
      } else if (*Next >= '1' && *Next <= '9') {
        UINT16 Number = 0;
        while (*Next >= '0' && *Next <= '9') {
          Number = static_cast<UINT16>(Number * 10 + (*Next - '0'));
          Next++;
        }
        if ((Flags & FORMAT_DOT) != 0) {
          Precision = Number;
        } else {
          Width = Number;
        }
        continue;
      } else {
        break;
      }
      Next++;
    }

    // Every conversion but "%%" takes the next slot; an unknown conversion,
    // or a '%' at the end, ends the output here.
    const CHAR8 Conversion = *Next;
    if (Conversion == '%') {
      PutByte(&Out, '%');
      Next++;
      continue;
    }
    const UINT64 Slot = NextSlot(Args, &Used);
    if (Conversion == 'd' || Conversion == 'u') {
      FormatNumber(&Out, Slot, Conversion == 'd', 10, Flags, Width, Precision);
    } else if (Conversion == 'x' || Conversion == 'X') {
      FormatNumber(&Out, Slot, /*Signed*/ 0, 16, Conversion == 'X' ? Flags | FORMAT_ZERO : Flags, Width, Precision);
    } else if (Conversion == 'c') {
      PutByte(&Out, static_cast<CHAR8>(Slot));
    } else if (Conversion == 's') {
      FormatString(&Out, reinterpret_cast<const CHAR8*>(static_cast<UINTN>(Slot)), Width, Precision);
    } else if (Conversion == 'R') {
      FormatLevel(&Out, Slot);
    } else if (Conversion == 'r') {
      FormatStatus(&Out, Slot);
    } else {
      break;
    }
    Next++;
  }

  Buffer[Out.Count] = '\0';
  return Out.Count;
}

void FormatSizeText(CHAR8* Buffer, UINT64 Blocks, UINT8 Round) {
  // Tenths of a gigabyte: a megabyte is 2048 blocks, a gigabyte 1024 megabytes.
  const UINT64 Hundredths = ((Blocks >> 11) * 100) >> 10;
  const UINT32 Tenths = static_cast<UINT32>((Hundredths + (Round == 1 ? 5 : 0)) / 10);
  UINT32 Whole = Tenths / 10;
  UINT32 Decimal = Tenths % 10;
  const CHAR8* Unit = "GB";
  if (Tenths / 10240 >= 1) {
    Whole = (Tenths / 10) >> 10;
    Decimal = (Tenths >> 10) % 10;
    Unit = "TB";
  }
  FormatText(Buffer, 10, "%ld.%ld%s", Whole, Decimal, Unit);
}
