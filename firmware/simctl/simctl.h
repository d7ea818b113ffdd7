// What SimCtl's pieces offer its main routine.
#pragma once

#include "frame/text.h"

// "SimCtl smbios none|no_system" (simctl_smbios.cpp).
INT32 ChangeSmbios(const CHAR8* How);
