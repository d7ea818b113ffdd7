// The scenario reader: splits the text into lines, sections and KEY = VALUE
// pairs, reads the values, and reports the first bad line by file, line and
// key.
#include "sim_scenario.h"

// Loads a scenario into the global settings. SimLoadScenario cuts the text into lines, and
// SimReadLine removes comments and blanks, then hands headers to SimReadSection and pairs to
// SimReadKey. The value readers return 1, or 0 through SimFail, which writes the file, line, key
// and reason into the SIM_ERROR. That 0 is passed up unchanged, so loading ends at the first bad
// line. SIM_READER carries the line number and current section between the steps; gSimLoad is
// reset at the start of each load.
constinit SIM_LOAD_STATE gSimLoad = {};

// Counts the closing NUL, so a line holds at most 511 characters. It is also the limit for the
// length scans in SimTrim and SimReadLine.
#define SIM_LINE_SIZE 512

// Returns 0 in every case, so a caller can report and fail in one return statement. A null Error
// drops the message but still fails. The text has the form scenario:12: key: message, with the
// file name in front when there is one.
BOOLEAN SimFailAt(SIM_ERROR* Error, const CHAR8* File, UINT32 Line, const CHAR8* Key, const CHAR8* Message) {
  if (Error != nullptr) {
    SIM_OUT Out = {Error->Text, sizeof(Error->Text), 0, 0};
    SimPut(&Out, File != nullptr ? File : "scenario");
    SimPut(&Out, ":");
    SimPutDecimal(&Out, Line);
    SimPut(&Out, ": ");
    SimPut(&Out, Key);
    SimPut(&Out, ": ");
    SimPut(&Out, Message);
  }
  return 0;
}

BOOLEAN SimFail(SIM_READER* Reader, const CHAR8* Key, const CHAR8* Message) {
  return SimFailAt(Reader->Error, Reader->File, Reader->Line, Key, Message);
}

static BOOLEAN SimIsBlank(CHAR8 Char) { return Char == ' ' || Char == '\t'; }

// Removes blanks at both ends, in place.
static CHAR8* SimTrim(CHAR8* Text) {
  // The start is moved and the end is overwritten, so the result points into the caller's buffer
  // and lasts only as long as it does.
  while (SimIsBlank(*Text)) {
    Text++;
  }
  UINTN Length = SimTextLength(Text, SIM_LINE_SIZE);
  while (Length > 0 && SimIsBlank(Text[Length - 1])) {
    Text[--Length] = '\0';
  }
  return Text;
}

// Texts are written back in double quotes, so they cannot hold one.
BOOLEAN SimCheckText(SIM_READER* Reader, const CHAR8* Key, const CHAR8* Value) {
  for (const CHAR8* C = Value; *C != '\0'; C++) {
    if (*C == '"') {
      return SimFail(Reader, Key, "a text holds no double quote");
    }
  }
  return 1;
}

// Out already holds the parsed number when the limit test fails, so callers must not use it after
// a 0.
BOOLEAN SimReadNumber(SIM_READER* Reader, const CHAR8* Key, const CHAR8* Value, UINT64 Max, UINT64* Out) {
  if (!SimParseNumber(Value, Out)) {
    return SimFail(Reader, Key, "not a number");
  }
  if (*Out > Max) {
    // The message is built in a local buffer, which is enough because SimFail puts it into the
    // reader's own error before returning.
    SIM_ERROR Limit = {};
    SIM_OUT Text = {Limit.Text, sizeof(Limit.Text), 0, 0};
    SimPut(&Text, "too large (at most ");
    SimPutDecimal(&Text, Max);
    SimPut(&Text, ")");
    return SimFail(Reader, Key, Limit.Text);
  }
  return 1;
}

BOOLEAN SimReadYesNo(SIM_READER* Reader, const CHAR8* Key, const CHAR8* Value, UINT8* Out) {
  // Both lists are walked with one index, so they must keep the same length as the loop limit of
  // 4.
  static constexpr const CHAR8* kYes[] = {"yes", "1", "on", "true"};
  static constexpr const CHAR8* kNo[] = {"no", "0", "off", "false"};
  for (UINTN I = 0; I < 4; I++) {
    if (SimTextEqualsNoCase(Value, kYes[I])) {
      *Out = 1;
      return 1;
    }
    if (SimTextEqualsNoCase(Value, kNo[I])) {
      *Out = 0;
      return 1;
    }
  }
  return SimFail(Reader, Key, "expected yes or no");
}

