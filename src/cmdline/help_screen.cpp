// The help screen: the banner, a usage line of every option that flows within
// the screen width, and the options with their help texts in two columns,
// word-wrapped and paged. Everything shown comes from the option table.
#include "help_screen.h"

#include "frame/console.h"
#include "frame/pool_memory.h"
#include "frame/text.h"
#include "driver/tool_identity.h"
#include "options.h"

static constexpr const CHAR8* kHelpBanner = "Corvex RAID Utility for Serial ATA - v15.8.0.3109\n";
// An entry with this help text is left out of the screen.
static constexpr const CHAR8* kHiddenHelp = "##HIDE##";
static constexpr const CHAR8* kContinuePrompt = "   - Press any key to continue -";
// Erases the prompt and leaves the cursor at the start of its line.
static constexpr const CHAR8* kErasePrompt = "\r                                \r";

static constexpr CHAR8 kBlanks[] =
    "                                                                                ";
#define BLANKS_AVAILABLE (sizeof(kBlanks) - 1)

static VOID PrintBlanks(UINTN Count) {
  if (Count > BLANKS_AVAILABLE) {
    Count = BLANKS_AVAILABLE;
  }
  ConsolePrint("%s", kBlanks + (BLANKS_AVAILABLE - Count));
}

// The position of the first Character within Text, or -1.
static INT32 FindCharInString(const CHAR8* Text, CHAR8 Character) {
  UINT16 Length = TextLength(Text);
  for (UINT16 Position = 0; Position < Length; Position++) {
    if (Text[Position] == Character) {
      return Position;
    }
  }
  return -1;
}

static INT16 CountLineBreaks(const CHAR8* Text) {
  INT16 Count = 0;
  for (INT32 Position = FindCharInString(Text, '\n'); Position >= 0; Position = FindCharInString(Text, '\n')) {
    Count++;
    Text += Position + 1;
  }
  return Count;
}

static BOOLEAN IsHidden(const OPTION_ENTRY* Entry) {
  return CompareText(Entry->Help, kHiddenHelp, TEXT_COMPARE_ALL) == 0;
}

// "/" and the name, or the usage form of an entry without a name. Formatting
// into the line buffer cuts a label at the screen width.
static UINTN FormatLabel(CHAR8* Buffer, UINT16 Columns, const OPTION_ENTRY* Entry) {
  if (Entry->Name[0] != 0) {
    return FormatText(Buffer, Columns, "/%s", Entry->Name);
  }
  return FormatText(Buffer, Columns, "%s", Entry->Usage);
}

// One more than the longest label, hidden entries included.
static INT16 LabelWidth(CHAR8* Buffer, UINT16 Columns) {
  UINTN Longest = 0;
  for (UINT16 Index = 0; Index < OPTION_TABLE_SIZE; Index++) {
    UINTN Length = FormatLabel(Buffer, Columns, &gOptionTable[Index]);
    if (Length > Longest) {
      Longest = Length;
    }
  }
  return static_cast<INT16>(Longest + 1);
}

// The file name, then every usage form; a form that does not fit starts a
// continuation line indented to the end of the file name.
static VOID PrintUsageLine(CHAR8* Buffer, UINT16 Columns, INT16* LineCount) {
  const INT16 Indent = static_cast<INT16>(TextLength(kToolFileName));
  ConsolePrint("%s", kToolFileName);
  INT16 Room = static_cast<INT16>(Columns - Indent);
  for (UINT16 Index = 0; Index < OPTION_TABLE_SIZE; Index++) {
    const OPTION_ENTRY* Entry = &gOptionTable[Index];
    if (IsHidden(Entry)) {
      continue;
    }
    INT16 Length = static_cast<INT16>(FormatText(Buffer, Columns, " %s", Entry->Usage));
    Room = static_cast<INT16>(Room - Length);
    if (Room < 0) {
      ConsolePrint("\n");
      (*LineCount)++;
      PrintBlanks(static_cast<UINTN>(Indent));
      Room = static_cast<INT16>(Columns - Indent - Length);
    }
    ConsolePrint("%s", Buffer);
  }
}

// The help text word by word from the second column on. A word that would
// reach the last column starts a new line; the blanks and line breaks between
// words are not counted, so a line can run past the screen width.
static VOID PrintHelpText(const CHAR8* Help, UINT16 Columns, INT16 Width, INT16* LineCount) {
  const INT16 TextColumns = static_cast<INT16>(Columns - Width);
  INT16 Room = TextColumns;
  const CHAR8* Word = Help;
  for (;;) {
    const CHAR8* Separator = FindFirstOf(Word, " \n");
    INT16 Length = static_cast<INT16>(Separator != nullptr ? Separator - Word : TextLength(Word));
    if (Room - Length <= 0) {
      ConsolePrint("\n");
      (*LineCount)++;
      PrintBlanks(static_cast<UINTN>(Width + 1));
      Room = TextColumns;
    }
    // "%c" keeps a '%' of the help text as it is.
    for (INT16 Index = 0; Index < Length; Index++) {
      ConsolePrint("%c", Word[Index]);
    }
    Room = static_cast<INT16>(Room - Length);
    if (Separator == nullptr) {
      return;
    }
    // After a line break even an empty word starts a new indented line.
    if (*Separator == '\n') {
      Room = 0;
    }
    ConsolePrint(" ");
    Word = Separator + 1;
  }
}

// Pauses when the screen is full, unless the console reports no size or the
// shell sends the output to a file: output that nobody pages through, such
// as a serial log or a redirected run. Neither then resets the counter.
static VOID PauseWhenScreenFull(UINT16 Rows, INT16* LineCount) {
  if (*LineCount <= static_cast<INT16>(Rows - 2) || ConsoleHasNoSize() || ConsoleIsRedirected()) {
    return;
  }
  ConsolePrint(kContinuePrompt);
  (void)WaitKeyStroke();  // any key goes on
  ConsolePrint(kErasePrompt);
  *LineCount = 0;
}

VOID ShowHelp(const PARSED_OPTIONS* Options) {
  const UINT16 Columns = Options->ScreenColumns;
  CHAR8* Buffer = static_cast<CHAR8*>(AllocateMemory(static_cast<UINTN>(Columns) + 1));
  if (Buffer == nullptr) {
    ConsolePrint(" tmp_buf is NULL. Cannot allocate memory. Exit from function.\n");
    return;
  }
  ConsolePrint("%s\n\n", kHelpBanner);
  INT16 LineCount = static_cast<INT16>(3 + CountLineBreaks(kHelpBanner));

  PrintUsageLine(Buffer, Columns, &LineCount);
  ConsolePrint("\n\n");
  LineCount = static_cast<INT16>(LineCount + 2);

  const INT16 Width = LabelWidth(Buffer, Columns);
  for (UINT16 Index = 0; Index < OPTION_TABLE_SIZE; Index++) {
    const OPTION_ENTRY* Entry = &gOptionTable[Index];
    if (IsHidden(Entry) || (Entry->Name[0] == 0 && Entry->Usage[0] == 0)) {
      continue;
    }
    UINTN LabelLength = FormatLabel(Buffer, Columns, Entry);
    ConsolePrint("%s", Buffer);
    PrintBlanks(static_cast<UINTN>(Width) - LabelLength + 1);
    PrintHelpText(Entry->Help, Columns, Width, &LineCount);
    ConsolePrint("\n");
    LineCount++;
    PauseWhenScreenFull(Options->ScreenRows, &LineCount);
  }
  FreeMemory(Buffer);
}
