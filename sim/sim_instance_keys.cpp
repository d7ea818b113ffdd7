// The keys of an [instance N] section: the driver's name, version and
// settings, and the operations a test pins.
#include "sim_scenario.h"

// "A.B.C.D" into version table entries 3 to 6.
static BOOLEAN SimReadVersion(SIM_READER* Reader, const CHAR8* Key, const CHAR8* Value, RAID_VERSION_TABLE* Table) {
  UINT16 Numbers[4];
  // The parts gather here first, so a malformed version leaves the table as it was.
  UINTN Count = 0;
  while (Count < 4) {
    CHAR8 Part[8];
    UINTN Length = 0;
    // One byte stays free for the terminator. A part of more than seven characters stops in
    // mid-number, where the next character is no dot, so the loop ends and the check after it
    // refuses the value.
    while (*Value != '\0' && *Value != '.' && Length + 1 < sizeof(Part)) {
      Part[Length++] = *Value++;
    }
    Part[Length] = '\0';
    UINT64 Number;
    if (!SimParseNumber(Part, &Number) || Number > 0xFFFF) {
      break;
    }
    Numbers[Count++] = static_cast<UINT16>(Number);
    if (*Value != '.') {
      break;
    }
    Value++;
  }
  // For "15.8.1.3106" the loop stores 15, 8, 1 and 3106 and stops at the end of the text. Too few
  // numbers or text left over fail here.
  if (Count != 4 || *Value != '\0') {
    return SimFail(Reader, Key, "expected four numbers such as 15.8.1.3106");
  }
  for (UINTN I = 0; I < 4; I++) {
    Table->Entry[VERSION_ENTRY_MAJOR + I] = Numbers[I];
  }
  return 1;
}

// Pins one operation to a fixed answer. The caller has already matched "pin" and a blank at the
// start of Key, which is what makes Key + 3 valid. The rest of Key names the slot; Value splits
// into a kind word and its argument.
static BOOLEAN SimReadPin(SIM_READER* Reader, const CHAR8* Key, const CHAR8* Value) {
  const CHAR8* Name = Key + 3;
  while (*Name == ' ' || *Name == '\t') {
    Name++;
  }
  UINT8 Slot = RAID_FIRST_OPERATION_SLOT;
  while (Slot < RAID_PROTOCOL_SLOTS && !SimTextEqualsNoCase(Name, RaidSlotName(Slot))) {
    Slot++;
  }
  // The search ends at RAID_PROTOCOL_SLOTS when no name matches. That test must come first, as the
  // slot is then no valid index for the calls and the array below.
  if (Slot == RAID_PROTOCOL_SLOTS || RaidSlotIsReserved(Slot)) {
    return SimFail(Reader, Key, "no operation of that name");
  }
  SIM_PIN* Pin = &gSimConfig.Instances[Reader->Instance].Pins[Slot];
  CHAR8 Word[8];
  UINTN Length = 0;
  // A longer word is cut at seven characters. No accepted word has that many, so a cut one matches
  // none of them.
  while (*Value != '\0' && *Value != ' ' && *Value != '\t' && Length + 1 < sizeof(Word)) {
    Word[Length++] = *Value++;
  }
  Word[Length] = '\0';
  while (*Value == ' ' || *Value == '\t') {
    Value++;
  }
  *Pin = SIM_PIN{};
  // The pin was just cleared, so nothing of an earlier pin for this slot remains, and Value and
  // Text start out as zeros.
  if (SimTextEqualsNoCase(Word, "empty") && *Value == '\0') {
    Pin->Kind = SIM_PIN_EMPTY;
    return 1;
  }
  if (SimTextEqualsNoCase(Word, "text")) {
    // The limit leaves room for two quotes around the longest text that fits, which has
    // SIM_PIN_TEXT_SIZE - 1 characters.
    UINTN Length = SimTextLength(Value, SIM_PIN_TEXT_SIZE + 2);
    if (Length >= 2 && Value[0] == '"' && Value[Length - 1] == '"') {
      Value++;
      Length -= 2;
    }
    if (Length >= SIM_PIN_TEXT_SIZE) {
      return SimFail(Reader, Key, "text too long");
    }
    // Copied by count, because a closing quote may follow the text. The cleared buffer supplies
    // the terminator.
    for (UINTN I = 0; I < Length; I++) {
      Pin->Text[I] = Value[I];
    }
    Pin->Kind = SIM_PIN_TEXT;
    return SimCheckText(Reader, Key, Pin->Text);
  }
  // Must come before the numeric branch, which would try to read "null" as a number. Value is
  // still 0 from the clearing.
  if (SimTextEqualsNoCase(Word, "result") && SimTextEqualsNoCase(Value, "null")) {
    Pin->Kind = SIM_PIN_RESULT;
    return 1;
  }
  if (SimTextEqualsNoCase(Word, "result") || SimTextEqualsNoCase(Word, "status")) {
    Pin->Kind = SimTextEqualsNoCase(Word, "result") ? SIM_PIN_RESULT : SIM_PIN_STATUS;
    return SimReadNumber(Reader, Key, Value, 0xFFFFFFFF, &Pin->Value);
  }
  return SimFail(Reader, Key, "expected empty, result N, result null, status N or text WORDS");
}