BOOLEAN SimReadLevel(SIM_READER* Reader, const CHAR8* Key, const CHAR8* Value, UINT32* Out) {
  struct SIM_LEVEL_WORD {
    const CHAR8* Word;
    UINT32 Level;
  };
  static constexpr SIM_LEVEL_WORD kWords[] = {
      {"raid0", RAID_LEVEL_0},     {"raid1", RAID_LEVEL_1}, {"raid5", RAID_LEVEL_5},
      {"raid10", RAID_LEVEL_10},   {"qmv", RAID_LEVEL_QMV}, {"sdr0", RAID_LEVEL_SDR0},
  };
  for (const SIM_LEVEL_WORD& Word : kWords) {
    if (SimTextEqualsNoCase(Value, Word.Word)) {
      *Out = Word.Level;
      return 1;
    }
  }
  UINT64 Number;
  // Number has no value until the parse succeeds, so the parse must stay on the left. A number is
  // taken as a level bit as it stands: whether such a level exists is not checked here.
  if (!SimParseNumber(Value, &Number) || Number > 0xFFFFFFFFull) {
    return SimFail(Reader, Key, "expected raid0, raid1, raid5, raid10, qmv, sdr0 or a level bit");
  }
  *Out = static_cast<UINT32>(Number);
  return 1;
}

// A number and a unit: MB (also without a unit), GB, TB, or blocks.
BOOLEAN SimReadSize(SIM_READER* Reader, const CHAR8* Key, const CHAR8* Value, UINT64* Blocks) {
  // Blocks is how many blocks one unit holds, at 2048 to the MB. A size of 16 GB becomes 16 *
  // 2097152 = 33554432 blocks.
  struct SIM_UNIT {
    const CHAR8* Word;
    UINT64 Blocks;
  };
  static constexpr SIM_UNIT kUnits[] = {
      {"", 2048}, {"mb", 2048}, {"gb", 2048ull * 1024}, {"tb", 2048ull * 1024 * 1024}, {"blocks", 1},
  };
  CHAR8 Number[24];
  UINTN Length = 0;
  while (Value[Length] >= '0' && Value[Length] <= '9') {
    // Leaves one byte for the NUL, so at most 23 digits are taken.
    if (Length + 1 >= sizeof(Number)) {
      return SimFail(Reader, Key, "too large");
    }
    Number[Length] = Value[Length];
    Length++;
  }
  Number[Length] = '\0';
  const CHAR8* Unit = Value + Length;
  // Blanks before the unit are optional: 16GB and 16 GB read the same. What follows must match a
  // unit word completely, so trailing characters are refused.
  while (SimIsBlank(*Unit)) {
    Unit++;
  }
  UINT64 Count;
  if (!SimParseNumber(Number, &Count)) {
    return SimFail(Reader, Key, "not a size (a decimal number and MB, GB, TB or blocks)");
  }
  for (const SIM_UNIT& Each : kUnits) {
    if (SimTextEqualsNoCase(Unit, Each.Word)) {
      // Dividing first finds an overflow before it can happen. For GB the highest count is
      // 8796093022207.
      if (Count > ~0ull / Each.Blocks) {
        return SimFail(Reader, Key, "too large");
      }
      *Blocks = Count * Each.Blocks;
      return 1;
    }
  }
  return SimFail(Reader, Key, "unknown unit (MB, GB, TB or blocks)");
}

// Numbers separated by blanks; "fail" stands for 0xFFFFFFFF where allowed.
BOOLEAN SimReadList(SIM_READER* Reader, const CHAR8* Key, const CHAR8* Value, UINT32* Out, UINT8 Max,
                    UINT8* Count, UINT64 MaxValue, BOOLEAN AllowFail) {
  CHAR8 Word[24];
  *Count = 0;
  while (*Value != '\0') {
    UINTN Length = 0;
    while (*Value != '\0' && !SimIsBlank(*Value)) {
      if (Length + 1 >= sizeof(Word)) {
        return SimFail(Reader, Key, "not a list of numbers");
      }
      Word[Length++] = *Value++;
    }
    Word[Length] = '\0';
    while (SimIsBlank(*Value)) {
      Value++;
    }
    // Tested before the entry is stored, so exactly Max entries fit and one more fails without
    // writing past Out.
    if (*Count == Max) {
      return SimFail(Reader, Key, "too many entries");
    }
    UINT64 Number;
    if (AllowFail && SimTextEqualsNoCase(Word, "fail")) {
      // The failure word skips the MaxValue test, since its value may lie above the limit for
      // ordinary entries.
      Number = SIM_PROGRESS_FAILED;
    } else if (!SimReadNumber(Reader, Key, Word, MaxValue, &Number)) {
      return 0;
    }
    Out[(*Count)++] = static_cast<UINT32>(Number);
  }
  return 1;
}

