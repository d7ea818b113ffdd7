// The simulated SATA RAID controller: a model of disks, arrays and volumes
// behind RAID_CONFIG_PROTOCOL, loaded from a scenario text. Freestanding: the
// same code runs in the host firmware and in the RaidSim.efi driver.
#pragma once

#include "format/scenario_limits.h"
#include "format/scenario_machine.h"
#include "protocol/raid_slots.h"
#include "protocol/raid_protocol.h"

// The firmware services whose calls the host firmware can make fail, each
// on the n-th call (and, when asked, every later one).
#define SIM_FAULT_OPEN_PROTOCOL 0
#define SIM_FAULT_CLOSE_PROTOCOL 1
#define SIM_FAULT_WAIT_FOR_EVENT 2
#define SIM_FAULT_READ_KEY_STROKE 3
#define SIM_FAULT_OUTPUT_STRING 4
#define SIM_FAULT_QUERY_MODE 5
#define SIM_FAULT_PCI_READ 6
#define SIM_FAULT_COUNT 7

struct SIM_SERVICE_FAULT {
  UINT32 Call;   // the call that fails, 1-based; 0 none
  UINT8 Onward;  // every later call fails too
};

// The scenario key of each fault, in the order of the numbers above.
extern const CHAR8* const gSimFaultKeys[SIM_FAULT_COUNT];

// Which SMBIOS entry points the host firmware's configuration table holds.
// By default a scenario with a [machine] section offers both, one without
// offers none, as the host firmware always did.
#define SIM_SMBIOS_DEFAULT 0
#define SIM_SMBIOS_NONE 1
#define SIM_SMBIOS_ENTRY2 2
#define SIM_SMBIOS_ENTRY3 3
#define SIM_SMBIOS_BOTH 4
#define SIM_SMBIOS_WORDS 5

// What the SMBIOS table holds: the machine's system record, or a table
// broken in one way, for the capture's checks of outside input.
#define SIM_SMBIOS_TABLE_SYSTEM 0           // BIOS record, system record, end
#define SIM_SMBIOS_TABLE_NO_SYSTEM 1        // no system record
#define SIM_SMBIOS_TABLE_SHORT_SYSTEM 2     // a system record without its UUID (SMBIOS 2.0)
#define SIM_SMBIOS_TABLE_BAD_LENGTH 3       // the first record's length is shorter than its header
#define SIM_SMBIOS_TABLE_PAST_END 4         // the system record's length runs past the table
#define SIM_SMBIOS_TABLE_UNENDED_STRINGS 5  // the table ends inside the system record's strings
#define SIM_SMBIOS_TABLE_STRING_INDEX 6     // the serial names a string the record lacks
#define SIM_SMBIOS_TABLE_BAD_CHECKSUM 7     // the entry points' checksums are wrong
#define SIM_SMBIOS_TABLE_WORDS 8

// The scenario words of each, in the order of the numbers above.
extern const CHAR8* const gSimSmbiosWords[SIM_SMBIOS_WORDS];
extern const CHAR8* const gSimSmbiosTableWords[SIM_SMBIOS_TABLE_WORDS];

// The firmware side of a scenario. Only the host firmware can honour it;
// real firmware is what it is.
struct SIM_FIRMWARE {
  UINT8 ShellInterface;    // offer the legacy shell interface (default 0)
  UINT8 ShellParameters;   // offer the shell parameters protocol (default 1)
  UINT8 HasConsole;        // ConOut present in the system table (default 1)
  UINT16 ConsoleColumns;   // current text mode (default 80 x 25; 0 x 0 allowed)
  UINT16 ConsoleRows;
  UINT8 HasPciRootBridge;  // default 1
  UINT16 PciDeviceId;      // device identifier at 0:31.0
  UINT32 FailAllocation;   // the n-th pool allocation fails (1-based; 0 none)
  UINT8 OutputToFile;      // the shell sends the console output to a file (default 0)
  UINT8 HasKeyboard;       // ConIn present in the system table (default 1)
  SIM_SERVICE_FAULT Faults[SIM_FAULT_COUNT];
  UINT8 Smbios = SIM_SMBIOS_DEFAULT;
  UINT8 SmbiosTable = SIM_SMBIOS_TABLE_SYSTEM;
};

// "FILE:LINE: KEY: what is wrong"
struct SIM_ERROR {
  CHAR8 Text[200];
};

// Loads a scenario; later lines override earlier ones, so a base scenario
// followed by a few lines changes just those fields. On failure Error names
// the file, line and key, and the model is left empty.
BOOLEAN SimLoadScenario(const CHAR8* Text, UINTN Length, const CHAR8* FileName, SIM_ERROR* Error);

// The shipped default scenario, built in.
extern const CHAR8 gSimDefaultScenario[];

const SIM_FIRMWARE* SimFirmware();
const SIM_MACHINE* SimMachine();
// True when the host firmware offers an SMBIOS table with this entry point
// (SIM_SMBIOS_ENTRY2 or SIM_SMBIOS_ENTRY3).
BOOLEAN SimOffersSmbios(UINT8 Entry);
UINT8 SimInstanceCount();
RAID_CONFIG_PROTOCOL* SimInstance(UINT8 Index);

// Committed state: CommitChanges copies the working model to the committed
// one. SimWriteState writes the committed state as scenario text and returns
// its length, or 0 when it does not fit.
UINT32 SimCommitCount();
UINTN SimWriteState(CHAR8* Buffer, UINTN Size);

// Called after every CommitChanges, so a driver image can write the
// committed state back to its scenario file at once.
typedef VOID (*SIM_COMMIT_HOOK)(VOID);
VOID SimSetCommitHook(SIM_COMMIT_HOOK Hook);

// The driver call log: every operation called, in order.
struct SIM_CALL {
  UINT8 Slot;
  UINT8 Instance;
  UINT64 Args[4];
  UINT64 Result;
};
#define SIM_CALL_LOG_SIZE 8192

UINT32 SimCallCount();
// Calls of a changing operation since the log was emptied, also those past
// the end of the log: a run that may only ask is judged on all of them.
UINT32 SimChangingSlotCallCount();
// Empties the log; every load of a scenario starts with an empty one, and a
// driver image that serves many runs empties it between them.
VOID SimResetCallLog();
const SIM_CALL* SimCallAt(UINT32 Index);
// True for the operations that change the controller (create with Commit 1,
// delete, select, reset, spare, accelerate, commit, ...).
BOOLEAN SimIsChangingCall(const SIM_CALL* Call);
// True for a changing call whose answer says it failed: a non-zero status in
// the width the operation answers in. Operations whose answer the tool does
// not take as a verdict (marking a disk, preparing a cache write-back, the
// commit, finishing the write-back) never count as failed.
BOOLEAN SimChangingCallFailed(const SIM_CALL* Call);
// True for an operation some call of which changes the controller, whatever
// the arguments of a given call.
BOOLEAN SimIsChangingSlot(UINT8 Slot);
