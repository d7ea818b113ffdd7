// The one table of the tool's commands: the descriptors the command files
// export, in the dispatcher's order.
#include "command_table.h"

#include "accel/accel_commands.h"
#include "help_command.h"
#include "report/reports.h"
#include "volume/volume_commands.h"

constexpr const COMMAND_DESCRIPTOR* const kCommandTable[COMMAND_TABLE_SIZE] = {
    &kInformationReportCommand,
    &kStatusReportCommand,
    &kCreateCommand,
    &kDeleteCommand,
    &kResetDisksCommand,
    &kMarkSparesCommand,
    &kVersionReportCommand,
    &kEnableMasterDiskCommand,
    &kEnableRecoveryDiskCommand,
    &kConcatenateCommand,
    &kDeconcatenateCommand,
    &kAccelerateCommand,
    &kRemoveAccelerationCommand,
    &kSynchronizeCacheCommand,
    &kHelpCommand,
};
