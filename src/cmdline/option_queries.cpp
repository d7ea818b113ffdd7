// The queries through which every command reads the parsed command line.
#include "frame/text.h"
#include "options.h"

// Whole names, letters in any case; only the named entries are searched.
INT32 FindOption(const CHAR8* Name) {
  for (UINT16 Index = 0; Index < OPTION_NAMED_COUNT; Index++) {
    if (CompareTextNoCase(Name, gOptionTable[Index].Name, TEXT_COMPARE_ALL) == 0) {
      return Index;
    }
  }
  return -1;
}

BOOLEAN GetOptionParams(const PARSED_OPTIONS* Options, OPTION_ID Id, UINT16 Count, CHAR8** Params) {
  if (!IsOptionGiven(Options, Id)) {
    return 0;
  }
  for (UINT16 Index = 0; Index < Count && Index < gOptionTable[Id].ParamCount; Index++) {
    Params[Index] = Options->States[Id].Params[Index];
  }
  return 1;
}

BOOLEAN GetFreeArguments(const PARSED_OPTIONS* Options, UINT16 Count, CHAR8** Arguments) {
  BOOLEAN Found = 0;
  for (UINT16 Place = 0; Place < Count; Place++) {
    UINT32 Index = static_cast<UINT32>(OPTION_NAMED_COUNT) + Place;
    Arguments[Place] = nullptr;
    if (Index < OPTION_TABLE_SIZE && (Options->States[Index].Flags & OPTION_SPECIFIED) != 0) {
      Arguments[Place] = *Options->States[Index].Params;
      Found = 1;
    }
  }
  return Found;
}

// The whole command line, program name included, may hold the option and
// its parameters and nothing more.
RUN_RESULT CheckOptionArgCount(const PARSED_OPTIONS* Options, OPTION_ID Id, UINT16 Argc) {
  if (!IsOptionGiven(Options, Id) || static_cast<INT32>(Argc) - 2 > static_cast<INT32>(gOptionTable[Id].ParamCount)) {
    return RUN_REFUSED;
  }
  return RUN_DONE;
}
