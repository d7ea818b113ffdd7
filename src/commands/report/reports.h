// The reports: information (/I), status (/ST) and version (/V).
#pragma once

#include "commands/run_context.h"

VOID InformationReport(RUN_CONTEXT* Run);
UINT16 StatusReport(RUN_CONTEXT* Run);
UINT16 VersionReport(RUN_CONTEXT* Run);
