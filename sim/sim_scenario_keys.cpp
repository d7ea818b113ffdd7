// The sections of a scenario and the keys of each: what every KEY = VALUE
// line sets in the settings or in the model.
#include "sim_scenario.h"

// Turns the section headers and KEY = VALUE lines of a scenario into settings and working model
// records. SimReadSection checks a header and stores its section, index and, for an instance, the
// instance number in the reader; SimReadKey then picks the key reader by that stored section, so a
// header has to come before its keys. Disks, arrays, volumes and the quenta record go to the
// instance the reader currently holds. Their first header fills in defaults, which later keys
// overwrite. A bad header or value is reported through SimFail, whose 0 is passed up to the
// caller.
static BOOLEAN SimWordIs(const CHAR8* Text, UINTN Length, const CHAR8* Word) {
  UINTN I = 0;
  for (; I < Length && Word[I] != '\0'; I++) {
    CHAR8 Char = Text[I];
    if (Char >= 'A' && Char <= 'Z') {
      Char = static_cast<CHAR8>(Char - 'A' + 'a');
    }
    if (Char != Word[I]) {
      return 0;
    }
  }
  return I == Length && Word[I] == '\0';
}

// The first use of a numbered section gives the thing its defaults.
static VOID SimStartDisk(SIM_READER* Reader) {
  SIM_DISK* Disk = &gSimWorking[Reader->Instance].Disks[Reader->Index];
  UINT32* Seen = &gSimLoad.DisksSeen[Reader->Instance];
  // One bit per index marks a disk already started. A second header for the same disk returns
  // here, so the values set by earlier lines survive and Line keeps the first position.
  if ((*Seen >> Reader->Index) & 1) {
    return;
  }
  *Seen |= 1u << Reader->Index;
  *Disk = SIM_DISK{};
  Disk->Present = 1;
  Disk->Smart = SIM_SMART_SUPPORTED;
  Disk->Line = Reader->Line;
  // Two digits with a leading zero, so serial numbers keep one length: index 7 gives "07" and the
  // serial SIM00007, while the model name takes the plain number, "Disk 7".
  CHAR8 Digits[3] = {static_cast<CHAR8>('0' + Reader->Index / 10), static_cast<CHAR8>('0' + Reader->Index % 10), 0};
  SIM_OUT Model = {Disk->Record.ModelNo, sizeof(Disk->Record.ModelNo), 0, 0};
  SimPut(&Model, "Disk ");
  SimPutDecimal(&Model, Reader->Index);
  SIM_OUT Serial = {Disk->Record.SerialNo, sizeof(Disk->Record.SerialNo), 0, 0};
  SimPut(&Serial, "SIM000");
  SimPut(&Serial, Digits);
  // About 500 GB, counted in blocks of 512 bytes.
  Disk->Record.TotalBlks = 976773168;
  Disk->Record.DeviceId = SimMakeDeviceId(0, Reader->Index);
  // The cleared record would otherwise name array 0 as the disk's owner.
  Disk->Record.Array = SIM_NONE;
}

static VOID SimStartArray(SIM_READER* Reader) {
  UINT32* Seen = &gSimLoad.ArraysSeen[Reader->Instance];
  // Same rule as for disks: only the first header clears the array, and reopening the section
  // keeps what it holds.
  if ((*Seen >> Reader->Index) & 1) {
    return;
  }
  *Seen |= 1u << Reader->Index;
  SIM_ARRAY* Array = &gSimWorking[Reader->Instance].Arrays[Reader->Index];
  *Array = SIM_ARRAY{};
  Array->Line = Reader->Line;
}

