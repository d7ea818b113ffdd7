// The option table, the record a parse fills, and the queries every command
// asks that record through.
#pragma once

#include "driver/run_result.h"
#include "platform/efi.h"

#define OPTION_SPECIFIED 0x0001u
#define OPTION_TABLE_SIZE 37

// Every named option, in the order of the table (the order of the help
// screen): an option's id is its index in the table, so asking for an option
// is an index, and an option that does not exist does not compile.
enum OPTION_ID : UINT8 {
  OPTION_HELP,
  OPTION_Y,
  OPTION_Q,
  OPTION_C,
  OPTION_SS,
  OPTION_L,
  OPTION_S,
  OPTION_DS,
  OPTION_D,
  OPTION_X,
  OPTION_I,
  OPTION_P,
  OPTION_U,
  OPTION_ST,
  OPTION_SP,
  OPTION_V,
  OPTION_QMV,
  OPTION_SYNC,
  OPTION_M,
  OPTION_EM,
  OPTION_ER,
  OPTION_CONCAT,
  OPTION_DECONCAT,
  OPTION_ACCEL,
  OPTION_RA,
  OPTION_SD,
  // The count of named options; the spare entries that hold the free
  // arguments follow them and have no id of their own.
  OPTION_NAMED_COUNT,
};

// What an option is to the rules on combinations.
enum OPTION_KIND : UINT8 {
  OPTION_COMMAND,   // runs a command: one command per command line
  OPTION_MODIFIER,  // changes how one command runs
  OPTION_SHARED,    // changes how several commands run
};

// One entry of the option table; the table is constant.
struct OPTION_ENTRY {
  OPTION_ID Id;  // its index; OPTION_NAMED_COUNT in a spare entry
  OPTION_KIND Kind;
  UINT16 ParamCount;
  const CHAR8* Name;   // without its leading character; empty in a spare entry
  const CHAR8* Usage;  // the usage form of the help screen
  const CHAR8* Help;
};

extern const OPTION_ENTRY gOptionTable[OPTION_TABLE_SIZE];

// What the parse found for the entry of the same index.
struct OPTION_STATE {
  UINT16 Flags;
  CHAR8** Params;  // the vector element of the first parameter
};

// The console size the help screen lays itself out for, whatever the real
// console is.
#define ASSUMED_SCREEN_COLUMNS 80
#define ASSUMED_SCREEN_ROWS 25

// What one parse of a command line found: every option given and where its
// parameters lie (the parameters stay in the argument vector), the free
// arguments in the spare entries, and the screen size the help screen uses.
struct PARSED_OPTIONS {
  OPTION_STATE States[OPTION_TABLE_SIZE];
  UINT16 ScreenColumns;
  UINT16 ScreenRows;
};

// Parses the whole command line (the program name first) into Options,
// which it clears first: RUN_DONE, or RUN_REFUSED after printing why. The
// parser may cut and move the vector's elements; Options points into them.
RUN_RESULT ParseCommandLine(UINT16 Argc, CHAR8** Argv, PARSED_OPTIONS* Options);

// The id of the named option (whole name, letters in any case), or -1.
INT32 FindOption(const CHAR8* Name);

inline BOOLEAN IsOptionGiven(const PARSED_OPTIONS* Options, OPTION_ID Id) {
  return (Options->States[Id].Flags & OPTION_SPECIFIED) != 0;
}

// When the option was given, copies up to Count of its parameters (never
// more than it takes) into Params and returns true; otherwise touches nothing.
BOOLEAN GetOptionParams(const PARSED_OPTIONS* Options, OPTION_ID Id, UINT16 Count, CHAR8** Params);

// Fills Arguments with the first Count free arguments, null where there is
// none; true when there was at least one.
BOOLEAN GetFreeArguments(const PARSED_OPTIONS* Options, UINT16 Count, CHAR8** Arguments);

// RUN_DONE when the option was given and the whole command line (Argc
// elements, the program name included) holds nothing but the option and its
// parameters; RUN_REFUSED otherwise.
RUN_RESULT CheckOptionArgCount(const PARSED_OPTIONS* Options, OPTION_ID Id, UINT16 Argc);
