// The run context: one run's state in one record. The main routine makes it
// on its stack, zeroed, and passes it down to the dispatcher, the commands
// and their helpers; a run never sees what an earlier run left behind.
#pragma once

#include "cmdline/options.h"
#include "protocol/raid_protocol.h"

struct RUN_CONTEXT {
  // What the parse of the command line found.
  PARSED_OPTIONS Options;
  // The controllers the reports go through, in order, and the one every
  // command addresses (set by the dispatcher once the option rules pass).
  UINT8 ControllerCount;
  const CHAR8* const* ControllerNames;
  const CHAR8* Controller;
  // The addressed controller's version table, asked once before the command.
  const RAID_VERSION_TABLE* VersionTable;
  // One byte per disk slot (0 or 1): the disks the running command chose.
  UINT8* DiskSelection;
  // The create command's findings that the volume creation reads.
  UINT8 UseDefaultStripSize;  // 1 when /SS was not given
  UINT8 SizeIsPercent;        // 1 when the /S size is a percentage
};