static VOID SimStartVolume(SIM_READER* Reader) {
  UINT32* Seen = &gSimLoad.VolumesSeen[Reader->Instance];
  if ((*Seen >> Reader->Index) & 1) {
    return;
  }
  *Seen |= 1u << Reader->Index;
  SIM_VOLUME* Volume = &gSimWorking[Reader->Instance].Volumes[Reader->Index];
  *Volume = SIM_VOLUME{};
  Volume->Level = RAID_LEVEL_0;
  // Volume and disk references need an explicit SIM_NONE, because the zeros left by the clearing
  // above are valid indexes: volume 0 would become the cache and disk 0 the master.
  Volume->CacheVolume = SIM_NONE;
  Volume->CacheMode = SIM_CACHE_MAXIMIZED;
  Volume->Master = SIM_NONE;
  Volume->Recovery = SIM_NONE;
  Volume->ScenarioArray = SIM_NONE;
  Volume->Line = Reader->Line;
  // The target id follows the section index unless a later key changes it.
  Volume->Record.TargetId = Reader->Index;
  Volume->Record.Array = SIM_NONE;
}

static VOID SimStartQuenta(SIM_READER* Reader) {
  SIM_QUENTA* Quenta = &gSimWorking[Reader->Instance].Quenta;
  // This section has no index and so no bit in gSimLoad; the stored line number doubles as the
  // mark that it was started. That works as long as lines are counted from 1.
  if (Quenta->Line != 0) {
    return;
  }
  *Quenta = SIM_QUENTA{};
  Quenta->Present = 1;
  Quenta->Fast = SIM_NONE;
  Quenta->Slow = SIM_NONE;
  Quenta->Line = Reader->Line;
  SimCopyText(Quenta->Record.Name, sizeof(Quenta->Record.Name), "Quenta Volume");
  Quenta->Record.MigrationType = QUENTA_MIGRATION_CREATION;
  Quenta->Record.SeparationMode = QUENTA_SEPARATION_SAFE;
}

