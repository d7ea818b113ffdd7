// The reports: information (/I), status (/ST) and version (/V).
#pragma once

#include "commands/command.h"

extern const COMMAND_DESCRIPTOR kInformationReportCommand;
extern const COMMAND_DESCRIPTOR kStatusReportCommand;
extern const COMMAND_DESCRIPTOR kVersionReportCommand;
