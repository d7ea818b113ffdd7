// A command as the dispatcher runs it: the descriptor each command file
// exports, one constant record per command.
#pragma once

#include "cmdline/options.h"

struct RUN_CONTEXT;

// When the dispatcher commits the driver's changes after a command.
enum COMMIT_POLICY : UINT8 {
  COMMIT_NEVER,
  COMMIT_AFTER_SUCCESS,  // after RUN_DONE, with the restart notice unless /Q
  COMMIT_ALWAYS,         // whatever the result, without the notice
};

// An operation a command makes sure the driver offers before it relies on
// it: an empty slot would answer with a value that reads as success or as a
// made-up answer.
struct OPERATION_NEED {
  UINT8 Slot;         // RAID_SLOT_OF
  const CHAR8* Name;  // as the refusal names it
};

// The enums are 8 bits wide on every target.
struct COMMAND_DESCRIPTOR {
  OPTION_ID Option;  // the option that asks for the command
  COMMIT_POLICY Commit;
  UINT8 LimitArguments;  // 1: nothing on the line but the option and its parameters
  UINT8 NeedCount;
  RUN_RESULT (*Run)(RUN_CONTEXT* Run);
  const OPERATION_NEED* Needs;  // NeedCount of them, in the order they are checked
};