BOOLEAN SimReadDiskMask(SIM_READER* Reader, const CHAR8* Key, const CHAR8* Value, UINT32* Mask) {
  UINT32 Slots[SIM_MAX_DISKS];
  UINT8 Count;
  // The upper limit keeps each slot inside the disk table and the shifts below within the mask.
  // The failure word is not allowed, as it would be no slot.
  if (!SimReadList(Reader, Key, Value, Slots, SIM_MAX_DISKS, &Count, SIM_MAX_DISKS - 1, 0)) {
    return 0;
  }
  *Mask = 0;
  for (UINT8 I = 0; I < Count; I++) {
    // For 0 2 2 the mask goes from 1 to 5, and the second 2 then finds its bit set. An empty list
    // gives mask 0.
    if ((*Mask >> Slots[I]) & 1) {
      return SimFail(Reader, Key, "a disk is named twice");
    }
    *Mask |= 1u << Slots[I];
  }
  return 1;
}

// The limit is the size of the disk table, not the number of slots an instance is configured with.
BOOLEAN SimReadSlot(SIM_READER* Reader, const CHAR8* Key, const CHAR8* Value, UINT8* Slot) {
  UINT64 Number;
  if (!SimReadNumber(Reader, Key, Value, SIM_MAX_DISKS - 1, &Number)) {
    return 0;
  }
  *Slot = static_cast<UINT8>(Number);
  return 1;
}

// A key that is not in the table is no error here: the result is 1 with Known 0, so the caller can
// try it elsewhere or refuse it. A result of 0 means that the key was found but its value is bad.
BOOLEAN SimReadRecordField(SIM_READER* Reader, const SIM_FIELD* Table, UINTN Count, const CHAR8* Key,
                           const CHAR8* Value, VOID* Record, UINT32* Given, BOOLEAN* Known) {
  *Known = 0;
  for (UINTN I = 0; I < Count; I++) {
    const SIM_FIELD* Field = &Table[I];
    if (!SimTextEqualsNoCase(Key, Field->Key)) {
      continue;
    }
    *Known = 1;
    UINT64 Number = 0;
    UINT8 Flag = 0;
    UINT32 DeviceId = 0;
    if (Field->Kind == SIM_KIND_TEXT || Field->Kind == SIM_KIND_TEXT_FULL) {
      // SIM_KIND_TEXT keeps a byte for the NUL, while SIM_KIND_TEXT_FULL may use the whole width:
      // 15 or 16 characters for a width of 16.
      UINTN Most = Field->Kind == SIM_KIND_TEXT ? Field->Width - 1u : Field->Width;
      if (!SimCheckText(Reader, Key, Value)) {
        return 0;
      }
      if (SimTextLength(Value, Most + 1) > Most) {
        return SimFail(Reader, Key, "text too long");
      }
      UINTN Length = SimTextLength(Value, Most);
      CHAR8* Text = static_cast<CHAR8*>(Record) + Field->Offset;
      // Runs over the full width, so the rest of a longer earlier text is wiped out.
      for (UINTN C = 0; C < Field->Width; C++) {
        Text[C] = C < Length ? Value[C] : '\0';
      }
      return 1;
    }
    if (Field->Kind == SIM_KIND_YESNO) {
      if (!SimReadYesNo(Reader, Key, Value, &Flag)) {
        return 0;
      }
      Number = Flag;
    } else if (Field->Kind == SIM_KIND_DISK_ID) {
      if (!SimParseDiskId(Value, &DeviceId)) {
        return SimFail(Reader, Key, "expected a disk id such as 0.3");
      }
      Number = DeviceId;
    } else {
      // The largest value the field can hold: 65535 for a width of 2. Width 8 is handled apart
      // because shifting a 64-bit value by 64 is undefined.
      UINT64 Max = Field->Width >= 8 ? ~0ull : (1ull << (8 * Field->Width)) - 1;
      if (!SimReadNumber(Reader, Key, Value, Max, &Number)) {
        return 0;
      }
    }
    // The bit added to Given next is what later makes SimPutFields write a derived field back.
    SimWriteField(Record, Field, Number);
    *Given |= Field->GivenBit;
    return 1;
  }
  return 1;
}