// Splits the header into a kind and an optional index, looks the kind up in kSections, and changes
// the reader only after every check has passed. A failed header therefore leaves the previous
// section in force.
BOOLEAN SimReadSection(SIM_READER* Reader, CHAR8* Header) {
  struct SIM_SECTION_NAME {
    const CHAR8* Word;
    UINT8 Section;
    UINT8 Count;  // numbered sections: how many there may be; 0 unnumbered
  };
  static constexpr SIM_SECTION_NAME kSections[] = {
      {"firmware", SIM_SECTION_FIRMWARE, 0},
      {"instance", SIM_SECTION_INSTANCE, SIM_MAX_INSTANCES},
      {"disk", SIM_SECTION_DISK, SIM_MAX_DISKS},
      {"array", SIM_SECTION_ARRAY, SIM_MAX_ARRAYS},
      {"volume", SIM_SECTION_VOLUME, SIM_MAX_VOLUMES},
      {"quenta", SIM_SECTION_QUENTA, 0},
      {"answers", SIM_SECTION_ANSWERS, 0},
      {"machine", SIM_SECTION_MACHINE, 0},
  };
  // Header still carries both brackets here: the first character is skipped and the last is left
  // out of the length. "[disk 3]" gives the text "disk 3" with Length 6. The closing bracket must
  // be present, since Length is unsigned and would wrap below 0 on an empty rest.
  CHAR8* Inside = Header + 1;
  UINTN Length = SimTextLength(Inside, 512) - 1;
  while (Length > 0 && (Inside[0] == ' ' || Inside[0] == '\t')) {
    Inside++;
    Length--;
  }
  // Word is the length of the kind, which is not terminated in place; that is why the lookup below
  // compares by length.
  UINTN Word = 0;
  while (Word < Length && Inside[Word] != ' ' && Inside[Word] != '\t') {
    Word++;
  }
  // The index: one word after the kind, and nothing after it.
  CHAR8 Number[16];
  UINTN Digits = 0;
  UINTN At = Word;
  while (At < Length && (Inside[At] == ' ' || Inside[At] == '\t')) {
    At++;
  }
  for (; At < Length && Inside[At] != ' ' && Inside[At] != '\t'; At++) {
    // Keeps one byte for the terminator, so an index word may have at most 15 characters.
    if (Digits + 1 >= sizeof(Number)) {
      return SimFail(Reader, Header, "not a section index");
    }
    Number[Digits++] = Inside[At];
  }
  Number[Digits] = '\0';
  while (At < Length && (Inside[At] == ' ' || Inside[At] == '\t')) {
    At++;
  }
  // Anything left after the index and its trailing blanks is a second word: "[disk 3 4]" stops at
  // the 4 and fails.
  if (At != Length) {
    return SimFail(Reader, Header, "one index at most");
  }
  for (const SIM_SECTION_NAME& Each : kSections) {
    if (!SimWordIs(Inside, Word, Each.Word)) {
      continue;
    }
    UINT64 Index = 0;
    if (Each.Count == 0 && Digits != 0) {
      return SimFail(Reader, Header, "this section takes no index");
    }
    // The upper bound also keeps the index valid for the model arrays and the seen bits, and lets
    // it fit the UINT8 cast below.
    if (Each.Count != 0 && (!SimParseNumber(Number, &Index) || Index >= Each.Count)) {
      // The SIM_ERROR serves only as a text buffer for building the message; a Count of 4 gives
      // "from 0 to 3".
      SIM_ERROR Text = {};
      SIM_OUT Out = {Text.Text, sizeof(Text.Text), 0, 0};
      SimPut(&Out, "expected an index from 0 to ");
      SimPutDecimal(&Out, Each.Count - 1);
      return SimFail(Reader, Header, Text.Text);
    }
    // Section and Index must be set before the start functions below, which find their record
    // through the reader.
    Reader->Section = Each.Section;
    Reader->Index = static_cast<UINT8>(Index);
    if (Each.Section == SIM_SECTION_INSTANCE) {
      // Only an instance header changes Instance, so the disks, arrays and volumes that follow
      // belong to it until the next one.
      Reader->Instance = Reader->Index;
      gSimConfig.Instances[Reader->Instance].Seen = 1;
      // A reopened instance keeps the line of its first header.
      if (gSimLoad.InstanceLine[Reader->Instance] == 0) {
        gSimLoad.InstanceLine[Reader->Instance] = Reader->Line;
      }
    } else if (Each.Section == SIM_SECTION_DISK) {
      SimStartDisk(Reader);
    } else if (Each.Section == SIM_SECTION_ARRAY) {
      SimStartArray(Reader);
    } else if (Each.Section == SIM_SECTION_VOLUME) {
      SimStartVolume(Reader);
    } else if (Each.Section == SIM_SECTION_QUENTA) {
      SimStartQuenta(Reader);
    } else if (Each.Section == SIM_SECTION_MACHINE) {
      gSimConfig.Machine.Seen = 1;
    }
    return 1;
  }
  return SimFail(Reader, Header, "unknown section (firmware, machine, instance, disk, array, volume, quenta, answers)");
}

static BOOLEAN SimUnknownKey(SIM_READER* Reader, const CHAR8* Key) {
  return SimFail(Reader, Key, "unknown key in this section");
}

// The position of a key is its index into Firmware.Faults, so the order here must agree with the
// fault numbers used elsewhere.
const CHAR8* const gSimFaultKeys[SIM_FAULT_COUNT] = {
    "fail_open_protocol", "fail_close_protocol", "fail_wait_for_event", "fail_read_key_stroke",
    "fail_output_string", "fail_query_mode",    "fail_pci_read",        "fail_locate_protocol",
    "fail_locate_handle_buffer",
};