// Stores one key of the section in the configuration of the reader's current instance. The keys
// are tried in turn and the first match returns; a key that matches none is an error.
BOOLEAN SimReadInstanceKey(SIM_READER* Reader, const CHAR8* Key, const CHAR8* Value) {
  SIM_INSTANCE_CONFIG* Config = &gSimConfig.Instances[Reader->Instance];
  UINT32 List[32];
  UINT8 Count = 0;
  // Tested apart from the others because an operation name follows the word. The comparisons stop
  // at the first mismatch, so a shorter key is not read past its terminator.
  if ((Key[0] == 'p' || Key[0] == 'P') && (Key[1] == 'i' || Key[1] == 'I') && (Key[2] == 'n' || Key[2] == 'N') &&
      (Key[3] == ' ' || Key[3] == '\t')) {
    return SimReadPin(Reader, Key, Value);
  }
  if (SimTextEqualsNoCase(Key, "present")) {
    return SimReadYesNo(Reader, Key, Value, &Config->Present);
  }
  if (SimTextEqualsNoCase(Key, "name")) {
    if (SimTextLength(Value, SIM_NAME_SIZE) >= SIM_NAME_SIZE) {
      return SimFail(Reader, Key, "text too long");
    }
    SimCopyText(Config->Name, sizeof(Config->Name), Value);
    return SimCheckText(Reader, Key, Value);
  }
  if (SimTextEqualsNoCase(Key, "protocol_version") || SimTextEqualsNoCase(Key, "interface_size")) {
    UINT32* Field = SimTextEqualsNoCase(Key, "protocol_version") ? &Config->ProtocolVersion : &Config->InterfaceSize;
    return SimReadInto(Reader, Key, Value, 0xFFFFFFFF, Field);
  }
  if (SimTextEqualsNoCase(Key, "version")) {
    return SimReadVersion(Reader, Key, Value, &Config->VersionTable);
  }
  // Shares the table with "version" and "version_table", so where they set the same entry the
  // later line wins. SimCheckDiskCount takes its upper limit from this entry.
  if (SimTextEqualsNoCase(Key, "max_array_disks")) {
    return SimReadInto(Reader, Key, Value, 0xFFFF, &Config->VersionTable.Entry[VERSION_ENTRY_MAX_ARRAY_DISKS]);
  }
  if (SimTextEqualsNoCase(Key, "version_table")) {
    // Only the flag changes; the entries keep their values, and SimCheckDiskCount still reads its
    // limit from them.
    if (SimTextEqualsNoCase(Value, "none")) {
      Config->HasVersionTable = 0;
      return 1;
    }
    if (!SimReadList(Reader, Key, Value, List, VERSION_TABLE_ENTRIES, &Count, 0xFFFF, 0)) {
      return 0;
    }
    Config->HasVersionTable = 1;
    // Entries from Count on keep what they held before.
    for (UINT8 I = 0; I < Count; I++) {
      Config->VersionTable.Entry[I] = static_cast<UINT16>(List[I]);
    }
    return 1;
  }
  if (SimTextEqualsNoCase(Key, "features")) {
    if (!SimReadList(Reader, Key, Value, List, 32, &Count, 31, 0)) {
      return 0;
    }
    // The list replaces the whole mask: 0, 4, 7 gives 1 + 16 + 128 = 0x91. The limit of 31 in the
    // read above keeps each shift within 32 bits.
    Config->Features = 0;
    for (UINT8 I = 0; I < Count; I++) {
      Config->Features |= 1u << List[I];
    }
    return 1;
  }
  if (SimTextEqualsNoCase(Key, "default_level")) {
    return SimReadLevel(Reader, Key, Value, &Config->DefaultLevel);
  }
  if (SimTextEqualsNoCase(Key, "min_volume_size")) {
    return SimReadInto(Reader, Key, Value, 0xFFFF, &Config->MinVolumeMB);
  }
  if (SimTextEqualsNoCase(Key, "disk_slots")) {
    Config->DiskSlotsGiven = 1;
    gSimLoad.DiskSlotsLine[Reader->Instance] = Reader->Line;
    return SimReadInto(Reader, Key, Value, SIM_MAX_DISKS, &Config->DiskSlots);
  }
  if (SimTextEqualsNoCase(Key, "captured")) {
    return SimReadYesNo(Reader, Key, Value, &Config->Captured);
  }
  if (SimTextEqualsNoCase(Key, "hibernated")) {
    return SimReadYesNo(Reader, Key, Value, &Config->Hibernated);
  }
  if (SimTextEqualsNoCase(Key, "cache_sync_length")) {
    // The flag tells a given length of 0 from no length given.
    Config->SyncLengthGiven = 1;
    return SimReadInto(Reader, Key, Value, 0xFFFFFFFF, &Config->SyncLength);
  }
  if (SimTextEqualsNoCase(Key, "cache_sync_fail")) {
    return SimReadList(Reader, Key, Value, Config->SyncFail, SIM_MAX_SYNC_FAILS, &Config->SyncFailCount,
                       0xFFFFFFFF, 0);
  }
  if (SimTextEqualsNoCase(Key, "separation_progress")) {
    return SimReadList(Reader, Key, Value, Config->Progress, SIM_MAX_PROGRESS, &Config->ProgressCount, 100, 1);
  }
  if (SimTextEqualsNoCase(Key, "separation_data")) {
    if (SimTextEqualsNoCase(Value, "preserved") || SimTextEqualsNoCase(Value, "lost")) {
      // Only two words get this far, so one comparison settles it: "lost" stores 1, "preserved" 0.
      Config->SeparationLosesData = SimTextEqualsNoCase(Value, "lost");
      return 1;
    }
    return SimFail(Reader, Key, "expected preserved or lost");
  }
  return SimFail(Reader, Key, "unknown key in this section");
}
