// The command-line parser: walks the argument vector once, marks every option
// given, records where its parameters lie and keeps the free arguments.
#include "frame/console.h"
#include "frame/text.h"
#include "options.h"

#define ENTRY_REFUSED (-1)

static BOOLEAN IsOptionCharacter(CHAR8 Character) {
  return Character == '/' || Character == '-' || Character == '+';
}

// A free argument takes the next spare entry; the spare entries follow the
// named ones, so at most 11 free arguments fit.
static INT32 PlaceFreeArgument(PARSED_OPTIONS* Options, CHAR8** Element) {
  for (UINT16 Index = OPTION_NAMED_COUNT; Index < OPTION_TABLE_SIZE; Index++) {
    OPTION_STATE* State = &Options->States[Index];
    if ((State->Flags & OPTION_SPECIFIED) == 0) {
      State->Flags |= OPTION_SPECIFIED;
      State->Params = Element;
      return Index;
    }
  }
  return ENTRY_REFUSED;
}

// Places one element of the vector: the index of its entry, or ENTRY_REFUSED.
// An option element is cut at its first '+', '-' or ':' (so a refusal shows
// only the part before it), and after a ':' the element is moved to the text
// behind it, which becomes the first parameter when it is not empty.
static INT32 ParseArgument(PARSED_OPTIONS* Options, CHAR8** Element) {
  CHAR8* Text = *Element;
  if (!IsOptionCharacter(Text[0])) {
    return PlaceFreeArgument(Options, Element);
  }
  CHAR8* Separator = FindFirstOf(Text + 1, "+-:");
  CHAR8 SeparatorCharacter = 0;
  if (Separator != nullptr) {
    SeparatorCharacter = *Separator;
    *Separator = 0;
  }
  INT32 Index = FindOption(Text + 1);
  if (Index < 0) {
    return ENTRY_REFUSED;
  }
  const OPTION_ENTRY* Entry = &gOptionTable[Index];
  OPTION_STATE* State = &Options->States[Index];
  if ((State->Flags & OPTION_SPECIFIED) != 0) {
    ConsolePrint("Warning: Option /%s has already been specified and will be ignored.\n", Entry->Name);
    return Index;
  }
  State->Flags |= OPTION_SPECIFIED;
  // After '+' or '-' the rest is ignored: parameters come from the elements
  // that follow.
  if (SeparatorCharacter != ':') {
    return Index;
  }
  if (Entry->ParamCount == 0) {
    return ENTRY_REFUSED;
  }
  *Element = Separator + 1;
  if ((*Element)[0] != 0) {
    State->Params = Element;
  }
  return Index;
}

RUN_RESULT ParseCommandLine(UINT16 Argc, CHAR8** Argv, PARSED_OPTIONS* Options) {
  // Every parse starts from an empty record, whatever the record held.
  FillBytes(Options, 0, sizeof(*Options));
  Options->ScreenColumns = ASSUMED_SCREEN_COLUMNS;
  Options->ScreenRows = ASSUMED_SCREEN_ROWS;

  for (UINT16 Position = 1; Position < Argc; Position++) {
    INT32 Index = ParseArgument(Options, &Argv[Position]);
    if (Index == ENTRY_REFUSED) {
      ConsolePrint("%s is an unexpected parameter.\n", Argv[Position]);
      return RUN_REFUSED;
    }
    const OPTION_ENTRY* Entry = &gOptionTable[Index];
    OPTION_STATE* State = &Options->States[Index];
    if (Entry->ParamCount == 0) {
      continue;
    }
    // The parameters are consecutive elements: the text after the ':' when
    // there was one, then as many following elements as are still needed.
    UINT16 Held = 0;
    if (State->Params == nullptr) {
      State->Params = &Argv[Position + 1];
    } else if ((*State->Params)[0] != 0) {
      Held = 1;
    }
    while (Held < Entry->ParamCount) {
      if (Position + 1 >= Argc || IsOptionCharacter(Argv[Position + 1][0])) {
        ConsolePrint("Missing parameter for %s\n", Entry->Usage);
        return RUN_REFUSED;
      }
      Held++;
      Position++;
    }
  }
  return RUN_DONE;
}
