// Recorded answers: what a real driver answered to the questions the tool
// asks (disk masks, usable arrays, disk counts, strip sizes, disk ids) and
// the texts it gave, as a capture of that driver wrote them in an [answers]
// section. Read here, looked up by the entry points, and written back.
#include "sim_scenario.h"

// The operations an [answers] line may name, with the number of arguments
// each is asked with. Texts take one argument.
struct SIM_ANSWERABLE {
  UINT8 Slot;
  // Must not exceed SIM_ANSWER_ARGS, the size of the array the reader fills.
  UINT8 ArgCount;
  // Non-zero sends the answer to the Texts list of an instance, zero to its Numbers list.
  UINT8 Text;
};

// The slot comes from the member's offset, so an entry follows its member when the protocol
// changes, and a misspelt member does not compile.
#define SIM_ANSWERABLE_OF(Member, Count, Text) {static_cast<UINT8>(RAID_SLOT_OF(Member)), Count, Text}

// An operation missing here is refused in a scenario. A text entry needs ArgCount 1, since only
// the first argument is passed on for texts.
static constexpr SIM_ANSWERABLE kSimAnswerable[] = {
    SIM_ANSWERABLE_OF(IsArrayUsable, 2, 0),       SIM_ANSWERABLE_OF(GetDiskMask, 2, 0),
    SIM_ANSWERABLE_OF(GetStripSizeMask, 1, 0),    SIM_ANSWERABLE_OF(StripBitToSize, 1, 0),
    SIM_ANSWERABLE_OF(GetDefaultStripSize, 3, 0),
    SIM_ANSWERABLE_OF(GetMinDiskCount, 1, 0),     SIM_ANSWERABLE_OF(CheckDiskCount, 2, 0),
    SIM_ANSWERABLE_OF(StripSizeToBit, 1, 0),      SIM_ANSWERABLE_OF(GetDeviceIdMajor, 1, 0),
    SIM_ANSWERABLE_OF(GetDeviceIdMinor, 1, 0),    SIM_ANSWERABLE_OF(MakeDeviceId, 2, 0),
    SIM_ANSWERABLE_OF(IsRecoveryActionValid, 2, 0), SIM_ANSWERABLE_OF(IsCacheDisk, 1, 0),
    SIM_ANSWERABLE_OF(GetStatusText, 1, 1),
    SIM_ANSWERABLE_OF(GetCodeText, 1, 1),         SIM_ANSWERABLE_OF(GetDiskTypeText, 1, 1),
    SIM_ANSWERABLE_OF(GetInterfaceText, 1, 1),
};

static const SIM_ANSWERABLE* SimAnswerable(UINT8 Slot) {
  for (const SIM_ANSWERABLE& Each : kSimAnswerable) {
    if (Each.Slot == Slot) {
      return &Each;
    }
  }
  return nullptr;
}

// 0xFF marks an operation whose answers are not recorded; the counts in the table stay at 3 or
// below, so the two cannot be confused.
UINT8 SimAnswerArgCount(UINT8 Slot) {
  const SIM_ANSWERABLE* Each = SimAnswerable(Slot);
  return Each != nullptr ? Each->ArgCount : 0xFF;
}

BOOLEAN SimIsTextAnswerSlot(UINT8 Slot) {
  const SIM_ANSWERABLE* Each = SimAnswerable(Slot);
  return Each != nullptr && Each->Text != 0;
}

static BOOLEAN SimSameArgs(const UINT32* A, const UINT32* B, UINT8 Count) {
  for (UINT8 I = 0; I < Count; I++) {
    if (A[I] != B[I]) {
      return 0;
    }
  }
  return 1;
}

// Finds the entry with the same slot and the same first Count arguments. The slot is compared
// first: the reader stores listed slots only, so for an unlisted slot SimSameArgs is not reached
// with the count 0xFF.
static SIM_ANSWER* SimNumberEntry(UINT8 Instance, UINT8 Slot, const UINT32* Args) {
  SIM_ANSWERS* Answers = &gSimAnswers[Instance];
  UINT8 Count = SimAnswerArgCount(Slot);
  for (UINT16 I = 0; I < Answers->Count; I++) {
    if (Answers->Numbers[I].Slot == Slot && SimSameArgs(Answers->Numbers[I].Args, Args, Count)) {
      return &Answers->Numbers[I];
    }
  }
  return nullptr;
}

static SIM_TEXT_ANSWER* SimTextEntry(UINT8 Instance, UINT8 Slot, UINT32 Arg) {
  SIM_ANSWERS* Answers = &gSimAnswers[Instance];
  for (UINT16 I = 0; I < Answers->TextCount; I++) {
    if (Answers->Texts[I].Slot == Slot && Answers->Texts[I].Arg == Arg) {
      return &Answers->Texts[I];
    }
  }
  return nullptr;
}

