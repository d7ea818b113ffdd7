// The input of the whole-run fuzz targets: a command line (first line,
// split at blanks), the keys (second line) and scenario lines appended to
// the default scenario (the rest).
#pragma once

#include <string>

#include "host/host_image_runs.h"

// Keeps one run short: scenario lines beyond this only slow the search.
constexpr size_t kMaxWholeRunInput = 4096;

HOST_RUN_REQUEST WholeRunRequest(const std::string& Input);
