// The reports: information (/I), status (/ST) and version (/V).
#pragma once

#include "platform/efi.h"

VOID InformationReport();
UINT16 StatusReport();
UINT16 VersionReport();