// N: the N-th call fails; N+: the N-th and every later one; 0: none.
static BOOLEAN SimReadServiceFault(SIM_READER* Reader, const CHAR8* Key, const CHAR8* Value,
                                   SIM_SERVICE_FAULT* Fault) {
  CHAR8 Digits[16];
  UINTN Length = 0;
  // Copies up to the '+', the end of the text or a full buffer. A number too long for the buffer
  // stops on a further digit, which the check below rejects.
  while (Value[Length] != '\0' && Value[Length] != '+' && Length + 1 < sizeof(Digits)) {
    Digits[Length] = Value[Length];
    Length++;
  }
  Digits[Length] = '\0';
  UINT64 Number;
  BOOLEAN Onward = Value[Length] == '+';
  // Only the end of the text or a final '+' may follow the digits: "3" and "3+" pass, "3+1" does
  // not.
  if ((Value[Length] != '\0' && !(Onward && Value[Length + 1] == '\0')) || !SimParseNumber(Digits, &Number) ||
      Number > 0xFFFFFFFF) {
    return SimFail(Reader, Key, "expected a call number N (the N-th call fails) or N+ (and every later one)");
  }
  Fault->Call = static_cast<UINT32>(Number);
  // A count of 0 means no fault, so "0+" must not turn into a fault on every call.
  Fault->Onward = Onward && Number != 0;
  return 1;
}

// The position of a word is the value SimReadWord stores, here in Firmware.Smbios; reordering the
// words changes their meaning.
const CHAR8* const gSimSmbiosWords[SIM_SMBIOS_WORDS] = {"", "none", "2.x", "3.x", "both"};
const CHAR8* const gSimSmbiosTableWords[SIM_SMBIOS_TABLE_WORDS] = {
    "system", "no_system", "short_system", "bad_length", "past_end", "unended_strings", "string_index",
    "bad_checksum",
};

// One of Count words (an empty one is no choice a scenario can write).
static BOOLEAN SimReadWord(SIM_READER* Reader, const CHAR8* Key, const CHAR8* Value, const CHAR8* const* Words,
                           UINT8 Count, const CHAR8* Expected, UINT8* Out) {
  for (UINT8 I = 0; I < Count; I++) {
    if (Words[I][0] != '\0' && SimTextEqualsNoCase(Value, Words[I])) {
      *Out = I;
      return 1;
    }
  }
  return SimFail(Reader, Key, Expected);
}