// Retired answers are passed over, as they describe a model that has since changed. Value is
// written only when the result is 1, and Args must hold as many numbers as the operation takes.
BOOLEAN SimFindAnswer(UINT8 Instance, UINT8 Slot, const UINT32* Args, UINT64* Value) {
  if (Instance >= SIM_MAX_INSTANCES || gSimAnswers[Instance].Retired || SimIsTextAnswerSlot(Slot)) {
    return 0;
  }
  const SIM_ANSWER* Entry = SimNumberEntry(Instance, Slot, Args);
  if (Entry == nullptr) {
    return 0;
  }
  *Value = Entry->Value;
  return 1;
}

// Unlike numbers, texts are still found after retirement. A result of 1 with a null Text means
// that null was the recorded answer; 0 means nothing was recorded.
BOOLEAN SimFindTextAnswer(UINT8 Instance, UINT8 Slot, UINT32 Arg, const CHAR8** Text) {
  if (Instance >= SIM_MAX_INSTANCES || !SimIsTextAnswerSlot(Slot)) {
    return 0;
  }
  const SIM_TEXT_ANSWER* Entry = SimTextEntry(Instance, Slot, Arg);
  if (Entry == nullptr) {
    return 0;
  }
  *Text = Entry->IsNull ? nullptr : Entry->Text;
  return 1;
}

// A captured instance shows the driver's records as they were; once the
// model changes, it derives every field of them itself.
VOID SimRetireAnswers(UINT8 Instance) {
  // The Retired test makes repeated calls cheap: the flags are cleared and the model refreshed
  // once.
  if (Instance >= SIM_MAX_INSTANCES || gSimAnswers[Instance].Retired) {
    return;
  }
  // Set before the Captured test, so an instance that was not captured also drops its number
  // answers but keeps its Given marks.
  gSimAnswers[Instance].Retired = 1;
  if (!gSimConfig.Instances[Instance].Captured) {
    return;
  }
  SIM_MODEL* Model = &gSimWorking[Instance];
  for (SIM_DISK& Disk : Model->Disks) {
    Disk.Given = 0;
  }
  for (SIM_ARRAY& Array : Model->Arrays) {
    Array.Given = 0;
  }
  for (SIM_VOLUME& Volume : Model->Volumes) {
    Volume.Given = 0;
  }
  Model->Quenta.Given = 0;
  // Runs last, when the Given marks of disks, arrays, volumes and Quenta are all cleared.
  SimRefresh(Instance);
}

// The next blank-separated word of Text into Word; false when there is none.
static BOOLEAN SimNextWord(const CHAR8** Text, CHAR8* Word, UINTN Size) {
  const CHAR8* At = *Text;
  while (*At == ' ' || *At == '\t') {
    At++;
  }
  UINTN Length = 0;
  while (*At != '\0' && *At != ' ' && *At != '\t') {
    // One place is kept for the NUL, so an 8-byte Word takes 7 characters. A longer word fails
    // without moving *Text, which lets the caller see that something is left over.
    if (Length + 1 >= Size) {
      return 0;
    }
    Word[Length++] = *At++;
  }
  Word[Length] = '\0';
  *Text = At;
  return Length != 0;
}

static BOOLEAN SimReadTextAnswer(SIM_READER* Reader, const CHAR8* Key, const CHAR8* Value, UINT8 Slot, UINT32 Arg) {
  SIM_ANSWERS* Answers = &gSimAnswers[Reader->Instance];
  SIM_TEXT_ANSWER* Entry = SimTextEntry(Reader->Instance, Slot, Arg);
  // An entry for the same slot and argument is reused, so a later line replaces an earlier one and
  // takes no further room.
  if (Entry == nullptr) {
    if (Answers->TextCount >= SIM_MAX_TEXT_ANSWERS) {
      return SimFail(Reader, Key, "too many text answers");
    }
    Entry = &Answers->Texts[Answers->TextCount++];
  }
  *Entry = SIM_TEXT_ANSWER{};
  Entry->Slot = Slot;
  Entry->Arg = Arg;
  // The bare word null records a null pointer, whereas text "null" records the four letters.
  if (SimTextEqualsNoCase(Value, "null")) {
    Entry->IsNull = 1;
    return 1;
  }
  const CHAR8* Text = Value;
  CHAR8 Word[8];
  if (!SimNextWord(&Text, Word, sizeof(Word)) || !SimTextEqualsNoCase(Word, "text")) {
    return SimFail(Reader, Key, "expected text \"WORDS\" or null");
  }
  while (*Text == ' ' || *Text == '\t') {
    Text++;
  }
  UINTN Length = SimTextLength(Text, SIM_ANSWER_TEXT_SIZE + 2);
  // At least two characters are needed, or a lone quote would count as both the opening and the
  // closing one. Only the outer quotes are checked here, not quotes between them.
  if (Length < 2 || Text[0] != '"' || Text[Length - 1] != '"') {
    return SimFail(Reader, Key, "expected text \"WORDS\" or null");
  }
  Length -= 2;
  // A text of exactly SIM_ANSWER_TEXT_SIZE characters is refused too, since its NUL would not fit.
  if (Length >= SIM_ANSWER_TEXT_SIZE) {
    return SimFail(Reader, Key, "text too long");
  }
  // No NUL is written after the copy; the entry was reset above, so the rest of the text is
  // already zero.
  for (UINTN I = 0; I < Length; I++) {
    Entry->Text[I] = Text[1 + I];
  }
  return SimCheckText(Reader, Key, Entry->Text);
}

