// The rules on option combinations, checked once after a successful parse.
#pragma once

#include "options.h"

// RUN_DONE when the command line may run, RUN_REFUSED when a rule refused it
// (its message has been printed). Help overrides every rule; otherwise at
// most one option of the kind OPTION_COMMAND may be given.
RUN_RESULT CheckOptionRules(const PARSED_OPTIONS* Options);
