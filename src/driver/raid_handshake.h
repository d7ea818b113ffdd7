// The handshake with the driver: every RAID_CONFIG_PROTOCOL instance opened
// in handle order, the test of each one named "SATA", and the closing of
// what was opened. The tool and the capture application both go through
// it; what each prints and when it tests is its own.
#pragma once

#include "protocol/raid_protocol.h"
#include "run_result.h"

// The instances of one run, as the search found them and as far as they
// were opened.
struct RAID_INSTANCES {
  EFI_HANDLE* Handles;                // the search's buffer, the caller's to free
  UINTN Count;                        // handles found
  RAID_CONFIG_PROTOCOL** Interfaces;  // one entry per handle, at least one
  UINTN Opened;                       // the leading handles that are open
};

// What the test makes of one instance.
#define RAID_INSTANCE_UNTESTED 0  // another name: opened, but never tested
#define RAID_INSTANCE_PASSED 1
#define RAID_INSTANCE_REFUSED 2   // another version, or one it cannot prove

// True when the instance is named exactly "SATA": its name is read within
// the bytes of "SATA" and its NUL, never further.
BOOLEAN RaidIsSupportedInstance(const RAID_CONFIG_PROTOCOL* Interface);

// Only an instance named exactly "SATA" is tested: it must speak the
// protocol's version and size and the product version the tool is built
// for. A driver that gives no version table cannot prove its product
// version and is refused. Table receives the table it gave (null when it
// gave none or was not asked).
UINT8 RaidTestInstance(RAID_CONFIG_PROTOCOL* Interface, const RAID_VERSION_TABLE** Table);

// What a caller of the handshake decides for itself.
struct RAID_HANDSHAKE {
  const CHAR8* OpenFailed;  // printed when a handle cannot be opened
  const CHAR8* NoMemory;    // printed when the interface array cannot be had; null: nothing
  // Called with each instance as soon as it is open, in handle order, with
  // Context; any result but RUN_DONE (its message printed) ends the opening
  // there. Null: every handle is only opened.
  RUN_RESULT (*Opened)(VOID* Context, RAID_CONFIG_PROTOCOL* Interface);
  VOID* Context;
};

// Takes the interface array and opens Found->Handles one after the other;
// the first handle that cannot be opened, or that How->Opened does not
// accept, ends the opening. RUN_DONE when every handle is open and
// accepted; RUN_FAILED when the array could not be had; RUN_REFUSED for a
// handle that cannot be opened; otherwise what How->Opened answered.
// Whatever it returns, RaidCloseInstances undoes it.
RUN_RESULT RaidOpenInstances(RAID_INSTANCES* Found, const RAID_HANDSHAKE* How);

// Closes what was opened, last first, and gives the interface array back.
VOID RaidCloseInstances(RAID_INSTANCES* Found);
