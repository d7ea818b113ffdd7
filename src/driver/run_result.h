// What a step of a run came to. Every function of the tool that reports
// success or failure says it with these values and no other, so a result
// reads the same wherever it is passed on.
#pragma once

#include "platform/efi.h"

enum RUN_RESULT : UINT8 {
  RUN_DONE = 0,     // did what it was asked
  RUN_REFUSED = 1,  // refused before changing anything: the input, or what the driver reports, rules it out
  RUN_FAILED = 2,   // asked the driver and the driver failed it
};
