// The tool's whole command-line vocabulary: one entry per option, in the
// order of the help screen, then the spare entries that hold the free
// arguments. What a parse finds is kept beside it, in gOptionState.
#include "options.h"

// Name, usage form, help text, parameter count.
// A "\n" in a help text starts a new line of the help screen; the texts are
// shown exactly as written, trailing blanks included.
constexpr OPTION_ENTRY gOptionTable[OPTION_TABLE_SIZE] = {
    {"?", "[/?]",
     "Displays Help Screen.  Other options ignored.",
     0},
    {"Y", "[/Y]",
     "Suppress any user input. Used with options /C, /D, & /X.",
     0},
    {"Q", "[/Q]",
     "Quiet mode / No output. Should not be used with status commands.\n"
     "\n"
     "COMMANDS - Only one at a time.",
     0},
    {"C", "[/C:vol_name]",
     "Create a volume with the specified name.\n"
     "/S, /DS, /SS, & /L can be specified along with /C.",
     1},
    {"SS", "[/SS:strip_size]",
     "Specify strip size in KB.  Only valid with /C.",
     1},
    {"L", "[/L:raid_level]",
     "Specify RAID Level (0, 1, 10, or 5).  Only valid with /C.",
     1},
    {"S", "[/S:vol_size]",
     "Specify volume size in GB or percentage if a '%' is appended.\n"
     "Percentage must be between 1-100.  Only valid with /C.",
     1},
    {"DS", "[/DS:disk_id]",
     "Selects the disks to be used in the creation of volume.\n"
     "List should be delimited by spaces.",
     1},
    {"D", "[/D:vol_name]",
     "Delete Volume with specified name.",
     1},
    {"X", "[/X]",
     "Remove all metadata from all disks. Use with /DS to delete\n"
     "metadata from selected disks.",
     0},
    {"I", "[/I]",
     "Display All Drive/Volume/Array Information.  /P can be specified.",
     0},
    {"P", "[/P]",
     "Pause display between sections. Only valid with /I or /ST.",
     0},
    {"U", "[/U]",
     "Do not delete the partition table. Only valid with /C on RAID 1 volumes.",
     0},
    {"ST", "[/ST]",
     "Display Volume/RAID/Disk Status.",
     0},
    {"SP", "[/SP]",
     "Marks the selected drive(s) as spare(s). Use with /DS",
     0},
    {"V", "[/V]",
     "Display version information",
     0},
    {"QMV", "[/QMV]",
     "Create a recovery volume. Only valid with /C. Requires /M.",
     0},
    {"Sync", "[/Sync:<Auto|Manual>]",
     "Set sync type for 'Recovery' volume. Only valid with /QMV. ",
     1},
    {"M", "[/M:disk_port]",
     "Specify the port number of the Master disk for 'Recovery' volume. Only\n"
     "valid with /QMV.",
     1},
    {"EM", "[/EM]",
     "Enable only master disk for recovery volume",
     0},
    {"ER", "[/ER]",
     "Enable only recovery disk for recovery volume\n"
     "/EM and /ER actions will result in change from Continuous Update mode\n"
     "to On-Request.",
     0},
    {"CONCAT", "[/CONCAT:device_id_of_fast_drive device_id_of_slow_drive migration_start_in_LBA]",
     "Concatenates drives into Quenta Volume in postfix mode with\n"
     "specified migrations start in blocks.\n"
     " device_id_of_fast_drive - DeviceId of fast drive\n"
     " device_id_of_slow_drive - DeviceId of slow drive\n"
     " migration_start_in_LBA - migration start in LBA\n",
     3},
    {"DECONCAT", "[/DECONCAT:deconcat_mode]",
     "Disables the Quenta Volume Acceleration.\n"
     " deconcat_mode - \"safe\" (preserve user data) or \"unsafe\" (don't preserve user data)\n",
     1},
    {"ACCEL", "[/ACCEL:vol_name1 cache_vol mode]",
     "Specify the volume to accelerate and acceleration mode\n"
     " vol_name1 - volume to accelerate\n"
     " cache_vol - the volume to use as cache\n"
     " mode - \"enh\" for enhanced, \"max\" - maximized",
     3},
    {"RA", "[/RA]",
     "Removes the Disk/Volume Acceleration.",
     0},
    {"SD", "[/SD]",
     "Synchronizes the data from the cache device to the Accelerated Disk/Volume.",
     0},
    {"", "", "", 0},
    {"", "", "", 0},
    {"", "", "", 0},
    {"", "", "", 0},
    {"", "", "", 0},
    {"", "", "", 0},
    {"", "", "", 0},
    {"", "", "", 0},
    {"", "", "", 0},
    {"", "", "", 0},
    {"", "", "", 0},
};

// Runs parallel to gOptionTable: entry N holds what the parse found for option N. Zero
// initialization means not given and no parameters. Params points into the caller's argument
// vector and owns nothing, so that vector must outlive every query.
constinit OPTION_STATE gOptionState[OPTION_TABLE_SIZE] = {};
// Counts named and spare entries together, 26 and 11. The table has to be filled up to this size:
// an entry without an initializer would have a null Name, which the help screen dereferences when
// it measures the labels.
const UINT16 gOptionTableCount = OPTION_TABLE_SIZE;
// Splits the table: options are looked up below this index, free arguments are stored from it on.
// The parser counts it up to the first empty name, here 26. While it is 0, as after a command line
// with no arguments, FindOption finds nothing, every option reads as not given and the dispatcher
// falls through to the help row.
constinit UINT16 gNamedOptionCount = 0;

// The help screen sizes its line buffer from this, plus one for the terminator, and cuts labels to
// it.
constinit UINT16 gScreenColumns = ASSUMED_SCREEN_COLUMNS;
// The help screen pauses once more than this minus 2 lines are out, so after 24 lines at the
// assumed 25 rows.
constinit UINT16 gScreenRows = ASSUMED_SCREEN_ROWS;

// Needed before a second parse in the same image, because ParseCommandLine clears no option state
// itself. Flags left over would make a repeated option count as a duplicate and be ignored, and a
// run without arguments would execute the previous command again.
void ResetOptionTable() {
  // Covers the spare entries too; otherwise old free arguments would keep their places and use up
  // the 11 available.
  for (UINT16 Index = 0; Index < gOptionTableCount; Index++) {
    gOptionState[Index].Flags = 0;
    // The parser reads null as no text after a ':' and then takes the next element. With an old
    // pointer left here, "/D vol" would count its parameter as already held and store "vol" as a
    // free argument.
    gOptionState[Index].Params = nullptr;
  }
  gNamedOptionCount = 0;
  gScreenColumns = ASSUMED_SCREEN_COLUMNS;
  gScreenRows = ASSUMED_SCREEN_ROWS;
}
