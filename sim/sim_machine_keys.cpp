// The keys of the [machine] section: the identity of the machine a capture
// was taken on, kept as read and written back with the committed state.
#include "sim_scenario.h"

static BOOLEAN SimReadMachineText(SIM_READER* Reader, const CHAR8* Key, const CHAR8* Value, CHAR8* Text,
                                  UINTN Size) {
  // The word for none stores an empty text. Any other value is checked in full before the copy, so
  // a refused one leaves the stored text alone.
  if (SimIsNoneWord(Value)) {
    Text[0] = '\0';
    return 1;
  }
  if (!SimCheckText(Reader, Key, Value)) {
    return 0;
  }
  // The count is bounded by Size, so reaching Size means there is no room for the terminator.
  if (SimTextLength(Value, Size) >= Size) {
    return SimFail(Reader, Key, "text too long (at most 64 characters)");
  }
  SimCopyText(Text, Size, Value);
  return 1;
}

static BOOLEAN SimIsHexDigit(CHAR8 Char) {
  return (Char >= '0' && Char <= '9') || (Char >= 'a' && Char <= 'f') || (Char >= 'A' && Char <= 'F');
}

// 8-4-4-4-12 hexadecimal digits, kept in lower case.
static BOOLEAN SimReadUuid(SIM_READER* Reader, const CHAR8* Key, const CHAR8* Value, CHAR8* Uuid) {
  if (SimIsNoneWord(Value)) {
    Uuid[0] = '\0';
    return 1;
  }
  // Dashes belong at 8, 13, 18 and 23, and the last index must hold the terminator, so a longer
  // value fails there. A shorter one fails at its own terminator, which is neither dash nor digit,
  // and nothing beyond it is read.
  for (UINTN I = 0; I < SIM_UUID_TEXT_SIZE; I++) {
    BOOLEAN Dash = I == 8 || I == 13 || I == 18 || I == 23;
    BOOLEAN Good = I == SIM_UUID_TEXT_SIZE - 1 ? Value[I] == '\0' : Dash ? Value[I] == '-' : SimIsHexDigit(Value[I]);
    if (!Good) {
      return SimFail(Reader, Key, "expected 8-4-4-4-12 hexadecimal digits, or none");
    }
  }
  // Runs only once the whole value has passed, and copies the terminator too.
  for (UINTN I = 0; I < SIM_UUID_TEXT_SIZE; I++) {
    CHAR8 Char = Value[I];
    Uuid[I] = Char >= 'A' && Char <= 'F' ? static_cast<CHAR8>(Char - 'A' + 'a') : Char;
  }
  return 1;
}

// Digits of a fixed count at Value + At, within Low..High.
static BOOLEAN SimReadDigits(const CHAR8* Value, UINTN At, UINTN Count, UINT32 Low, UINT32 High, UINT32* Out) {
  *Out = 0;
  // The caller must make sure that At + Count lies within the text. With At 5 and Count 2,
  // "2024-05-17" gives 0, then 0 * 10 + 5 = 5.
  for (UINTN I = At; I < At + Count; I++) {
    if (Value[I] < '0' || Value[I] > '9') {
      return 0;
    }
    *Out = *Out * 10 + static_cast<UINT32>(Value[I] - '0');
  }
  return *Out >= Low && *Out <= High;
}

// "YYYY-MM-DD HH:MM:SS", as the firmware clock can give it.
static BOOLEAN SimReadTime(SIM_READER* Reader, const CHAR8* Key, const CHAR8* Value, SIM_MACHINE* Machine) {
  if (SimIsNoneWord(Value)) {
    // Only the flag is cleared; the stored time stays but no longer counts.
    Machine->HasTime = 0;
    return 1;
  }
  UINT32 Year, Month, Day, Hour, Minute, Second;
  // The length test comes first, so that every fixed position after it lies within the text. The
  // chain stops at the first failure and may leave some of the six numbers unset, so they are used
  // only when Good holds.
  BOOLEAN Good = SimTextLength(Value, 20) == 19 && Value[4] == '-' && Value[7] == '-' && Value[10] == ' ' &&
                 Value[13] == ':' && Value[16] == ':' && SimReadDigits(Value, 0, 4, 1900, 9999, &Year) &&
                 SimReadDigits(Value, 5, 2, 1, 12, &Month) && SimReadDigits(Value, 8, 2, 1, 31, &Day) &&
                 SimReadDigits(Value, 11, 2, 0, 23, &Hour) && SimReadDigits(Value, 14, 2, 0, 59, &Minute) &&
                 SimReadDigits(Value, 17, 2, 0, 59, &Second);
  if (!Good) {
    return SimFail(Reader, Key, "expected YYYY-MM-DD HH:MM:SS, or none");
  }
  Machine->HasTime = 1;
  // The ranges checked above fit the narrower fields, so the casts lose nothing.
  Machine->Captured = SIM_TIME{static_cast<UINT16>(Year), static_cast<UINT8>(Month), static_cast<UINT8>(Day),
                               static_cast<UINT8>(Hour),  static_cast<UINT8>(Minute), static_cast<UINT8>(Second)};
  return 1;
}

// Stores one key of the section in the single machine record. Plain texts go through a table of
// names and buffers; the keys with a form of their own follow, and an unknown key is an error.
BOOLEAN SimReadMachineKey(SIM_READER* Reader, const CHAR8* Key, const CHAR8* Value) {
  SIM_MACHINE* Machine = &gSimConfig.Machine;
  struct SIM_MACHINE_TEXT {
    const CHAR8* Key;
    CHAR8* Text;
  };
  // A new text key needs only a row here, provided its buffer holds SIM_MACHINE_TEXT_SIZE
  // characters, the size passed for every row.
  const SIM_MACHINE_TEXT Texts[] = {
      {"manufacturer", Machine->Manufacturer},
      {"product", Machine->Product},
      {"serial", Machine->Serial},
      {"firmware_vendor", Machine->FirmwareVendor},
      {"capture_version", Machine->CaptureVersion},
  };
  for (const SIM_MACHINE_TEXT& Each : Texts) {
    if (SimTextEqualsNoCase(Key, Each.Key)) {
      return SimReadMachineText(Reader, Key, Value, Each.Text, SIM_MACHINE_TEXT_SIZE);
    }
  }
  if (SimTextEqualsNoCase(Key, "uuid")) {
    return SimReadUuid(Reader, Key, Value, Machine->Uuid);
  }
  if (SimTextEqualsNoCase(Key, "firmware_revision")) {
    return SimReadInto(Reader, Key, Value, 0xFFFFFFFF, &Machine->FirmwareRevision);
  }
  // Takes a time here, whereas the key of the same name in an instance section takes yes or no.
  if (SimTextEqualsNoCase(Key, "captured")) {
    return SimReadTime(Reader, Key, Value, Machine);
  }
  return SimFail(Reader, Key, "unknown key in this section");
}
