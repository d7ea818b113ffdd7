// The SMBIOS entry points and the record header, and the system information
// record (type 1), as far as a reader of the machine's identity needs them.
// The firmware publishes an entry point in the system table's configuration
// table; the structure table it points to is outside input.
#pragma once

#include "efi.h"

inline constexpr EFI_GUID gEfiSmbiosTableGuid = {
    0xEB9D2D31, 0x2D88, 0x11D3, {0x9A, 0x16, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D}};
inline constexpr EFI_GUID gEfiSmbios3TableGuid = {
    0xF2FD1544, 0x9794, 0x4A2C, {0x99, 0x2E, 0xE5, 0xBB, 0xCF, 0x20, 0xE3, 0x94}};

// SMBIOS 2.x: anchor "_SM_", a 32-bit table address and its exact length.
// Checksum makes the bytes of EntryPointLength sum to 0; IntermediateChecksum
// the 15 bytes from IntermediateAnchor on.
struct SMBIOS_ENTRY_POINT {
  UINT8 Anchor[4];
  UINT8 Checksum;
  UINT8 EntryPointLength;  // 0x1F
  UINT8 MajorVersion;
  UINT8 MinorVersion;
  UINT16 MaxStructureSize;
  UINT8 EntryPointRevision;
  UINT8 FormattedArea[5];
  UINT8 IntermediateAnchor[5];  // "_DMI_"
  UINT8 IntermediateChecksum;
  UINT16 TableLength;
  UINT32 TableAddress;
  UINT16 NumberOfStructures;
  UINT8 BcdRevision;
};
static_assert(offsetof(SMBIOS_ENTRY_POINT, EntryPointLength) == 0x05);
static_assert(offsetof(SMBIOS_ENTRY_POINT, IntermediateAnchor) == 0x10);
static_assert(offsetof(SMBIOS_ENTRY_POINT, TableLength) == 0x16);
static_assert(offsetof(SMBIOS_ENTRY_POINT, TableAddress) == 0x18);
static_assert(offsetof(SMBIOS_ENTRY_POINT, NumberOfStructures) == 0x1C);
static_assert(offsetof(SMBIOS_ENTRY_POINT, BcdRevision) == 0x1E);
#define SMBIOS_ENTRY_POINT_LENGTH 0x1Fu
#define SMBIOS_INTERMEDIATE_LENGTH 0x0Fu

// SMBIOS 3.x: anchor "_SM3_", a 64-bit address and the most the table takes
// (it ends at its end-of-table record).
struct SMBIOS3_ENTRY_POINT {
  UINT8 Anchor[5];
  UINT8 Checksum;
  UINT8 EntryPointLength;  // 0x18
  UINT8 MajorVersion;
  UINT8 MinorVersion;
  UINT8 DocRev;
  UINT8 EntryPointRevision;
  UINT8 Reserved;
  UINT32 TableMaximumSize;
  UINT64 TableAddress;
};
static_assert(sizeof(SMBIOS3_ENTRY_POINT) == 0x18);
static_assert(offsetof(SMBIOS3_ENTRY_POINT, EntryPointLength) == 0x06);
static_assert(offsetof(SMBIOS3_ENTRY_POINT, TableMaximumSize) == 0x0C);
static_assert(offsetof(SMBIOS3_ENTRY_POINT, TableAddress) == 0x10);

// Every record: this header, the rest of its formatted area (Length bytes
// in all), then its strings, each ended by a NUL, the set ended by a second
// NUL (two NULs when it holds none). A string is named by its number in the
// set, from 1; 0 names none.
struct SMBIOS_STRUCTURE {
  UINT8 Type;
  UINT8 Length;
  UINT16 Handle;
};
static_assert(sizeof(SMBIOS_STRUCTURE) == 4);

#define SMBIOS_TYPE_BIOS_INFORMATION 0
#define SMBIOS_TYPE_SYSTEM_INFORMATION 1
#define SMBIOS_TYPE_END_OF_TABLE 127

// The system information record's fields, by offset from the record's start
// (the formatted area is packed and shorter in early versions: the UUID is
// there from SMBIOS 2.1 on, a Length of at least 0x19).
#define SMBIOS_SYSTEM_MANUFACTURER 0x04u
#define SMBIOS_SYSTEM_PRODUCT_NAME 0x05u
#define SMBIOS_SYSTEM_VERSION 0x06u
#define SMBIOS_SYSTEM_SERIAL_NUMBER 0x07u
#define SMBIOS_SYSTEM_UUID 0x08u
#define SMBIOS_SYSTEM_WAKE_UP_TYPE 0x18u
#define SMBIOS_SYSTEM_LENGTH_2_0 0x08u
#define SMBIOS_SYSTEM_LENGTH_2_1 0x19u
