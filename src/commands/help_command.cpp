// The help screen as a command: what runs when the command line names no
// other command, /? or not.
#include "help_command.h"

#include "cmdline/help_screen.h"
#include "run_context.h"

static RUN_RESULT HelpCommand(RUN_CONTEXT* Run) {
  ShowHelp(&Run->Options);
  return RUN_DONE;
}

constexpr COMMAND_DESCRIPTOR kHelpCommand = {OPTION_HELP, COMMIT_NEVER, 0, 0, HelpCommand, nullptr};
