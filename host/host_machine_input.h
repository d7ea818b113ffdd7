// The machine's answers given byte for byte by a test, in place of those the
// host firmware makes of the scenario's [machine] and [firmware] sections:
// the SMBIOS entry points and their tables, the clock, the firmware vendor.
// They let a test give the capture what no scenario can say: any SMBIOS
// version, length and maximum size, two entry points that lead to different
// tables, a failing clock or an impossible date, a vendor of any length.
#pragma once

#include <string>
#include <vector>

#include "platform/efi.h"

// One SMBIOS entry point as given, and the structure table it leads to.
struct HOST_SMBIOS_INPUT {
  // Its bytes (the 2.x one from "_SM_", the 3.x one from "_SM3_"); empty:
  // the configuration table holds no entry point of this kind.
  std::vector<UINT8> Entry;
  // The table's bytes. The host places them below 4 GiB (followed by zeros
  // up to HOST_SMBIOS_TABLE_ROOM bytes, so a reader that trusts a larger
  // size finds only zeros there), writes their address into the entry
  // point's address field (2.x: 32 bits at 0x18; 3.x: 64 bits at 0x10) and
  // moves the checksum that covers that field (2.x: the intermediate one;
  // 3.x: the entry point's, when its length covers the field) by as much,
  // so a checksum given right for address 0 stays right and one given wrong
  // stays as wrong. Empty: the address field stays as given.
  std::vector<UINT8> Table;
};

// The room each table is given, zeros after its bytes.
#define HOST_SMBIOS_TABLE_ROOM 0x10000u

struct HOST_MACHINE_INPUT {
  // The configuration table holds exactly these entry points (3.x first),
  // whatever the scenario's smbios and smbios_table keys say.
  bool SmbiosGiven = false;
  HOST_SMBIOS_INPUT Smbios2;
  HOST_SMBIOS_INPUT Smbios3;
  // GetTime answers ClockStatus, and fills in ClockTime as it stands when
  // that is EFI_SUCCESS, whatever the scenario's captured key says.
  bool ClockGiven = false;
  EFI_STATUS ClockStatus = EFI_SUCCESS;
  EFI_TIME ClockTime{};
  // The system table's firmware vendor, of any length and any UCS-2
  // characters, whatever the scenario's firmware_vendor key says.
  bool VendorGiven = false;
  std::u16string FirmwareVendor;
};
