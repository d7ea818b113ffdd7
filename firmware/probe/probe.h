// The probe: lists every RAID_CONFIG_PROTOCOL instance in the system and
// calls each of its operation slots once, printing what comes back. The same
// program runs as Probe.efi under real firmware and on the host firmware, so
// the two outputs can be compared byte for byte.
#pragma once

#include "protocol/raid_protocol.h"

// Finds, opens, probes and closes every instance; 0 when at least one was
// found, 1 otherwise.
INT32 RunProbe();

// Calls every operation slot of one instance, with the one change and the
// commit only when Commit is set (the first instance of a run).
VOID ProbeInstance(RAID_CONFIG_PROTOCOL* Interface, BOOLEAN Commit);

// The image entry of Probe.efi, also what the host runs: records the tables
// and runs the probe; EFI_SUCCESS or EFI_NOT_FOUND.
extern "C" EFI_STATUS EFIAPI ProbeEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);
