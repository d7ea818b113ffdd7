// The queries through which every command reads the parsed command line.
#include "frame/text.h"
#include "options.h"

// Whole names, letters in any case; only the named entries are searched.
INT32 FindOption(const CHAR8* Name) {
  for (UINT16 Index = 0; Index < gNamedOptionCount; Index++) {
    if (CompareTextNoCase(Name, gOptionTable[Index].Name, TEXT_COMPARE_ALL) == 0) {
      return Index;
    }
  }
  return -1;
}

// The index of the named option when the command line gave it, or -1.
static INT32 FindGivenOption(const CHAR8* Name) {
  INT32 Index = FindOption(Name);
  if (Index < 0 || (gOptionState[Index].Flags & OPTION_SPECIFIED) == 0) {
    return -1;
  }
  return Index;
}

UINT8 IsOptionSet(const CHAR8* Name) { return FindGivenOption(Name) >= 0 ? 1 : 0; }

UINT8 GetOptionParams(const CHAR8* Name, UINT16 Count, CHAR8** Params) {
  INT32 Given = FindGivenOption(Name);
  if (Given < 0) {
    return 0;
  }
  for (UINT16 Index = 0; Index < Count && Index < gOptionTable[Given].ParamCount; Index++) {
    Params[Index] = gOptionState[Given].Params[Index];
  }
  return 1;
}

UINT8 GetFreeArguments(UINT16 Count, CHAR8** Arguments) {
  UINT8 Found = 0;
  for (UINT16 Place = 0; Place < Count; Place++) {
    UINT32 Index = static_cast<UINT32>(gNamedOptionCount) + Place;
    Arguments[Place] = nullptr;
    if (Index < gOptionTableCount && (gOptionState[Index].Flags & OPTION_SPECIFIED) != 0) {
      Arguments[Place] = *gOptionState[Index].Params;
      Found = 1;
    }
  }
  return Found;
}

// The whole command line, program name included, may hold the option and
// its parameters and nothing more.
UINT16 CheckOptionArgCount(const CHAR8* Name, UINT16 Argc) {
  INT32 Given = FindGivenOption(Name);
  if (Given < 0 || static_cast<INT32>(Argc) - 2 > static_cast<INT32>(gOptionTable[Given].ParamCount)) {
    return 2;
  }
  return 0;
}
