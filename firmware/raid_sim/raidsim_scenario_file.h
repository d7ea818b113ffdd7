// The driver's scenario file: read into the model at load, written back with
// the committed state after every commit.
#pragma once

#include "platform/efi.h"

// The volume the driver image was loaded from; null until the entry sets it.
extern EFI_HANDLE gRaidSimVolume;

// Loads the scenario file of gRaidSimVolume into the model, or the built-in
// default when the file is absent. On failure prints the reason and leaves
// the model empty.
EFI_STATUS LoadScenarioFile();

// The commit hook: writes the committed state over the scenario file.
VOID WriteCommittedState();
