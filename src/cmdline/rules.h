// The rules on option combinations, checked once after a successful parse.
#pragma once

#include "platform/efi.h"

// 0 when the command line may run, 1 when a rule refused it (its message has
// been printed).
UINT16 CheckOptionRules();
