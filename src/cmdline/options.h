// The option table and the queries every command asks it through.
#pragma once

#include "platform/efi.h"

#define OPTION_SPECIFIED 0x0001u
#define OPTION_TABLE_SIZE 37

// One option as the tool knows it; the table of them is constant.
struct OPTION_ENTRY {
  const CHAR8* Name;   // without its leading character; empty in a spare entry
  const CHAR8* Usage;  // the usage form of the help screen
  const CHAR8* Help;
  UINT16 ParamCount;
};

// What the parse found for the entry of the same index, set at run time.
struct OPTION_STATE {
  UINT16 Flags;
  CHAR8** Params;  // the vector element of the first parameter
};

extern const OPTION_ENTRY gOptionTable[OPTION_TABLE_SIZE];
extern OPTION_STATE gOptionState[OPTION_TABLE_SIZE];
extern const UINT16 gOptionTableCount;
extern UINT16 gNamedOptionCount;
extern UINT16 gScreenColumns;
extern UINT16 gScreenRows;

// The console size the help screen lays itself out for, whatever the real
// console is; set again by every parse.
#define ASSUMED_SCREEN_COLUMNS 80
#define ASSUMED_SCREEN_ROWS 25

// 0 parsed, 1 nothing to parse, 2 refused (the reason has been printed).
UINT16 ParseCommandLine(UINT16 Argc, CHAR8** Argv);
INT32 FindOption(const CHAR8* Name);
UINT8 IsOptionSet(const CHAR8* Name);
UINT8 GetOptionParams(const CHAR8* Name, UINT16 Count, CHAR8** Params);
UINT8 GetFreeArguments(UINT16 Count, CHAR8** Arguments);
UINT16 CheckOptionArgCount(const CHAR8* Name, UINT16 Argc);

// Clears what the parse found, as in a freshly loaded image.
void ResetOptionTable();
