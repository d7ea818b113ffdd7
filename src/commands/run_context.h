// The run context: one run's state in one record. The main routine makes it
// on its stack, zeroed, and passes it down to the dispatcher, the commands
// and their helpers; a run never sees what an earlier run left behind.
#pragma once

#include "cmdline/options.h"
#include "command.h"
#include "driver/raid_ops.h"
#include "protocol/raid_protocol.h"

struct RUN_CONTEXT {
  // The instances the main routine found and opened, in handle order.
  RAID_INSTANCES Instances;
  // What the parse of the command line found, and the command it asks for
  // (set by the dispatcher before the command runs).
  PARSED_OPTIONS Options;
  const COMMAND_DESCRIPTOR* Command;
  // The controllers the reports go through, in order, each resolved once
  // when the run began, and the one every command addresses (set by the
  // dispatcher once the option rules pass).
  UINT8 ControllerCount;
  const RAID_CONTROLLER* Controllers;
  const RAID_CONTROLLER* Controller;
  // The addressed controller's version table, asked once before the command.
  const RAID_VERSION_TABLE* VersionTable;
  // One byte per disk slot (0 or 1): the disks the running command chose.
  UINT8* DiskSelection;
  // The create command's findings that the volume creation reads.
  UINT8 UseDefaultStripSize;  // 1 when /SS was not given
  UINT8 SizeIsPercent;        // 1 when the /S size is a percentage
};
