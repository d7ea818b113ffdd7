// The help screen as a command.
#pragma once

#include "command.h"

extern const COMMAND_DESCRIPTOR kHelpCommand;
