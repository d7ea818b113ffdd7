// The version report (/V): the tool's version, the driver version behind
// each controller, and the maker's copyright line.
#include "commands/run_context.h"
#include "frame/console.h"
#include "driver/raid_ops.h"
#include "driver/tool_identity.h"
#include "reports.h"

static constexpr const CHAR8* kCopyrightLine = "Copyright (c) 2026 Corvex. All rights reserved.";

static RUN_RESULT VersionReport(RUN_CONTEXT* Run) {
  ConsolePrint("%s %s Version:    %s\n", kProductName, kToolFileName, kToolVersion);
  for (UINT8 Index = 0; Index < Run->ControllerCount; Index++) {
    const RAID_CONTROLLER* Controller = &Run->Controllers[Index];
    // Asked afresh: the table the run started with belongs to the current
    // controller only, and each controller reports its own driver.
    const RAID_VERSION_TABLE* Table = GetVersionTable(Controller);
    if (Table == nullptr) {
      ConsolePrint("ERROR: failed to retrieve version table from driver.  Exiting\n");
      return RUN_FAILED;
    }
    ConsolePrint("%s %s EFI Driver Version: %d.%d.%d.%d\n", kProductName, Controller->Name,
                 Table->Entry[VERSION_ENTRY_MAJOR], Table->Entry[VERSION_ENTRY_MINOR],
                 Table->Entry[VERSION_ENTRY_BUILD], Table->Entry[VERSION_ENTRY_REVISION]);
  }
  ConsolePrint("%s\n", kCopyrightLine);
  return RUN_DONE;
}

constexpr COMMAND_DESCRIPTOR kVersionReportCommand = {OPTION_V, COMMIT_NEVER, 0, 0, VersionReport, nullptr};