// Cuts a comment: '#' at the start or after a blank, outside double quotes.
static VOID SimCutComment(CHAR8* Line) {
  BOOLEAN Quoted = 0;
  for (UINTN I = 0; Line[I] != '\0'; I++) {
    // A '#' between quotes is part of the text, so "Disk #1" # note keeps the name and loses the
    // note. After a quote that is never closed, nothing is cut.
    if (Line[I] == '"') {
      Quoted = !Quoted;
    } else if (Line[I] == '#' && !Quoted && (I == 0 || SimIsBlank(Line[I - 1]))) {
      Line[I] = '\0';
      return;
    }
  }
}

static BOOLEAN SimReadLine(SIM_READER* Reader, CHAR8* Raw) {
  // The comment goes first, since cutting it leaves blanks that SimTrim then removes. A line with
  // only a comment becomes empty and counts as good.
  SimCutComment(Raw);
  CHAR8* Line = SimTrim(Raw);
  UINTN Length = SimTextLength(Line, SIM_LINE_SIZE);
  if (Length == 0) {
    return 1;
  }
  if (Line[0] == '[') {
    if (Line[Length - 1] != ']') {
      return SimFail(Reader, Line, "a section header ends with ]");
    }
    return SimReadSection(Reader, Line);
  }
  CHAR8* Equals = Line;
  // Stops at the first equals sign, so a value may contain more of them.
  while (*Equals != '\0' && *Equals != '=') {
    Equals++;
  }
  if (*Equals == '\0') {
    return SimFail(Reader, Line, "expected KEY = VALUE");
  }
  *Equals = '\0';
  CHAR8* Key = SimTrim(Line);
  CHAR8* Value = SimTrim(Equals + 1);
  if (*Key == '\0') {
    return SimFail(Reader, "=", "a key is missing before =");
  }
  UINTN ValueLength = SimTextLength(Value, SIM_LINE_SIZE);
  if (Value[0] == '"') {
    // The length test catches a lone double quote, which would otherwise serve as both the opening
    // and the closing one.
    if (ValueLength < 2 || Value[ValueLength - 1] != '"') {
      return SimFail(Reader, Key, "a quoted text ends with a double quote");
    }
    // Only the outer quotes are removed. Trimming was done before, so blanks inside the quotes
    // stay part of the value.
    Value[ValueLength - 1] = '\0';
    Value++;
  }
  if (Reader->Section == SIM_SECTION_NONE) {
    return SimFail(Reader, Key, "a key comes after a section header such as [disk 0]");
  }
  return SimReadKey(Reader, Key, Value);
}

// Text is limited by Length and needs no closing NUL. With a null or empty Text no line is read,
// and SimFinishScenario alone decides the result.
BOOLEAN SimLoadScenario(const CHAR8* Text, UINTN Length, const CHAR8* FileName, SIM_ERROR* Error) {
  SIM_READER Reader = {FileName, 0, Error, SIM_SECTION_NONE, 0, 0};
  SimClearAll();
  gSimLoad = SIM_LOAD_STATE{};
  if (Error != nullptr) {
    Error->Text[0] = '\0';
  }
  BOOLEAN Good = 1;
  UINTN Position = 0;
  while (Good && Text != nullptr && Position < Length) {
    CHAR8 Line[SIM_LINE_SIZE];
    UINTN Used = 0;
    BOOLEAN TooLong = 0;
    Reader.Line++;
    for (; Position < Length && Text[Position] != '\n'; Position++) {
      if (Text[Position] == '\r') {
        // Carriage returns are dropped, so lines ending in CR LF read like those ending in LF.
        continue;
      }
      if (Text[Position] == '\0') {
        TooLong = 1;  // a NUL inside the text: no scenario holds one
      }
      // Keeps a byte for the NUL. The rest of a line that is too long is still passed over, so
      // Position ends at its line break.
      if (Used + 1 < sizeof(Line)) {
        Line[Used++] = Text[Position];
      } else {
        TooLong = 1;
      }
    }
    // Steps over the line break. After a last line without one, Position ends beyond Length, which
    // the loop test handles.
    Position++;
    Line[Used] = '\0';
    if (TooLong) {
      Good = SimFail(&Reader, "line", "too long or holds a NUL byte");
    } else {
      Good = SimReadLine(&Reader, Line);
    }
  }
  if (Good) {
    Good = SimFinishScenario(Error, FileName);
  }
  // A failed load, in a line or in the final step, must not leave half of a scenario behind.
  if (!Good) {
    SimClearAll();
  }
  return Good;
}