// The key holds the operation and its arguments. For "GetDiskMask 4 0" with the value "7", the
// first word gives slot 11, the numbers give Args {4, 0}, and 7 is stored as the answer. Names
// match in any letter case.
BOOLEAN SimReadAnswerKey(SIM_READER* Reader, const CHAR8* Key, const CHAR8* Value) {
  const CHAR8* Rest = Key;
  CHAR8 Word[32];
  if (!SimNextWord(&Rest, Word, sizeof(Word))) {
    return SimFail(Reader, Key, "no operation of that name");
  }
  UINT8 Slot = RAID_FIRST_OPERATION_SLOT;
  while (Slot < RAID_PROTOCOL_SLOTS && !SimTextEqualsNoCase(Word, RaidSlotName(Slot))) {
    Slot++;
  }
  // An unknown name and an operation that is not recorded both end as 0xFF and share one error.
  UINT8 Count = Slot < RAID_PROTOCOL_SLOTS ? SimAnswerArgCount(Slot) : 0xFF;
  if (Count == 0xFF) {
    return SimFail(Reader, Key, "not an operation whose answers are recorded");
  }
  UINT32 Args[SIM_ANSWER_ARGS] = {};
  UINT8 Given = 0;
  for (UINT64 Number; SimNextWord(&Rest, Word, sizeof(Word)); Args[Given++] = static_cast<UINT32>(Number)) {
    // Given is tested before the loop header stores the number, so one argument too many is
    // refused before it could be written past Args.
    if (Given == Count || !SimParseNumber(Word, &Number) || Number > 0xFFFFFFFF) {
      return SimFail(Reader, Key, "expected the operation's arguments as numbers");
    }
  }
  // Catches too few arguments, and also a word too long for Word, which ends the loop with Rest
  // still in front of it. Trailing blanks are accepted.
  if (Given != Count || *Rest != '\0') {
    return SimFail(Reader, Key, "expected the operation's arguments as numbers");
  }
  if (SimIsTextAnswerSlot(Slot)) {
    return SimReadTextAnswer(Reader, Key, Value, Slot, Args[0]);
  }
  SIM_ANSWERS* Answers = &gSimAnswers[Reader->Instance];
  SIM_ANSWER* Entry = SimNumberEntry(Reader->Instance, Slot, Args);
  if (Entry == nullptr) {
    if (Answers->Count >= SIM_MAX_ANSWERS) {
      return SimFail(Reader, Key, "too many answers");
    }
    Entry = &Answers->Numbers[Answers->Count++];
  }
  Entry->Slot = Slot;
  for (UINT8 I = 0; I < SIM_ANSWER_ARGS; I++) {
    Entry->Args[I] = Args[I];
  }
  return SimReadNumber(Reader, Key, Value, 0xFFFFFFFF, &Entry->Value);
}

// Writes the key in the form SimReadAnswerKey takes, such as "GetDiskMask 4 0 = ", so a written
// state can be loaded again.
static VOID SimPutAnswerKey(SIM_OUT* Out, UINT8 Slot, const UINT32* Args, UINT8 Count) {
  SimPut(Out, RaidSlotName(Slot));
  for (UINT8 I = 0; I < Count; I++) {
    SimPut(Out, " ");
    SimPutDecimal(Out, Args[I]);
  }
  SimPut(Out, " = ");
}

VOID SimPutAnswers(SIM_OUT* Out, UINT8 Instance) {
  const SIM_ANSWERS* Answers = &gSimAnswers[Instance];
  // Retired numbers are left out, or loading the written state would bring back answers that no
  // longer fit the changed model. Texts are still written.
  UINT16 Numbers = Answers->Retired ? 0 : Answers->Count;
  if (Numbers == 0 && Answers->TextCount == 0) {
    return;
  }
  SimPut(Out, "\n[answers]\n");
  for (UINT16 I = 0; I < Numbers; I++) {
    const SIM_ANSWER* Entry = &Answers->Numbers[I];
    SimPutAnswerKey(Out, Entry->Slot, Entry->Args, SimAnswerArgCount(Entry->Slot));
    SimPutDecimal(Out, Entry->Value);
    SimPut(Out, "\n");
  }
  for (UINT16 I = 0; I < Answers->TextCount; I++) {
    const SIM_TEXT_ANSWER* Entry = &Answers->Texts[I];
    // The single argument is passed as an array of one, which suits the text operations because
    // each takes one argument.
    SimPutAnswerKey(Out, Entry->Slot, &Entry->Arg, 1);
    if (Entry->IsNull) {
      SimPut(Out, "null\n");
    } else {
      SimPut(Out, "text \"");
      SimPut(Out, Entry->Text);
      SimPut(Out, "\"\n");
    }
  }
}
