// The tool's whole command-line vocabulary: one entry per option, in the
// order of the help screen, then the spare entries that hold the free
// arguments.
#include "options.h"

// A spare entry: no name, and on the help screen's usage line only the blank
// before its empty usage form.
#define SPARE_ENTRY {OPTION_NAMED_COUNT, OPTION_MODIFIER, 0, "", "", ""}

// Id, kind, parameter count, name, usage form, help text.
// A "\n" in a help text starts a new line of the help screen; the texts are
// shown exactly as written, trailing blanks included.
constexpr OPTION_ENTRY gOptionTable[OPTION_TABLE_SIZE] = {
    {OPTION_HELP, OPTION_COMMAND, 0, "?", "[/?]",
     "Displays Help Screen.  Other options ignored."},
    {OPTION_Y, OPTION_SHARED, 0, "Y", "[/Y]",
     "Suppress any user input. Used with options /C, /D, & /X."},
    {OPTION_Q, OPTION_SHARED, 0, "Q", "[/Q]",
     "Quiet mode / No output. Should not be used with status commands.\n"
     "\n"
     "COMMANDS - Only one at a time."},
    {OPTION_C, OPTION_COMMAND, 1, "C", "[/C:vol_name]",
     "Create a volume with the specified name.\n"
     "/S, /DS, /SS, & /L can be specified along with /C."},
    {OPTION_SS, OPTION_MODIFIER, 1, "SS", "[/SS:strip_size]",
     "Specify strip size in KB.  Only valid with /C."},
    {OPTION_L, OPTION_MODIFIER, 1, "L", "[/L:raid_level]",
     "Specify RAID Level (0, 1, 10, or 5).  Only valid with /C."},
    {OPTION_S, OPTION_MODIFIER, 1, "S", "[/S:vol_size]",
     "Specify volume size in GB or percentage if a '%' is appended.\n"
     "Percentage must be between 1-100.  Only valid with /C."},
    {OPTION_DS, OPTION_SHARED, 1, "DS", "[/DS:disk_id]",
     "Selects the disks to be used in the creation of volume.\n"
     "List should be delimited by spaces."},
    {OPTION_D, OPTION_COMMAND, 1, "D", "[/D:vol_name]",
     "Delete Volume with specified name."},
    {OPTION_X, OPTION_COMMAND, 0, "X", "[/X]",
     "Remove all metadata from all disks. Use with /DS to delete\n"
     "metadata from selected disks."},
    {OPTION_I, OPTION_COMMAND, 0, "I", "[/I]",
     "Display All Drive/Volume/Array Information.  /P can be specified."},
    {OPTION_P, OPTION_SHARED, 0, "P", "[/P]",
     "Pause display between sections. Only valid with /I or /ST."},
    {OPTION_U, OPTION_MODIFIER, 0, "U", "[/U]",
     "Do not delete the partition table. Only valid with /C on RAID 1 volumes."},
    {OPTION_ST, OPTION_COMMAND, 0, "ST", "[/ST]",
     "Display Volume/RAID/Disk Status."},
    {OPTION_SP, OPTION_COMMAND, 0, "SP", "[/SP]",
     "Marks the selected drive(s) as spare(s). Use with /DS"},
    {OPTION_V, OPTION_COMMAND, 0, "V", "[/V]",
     "Display version information"},
    {OPTION_QMV, OPTION_MODIFIER, 0, "QMV", "[/QMV]",
     "Create a recovery volume. Only valid with /C. Requires /M."},
    {OPTION_SYNC, OPTION_MODIFIER, 1, "Sync", "[/Sync:<Auto|Manual>]",
     "Set sync type for 'Recovery' volume. Only valid with /QMV. "},
    {OPTION_M, OPTION_MODIFIER, 1, "M", "[/M:disk_port]",
     "Specify the port number of the Master disk for 'Recovery' volume. Only\n"
     "valid with /QMV."},
    {OPTION_EM, OPTION_COMMAND, 0, "EM", "[/EM]",
     "Enable only master disk for recovery volume"},
    {OPTION_ER, OPTION_COMMAND, 0, "ER", "[/ER]",
     "Enable only recovery disk for recovery volume\n"
     "/EM and /ER actions will result in change from Continuous Update mode\n"
     "to On-Request."},
    {OPTION_CONCAT, OPTION_COMMAND, 3, "CONCAT",
     "[/CONCAT:device_id_of_fast_drive device_id_of_slow_drive migration_start_in_LBA]",
     "Concatenates drives into Quenta Volume in postfix mode with\n"
     "specified migrations start in blocks.\n"
     " device_id_of_fast_drive - DeviceId of fast drive\n"
     " device_id_of_slow_drive - DeviceId of slow drive\n"
     " migration_start_in_LBA - migration start in LBA\n"},
    {OPTION_DECONCAT, OPTION_COMMAND, 1, "DECONCAT", "[/DECONCAT:deconcat_mode]",
     "Disables the Quenta Volume Acceleration.\n"
     " deconcat_mode - \"safe\" (preserve user data) or \"unsafe\" (don't preserve user data)\n"},
    {OPTION_ACCEL, OPTION_COMMAND, 3, "ACCEL", "[/ACCEL:vol_name1 cache_vol mode]",
     "Specify the volume to accelerate and acceleration mode\n"
     " vol_name1 - volume to accelerate\n"
     " cache_vol - the volume to use as cache\n"
     " mode - \"enh\" for enhanced, \"max\" - maximized"},
    {OPTION_RA, OPTION_COMMAND, 0, "RA", "[/RA]",
     "Removes the Disk/Volume Acceleration."},
    {OPTION_SD, OPTION_COMMAND, 0, "SD", "[/SD]",
     "Synchronizes the data from the cache device to the Accelerated Disk/Volume."},
    SPARE_ENTRY,
    SPARE_ENTRY,
    SPARE_ENTRY,
    SPARE_ENTRY,
    SPARE_ENTRY,
    SPARE_ENTRY,
    SPARE_ENTRY,
    SPARE_ENTRY,
    SPARE_ENTRY,
    SPARE_ENTRY,
    SPARE_ENTRY,
};

// An option's id is its index, the named entries come first and only they
// have a name: the queries index the table by id, and the name search covers
// the named entries alone.
static constexpr BOOLEAN IdsAreIndexes() {
  for (UINT16 Index = 0; Index < OPTION_TABLE_SIZE; Index++) {
    const OPTION_ENTRY& Entry = gOptionTable[Index];
    const BOOLEAN Named = Index < OPTION_NAMED_COUNT;
    const UINT16 Id = Named ? Index : static_cast<UINT16>(OPTION_NAMED_COUNT);
    if (Entry.Id != Id || (Entry.Name[0] != 0) != Named) {
      return 0;
    }
  }
  return 1;
}
static_assert(IdsAreIndexes(), "the option ids must follow the table's order");
