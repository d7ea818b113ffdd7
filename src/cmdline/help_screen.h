// The help screen: banner, usage line and the paged list of options.
#pragma once

#include "platform/efi.h"

VOID ShowHelp();
