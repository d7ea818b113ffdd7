// The command lines the fault sweeps repeat under every fault: every
// command, each in a world it works in (and a few in which it fails on its
// own), grouped so that the groups can run side by side.
#pragma once

#include <cstddef>

struct SWEEP_LINE {
  const char* Group;
  const char* Scenario;  // a file of scenarios/
  const char* Args;      // split at blanks; "double quotes" keep blanks
  const char* Keys;      // enough for every question the command can ask
  const char* Lines;     // scenario lines appended, separated by '\n'; may be empty
  unsigned char Instance;  // the driver instance the tool works with, whose operations are faulted
};

extern const SWEEP_LINE gSweepLines[];
extern const size_t gSweepLineCount;
