// The help screen: banner, usage line and the paged list of options.
#pragma once

#include "options.h"

// Laid out for the screen size of the parse.
VOID ShowHelp(const PARSED_OPTIONS* Options);