static BOOLEAN SimReadFirmwareKey(SIM_READER* Reader, const CHAR8* Key, const CHAR8* Value) {
  SIM_FIRMWARE* Firmware = &gSimConfig.Firmware;
  UINT64 Number;
  if (SimTextEqualsNoCase(Key, "shell")) {
    // The position is read as two bits: bit 0 for parameters, bit 1 for interface. "interface" is
    // 2 and sets only the second, "both" is 3 and sets the two.
    static constexpr const CHAR8* kShells[] = {"none", "parameters", "interface", "both"};
    for (UINT8 I = 0; I < 4; I++) {
      if (SimTextEqualsNoCase(Value, kShells[I])) {
        Firmware->ShellParameters = (I & 1) != 0;
        Firmware->ShellInterface = (I & 2) != 0;
        return 1;
      }
    }
    return SimFail(Reader, Key, "expected parameters, interface, both or none");
  }
  if (SimTextEqualsNoCase(Key, "console")) {
    if (SimTextEqualsNoCase(Value, "none")) {
      Firmware->HasConsole = 0;
      return 1;
    }
    CHAR8 Columns[8];
    UINTN Length = 0;
    // For "80x25" this copies "80" and stops with Length 2 at the 'x'; the rows are then parsed
    // from Length + 1, "25". More than seven digits leave a digit where the 'x' must be, and the
    // value fails.
    while (Value[Length] >= '0' && Value[Length] <= '9' && Length + 1 < sizeof(Columns)) {
      Columns[Length] = Value[Length];
      Length++;
    }
    Columns[Length] = '\0';
    UINT64 Rows;
    if ((Value[Length] != 'x' && Value[Length] != 'X') || !SimParseNumber(Columns, &Number) ||
        !SimParseNumber(Value + Length + 1, &Rows) || Number > 0xFFFF || Rows > 0xFFFF) {
      return SimFail(Reader, Key, "expected COLUMNSxROWS such as 80x25, or none");
    }
    Firmware->HasConsole = 1;
    Firmware->ConsoleColumns = static_cast<UINT16>(Number);
    Firmware->ConsoleRows = static_cast<UINT16>(Rows);
    return 1;
  }
  if (SimTextEqualsNoCase(Key, "pci_device_id")) {
    if (SimTextEqualsNoCase(Value, "none")) {
      Firmware->HasPciRootBridge = 0;
      return 1;
    }
    // A number also brings the bridge back after an earlier "none".
    Firmware->HasPciRootBridge = 1;
    return SimReadInto(Reader, Key, Value, 0xFFFF, &Firmware->PciDeviceId);
  }
  if (SimTextEqualsNoCase(Key, "fail_allocation")) {
    return SimReadInto(Reader, Key, Value, 0xFFFFFFFF, &Firmware->FailAllocation);
  }
  if (SimTextEqualsNoCase(Key, "console_output")) {
    if (SimTextEqualsNoCase(Value, "screen") || SimTextEqualsNoCase(Value, "file")) {
      Firmware->OutputToFile = SimTextEqualsNoCase(Value, "file") ? 1 : 0;
      return 1;
    }
    return SimFail(Reader, Key, "expected screen or file");
  }
  if (SimTextEqualsNoCase(Key, "keyboard")) {
    if (SimTextEqualsNoCase(Value, "none")) {
      Firmware->HasKeyboard = 0;
      return 1;
    }
    if (SimTextEqualsNoCase(Value, "present")) {
      Firmware->HasKeyboard = 1;
      return 1;
    }
    return SimFail(Reader, Key, "expected present or none");
  }
  if (SimTextEqualsNoCase(Key, "smbios")) {
    return SimReadWord(Reader, Key, Value, gSimSmbiosWords, SIM_SMBIOS_WORDS, "expected none, 2.x, 3.x or both",
                       &Firmware->Smbios);
  }
  if (SimTextEqualsNoCase(Key, "smbios_table")) {
    return SimReadWord(Reader, Key, Value, gSimSmbiosTableWords, SIM_SMBIOS_TABLE_WORDS,
                       "expected system, no_system, short_system, bad_length, past_end, unended_strings, "
                       "string_index or bad_checksum",
                       &Firmware->SmbiosTable);
  }
  // Fault keys are tried after the named ones; a key that matches neither is reported as unknown.
  for (UINT8 Fault = 0; Fault < SIM_FAULT_COUNT; Fault++) {
    if (SimTextEqualsNoCase(Key, gSimFaultKeys[Fault])) {
      return SimReadServiceFault(Reader, Key, Value, &Firmware->Faults[Fault]);
    }
  }
  return SimUnknownKey(Reader, Key);
}

BOOLEAN SimReadKey(SIM_READER* Reader, const CHAR8* Key, const CHAR8* Value) {
  switch (Reader->Section) {
    case SIM_SECTION_FIRMWARE:
      return SimReadFirmwareKey(Reader, Key, Value);
    case SIM_SECTION_INSTANCE:
      return SimReadInstanceKey(Reader, Key, Value);
    case SIM_SECTION_DISK:
      return SimReadDiskKey(Reader, Key, Value);
    case SIM_SECTION_ARRAY:
      return SimReadArrayKey(Reader, Key, Value);
    case SIM_SECTION_VOLUME:
      return SimReadVolumeKey(Reader, Key, Value);
    case SIM_SECTION_ANSWERS:
      return SimReadAnswerKey(Reader, Key, Value);
    case SIM_SECTION_MACHINE:
      return SimReadMachineKey(Reader, Key, Value);
    // Quenta keys are handled here, and so would be any section without its own case,
    // SIM_SECTION_NONE included. The caller has to stop keys that come before the first header.
    default:
      return SimReadQuentaKey(Reader, Key, Value);
  }
}
