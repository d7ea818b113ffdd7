// The help screen as a command: what runs when the command line names no
// other command, /? or not.
#include "help_command.h"

#include "cmdline/help_screen.h"
#include "run_context.h"

static UINT16 HelpCommand(RUN_CONTEXT* Run) {
  ShowHelp(&Run->Options);
  return 0;
}

constexpr COMMAND_DESCRIPTOR kHelpCommand = {OPTION_HELP, COMMIT_NEVER, 0, 0, HelpCommand, nullptr};
