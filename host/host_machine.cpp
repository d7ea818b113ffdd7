// The machine the host firmware is: the firmware vendor and revision in the
// system table, the clock of the runtime services, and the SMBIOS table with
// its entry points in the configuration table, all from the scenario's
// [machine] section (or the host firmware's own defaults), and the broken
// tables the [firmware] key smbios_table asks for; or, where the request
// gives them (host_machine_input.h), its own entry points, tables, clock and
// vendor, byte for byte.
#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "platform/smbios.h"
#include "host_internal.h"

namespace {

constexpr INT16 kUnspecifiedTimeZone = 0x07FF;
constexpr UINTN kTableSize = 4096;

// Static, like the configuration table and entry points below, because the system table keeps
// pointers to them after HostInstallMachine returns.
CHAR16 gVendor[SIM_MACHINE_TEXT_SIZE];
EFI_CONFIGURATION_TABLE gConfiguration[2];
SMBIOS_ENTRY_POINT gEntry2;
SMBIOS3_ENTRY_POINT gEntry3;
// The 2.x entry point holds a 32-bit address: the table lives below 4 GiB.
UINT8* gTable = nullptr;

// The request's own answers, and the room below 4 GiB its SMBIOS bytes are
// placed in: the 3.x table, the 2.x table, then the two entry points.
HOST_MACHINE_INPUT gInput;
std::u16string gGivenVendor;
constexpr UINTN kEntryRoom = 0x100;
constexpr UINTN kGivenRoom = 2 * HOST_SMBIOS_TABLE_ROOM + 2 * kEntryRoom;
UINT8* gGiven = nullptr;

EFI_STATUS EFIAPI GetTime(EFI_TIME* Time, EFI_TIME_CAPABILITIES* Capabilities) {
  const SIM_MACHINE* Machine = SimMachine();
  if (Time == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (gInput.ClockGiven) {
    if (EFI_ERROR(gInput.ClockStatus)) {
      return gInput.ClockStatus;
    }
    *Time = gInput.ClockTime;
  } else {
    if (!Machine->HasTime) {
      return EFI_DEVICE_ERROR;
    }
    *Time = EFI_TIME{};
    Time->Year = Machine->Captured.Year;
    Time->Month = Machine->Captured.Month;
    Time->Day = Machine->Captured.Day;
    Time->Hour = Machine->Captured.Hour;
    Time->Minute = Machine->Captured.Minute;
    Time->Second = Machine->Captured.Second;
    Time->TimeZone = kUnspecifiedTimeZone;
  }
  if (Capabilities != nullptr) {
    *Capabilities = EFI_TIME_CAPABILITIES{1, 50000000, 0};
  }
  return gInput.ClockGiven ? gInput.ClockStatus : EFI_SUCCESS;
}

// Takes only 0-9 and lower-case a-f: 'c' gives 12.
UINT8 HexValue(CHAR8 Char) {
  return static_cast<UINT8>(Char <= '9' ? Char - '0' : Char - 'a' + 10);
}

// The UUID text as SMBIOS holds it: the first three fields little-endian.
void PutUuid(const CHAR8* Text, UINT8* Bytes) {
  static constexpr UINT8 kSwapped[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
  std::memset(Bytes, 0, 16);
  // An empty text leaves all zeros, which in SMBIOS means that the system has no UUID.
  if (Text[0] == '\0') {
    return;
  }
  UINTN Digit = 0;
  for (UINTN I = 0; I < 16; I++) {
    while (Text[Digit] == '-') {
      Digit++;
    }
    Bytes[kSwapped[I]] = static_cast<UINT8>(HexValue(Text[Digit]) << 4 | HexValue(Text[Digit + 1]));
    Digit += 2;
  }
}

// A record being written: its formatted area, then its strings.
struct TABLE_WRITER {
  // Bytes written so far, and so the offset in gTable where the next record or string goes.
  UINTN Length;
};

// Returns the record's offset rather than a pointer past it, so the caller can fill in fields
// after strings have been appended behind the formatted area.
UINTN StartRecord(TABLE_WRITER* Writer, UINT8 Type, UINT8 Length) {
  UINTN Start = Writer->Length;
  std::memset(gTable + Start, 0, Length);
  gTable[Start] = Type;
  gTable[Start + 1] = Length;
  gTable[Start + 2] = static_cast<UINT8>(Type);  // handle: one record of each type
  Writer->Length += Length;
  return Start;
}

// Appends Text to the record's strings; its number, 0 for an empty one.
UINT8 PutString(TABLE_WRITER* Writer, UINT8* Count, const CHAR8* Text) {
  UINTN Length = std::strlen(Text);
  if (Length == 0) {
    return 0;
  }
  // The copy includes the terminating NUL, which separates this string from the next.
  std::memcpy(gTable + Writer->Length, Text, Length + 1);
  Writer->Length += Length + 1;
  return ++*Count;
}

// A string set ends with two NULs. After a string, its own terminator is the first, so one more is
// enough; a record without strings needs both.
void EndStrings(TABLE_WRITER* Writer, UINT8 Count) {
  gTable[Writer->Length++] = 0;
  if (Count == 0) {
    gTable[Writer->Length++] = 0;
  }
}

// The table's length as the entry points give it.
UINTN BuildTable(const SIM_MACHINE* Machine, UINT8 Kind) {
  TABLE_WRITER Writer = {0};
  UINT8 Count = 0;
  UINTN Bios = StartRecord(&Writer, SMBIOS_TYPE_BIOS_INFORMATION, 0x12);
  gTable[Bios + 4] = PutString(&Writer, &Count, "Tolvek");
  gTable[Bios + 5] = PutString(&Writer, &Count, "1.0");
  EndStrings(&Writer, Count);
  // A length of 2 is less than the 4-byte record header. It is patched in last, so the bytes that
  // follow are laid out as usual.
  if (Kind == SIM_SMBIOS_TABLE_BAD_LENGTH) {
    gTable[Bios + 1] = 2;
  }
  if (Kind != SIM_SMBIOS_TABLE_NO_SYSTEM) {
    bool Short = Kind == SIM_SMBIOS_TABLE_SHORT_SYSTEM;
    UINTN System = StartRecord(&Writer, SMBIOS_TYPE_SYSTEM_INFORMATION, Short ? SMBIOS_SYSTEM_LENGTH_2_0 : 0x1B);
    UINTN Strings = Writer.Length;
    // String numbers start again at 1 in each record. An empty text takes no number: without a
    // manufacturer, the product name becomes string 1.
    Count = 0;
    gTable[System + SMBIOS_SYSTEM_MANUFACTURER] = PutString(&Writer, &Count, Machine->Manufacturer);
    gTable[System + SMBIOS_SYSTEM_PRODUCT_NAME] = PutString(&Writer, &Count, Machine->Product);
    gTable[System + SMBIOS_SYSTEM_SERIAL_NUMBER] = PutString(&Writer, &Count, Machine->Serial);
    // The short record ends before these fields; writing them would overwrite the strings already
    // placed there.
    if (!Short) {
      PutUuid(Machine->Uuid, gTable + System + SMBIOS_SYSTEM_UUID);
      gTable[System + SMBIOS_SYSTEM_WAKE_UP_TYPE] = 6;  // power switch
    }
    EndStrings(&Writer, Count);
    // With three strings the serial number becomes 4, a string the record does not have.
    if (Kind == SIM_SMBIOS_TABLE_STRING_INDEX) {
      gTable[System + SMBIOS_SYSTEM_SERIAL_NUMBER] = static_cast<UINT8>(Count + 1);
    }
    // The record claims 255 formatted bytes, and the table stops after its strings with no
    // end-of-table record.
    if (Kind == SIM_SMBIOS_TABLE_PAST_END) {
      gTable[System + 1] = 0xFF;
      return Writer.Length;
    }
    // The reported length takes in just the first byte of the string area, so the closing NULs lie
    // outside the table.
    if (Kind == SIM_SMBIOS_TABLE_UNENDED_STRINGS) {
      return Strings + 1;
    }
  }
  StartRecord(&Writer, SMBIOS_TYPE_END_OF_TABLE, 4);
  EndStrings(&Writer, 0);
  return Writer.Length;
}

// Gives the byte that brings the sum to 0 modulo 256: bytes adding up to 0x1F0 give 0x10. The
// checksum field itself must still be 0 when this runs.
UINT8 Checksum(const VOID* Bytes, UINTN Length) {
  UINT8 Sum = 0;
  for (UINTN I = 0; I < Length; I++) {
    Sum = static_cast<UINT8>(Sum + static_cast<const UINT8*>(Bytes)[I]);
  }
  return static_cast<UINT8>(0u - Sum);
}

void BuildEntryPoints(UINTN Length, bool Damaged) {
  gEntry3 = SMBIOS3_ENTRY_POINT{};
  std::memcpy(gEntry3.Anchor, "_SM3_", 5);
  gEntry3.EntryPointLength = sizeof(gEntry3);
  gEntry3.MajorVersion = 3;
  gEntry3.EntryPointRevision = 1;
  gEntry3.TableMaximumSize = static_cast<UINT32>(Length);
  gEntry3.TableAddress = reinterpret_cast<UINTN>(gTable);
  // Damaged makes the bytes add up to 1 instead of 0.
  gEntry3.Checksum = static_cast<UINT8>(Checksum(&gEntry3, sizeof(gEntry3)) + (Damaged ? 1 : 0));

  gEntry2 = SMBIOS_ENTRY_POINT{};
  std::memcpy(gEntry2.Anchor, "_SM_", 4);
  gEntry2.EntryPointLength = SMBIOS_ENTRY_POINT_LENGTH;
  gEntry2.MajorVersion = 2;
  gEntry2.MinorVersion = 8;
  gEntry2.MaxStructureSize = 0x100;
  std::memcpy(gEntry2.IntermediateAnchor, "_DMI_", 5);
  gEntry2.TableLength = static_cast<UINT16>(Length);
  // The cast loses nothing because TableBelow4GiB has succeeded before this is called.
  gEntry2.TableAddress = static_cast<UINT32>(reinterpret_cast<UINTN>(gTable));
  gEntry2.NumberOfStructures = 3;
  gEntry2.BcdRevision = 0x28;
  // Must come before the outer checksum, which also covers this byte. Damage touches the outer one
  // only.
  gEntry2.IntermediateChecksum = Checksum(gEntry2.IntermediateAnchor, SMBIOS_INTERMEDIATE_LENGTH);
  gEntry2.Checksum =
      static_cast<UINT8>(Checksum(&gEntry2, SMBIOS_ENTRY_POINT_LENGTH) + (Damaged ? 1 : 0));
}

// Room of Size bytes below 4 GiB, mapped once and kept (Room remembers it),
// or null.
UINT8* Below4GiB(UINT8** Room, UINTN Size) {
  if (*Room == nullptr) {
    VOID* Low = mmap(nullptr, Size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
    *Room = Low != MAP_FAILED ? static_cast<UINT8*>(Low) : nullptr;
  }
  return *Room != nullptr && reinterpret_cast<UINTN>(*Room) + Size <= 0x100000000ull ? *Room : nullptr;
}

bool TableBelow4GiB() { return Below4GiB(&gTable, kTableSize) != nullptr; }

// Writes the Width bytes of Value little-endian at Field and moves the
// checksum byte at Sum (null: none covers the field) so that the bytes it
// covers add up as they did before.
void PutAddress(UINT8* Field, UINTN Width, UINT64 Value, UINT8* Sum) {
  UINT8 Change = 0;
  for (UINTN I = 0; I < Width; I++) {
    UINT8 Byte = static_cast<UINT8>(Value >> (8 * I));
    Change = static_cast<UINT8>(Change + Byte - Field[I]);
    Field[I] = Byte;
  }
  if (Sum != nullptr) {
    *Sum = static_cast<UINT8>(*Sum - Change);
  }
}

// The request's entry point of one kind, with its table placed at Table: a
// pointer for the configuration table, or null when none is given.
UINT8* PlaceGiven(const HOST_SMBIOS_INPUT& Input, UINT8* Entry, UINT8* Table, bool Three) {
  if (Input.Entry.empty()) {
    return nullptr;
  }
  std::memcpy(Entry, Input.Entry.data(), std::min<UINTN>(Input.Entry.size(), kEntryRoom));
  std::memcpy(Table, Input.Table.data(), std::min<UINTN>(Input.Table.size(), HOST_SMBIOS_TABLE_ROOM));
  if (Input.Table.empty()) {
    return Entry;
  }
  UINT64 Address = reinterpret_cast<UINTN>(Table);
  if (Three) {
    UINTN Covers = Entry[offsetof(SMBIOS3_ENTRY_POINT, EntryPointLength)];
    bool Covered = Covers >= offsetof(SMBIOS3_ENTRY_POINT, TableAddress) + 8;
    PutAddress(Entry + offsetof(SMBIOS3_ENTRY_POINT, TableAddress), 8, Address,
               Covered ? Entry + offsetof(SMBIOS3_ENTRY_POINT, Checksum) : nullptr);
  } else {
    PutAddress(Entry + offsetof(SMBIOS_ENTRY_POINT, TableAddress), 4, Address,
               Entry + offsetof(SMBIOS_ENTRY_POINT, IntermediateChecksum));
  }
  return Entry;
}

// The configuration table's entries for the request's entry points.
UINTN InstallGivenSmbios() {
  UINT8* Room = Below4GiB(&gGiven, kGivenRoom);
  if (Room == nullptr) {
    return 0;
  }
  std::memset(Room, 0, kGivenRoom);
  UINT8* Entries = Room + 2 * HOST_SMBIOS_TABLE_ROOM;
  UINTN Count = 0;
  if (UINT8* Entry3 = PlaceGiven(gInput.Smbios3, Entries + kEntryRoom, Room, true)) {
    gConfiguration[Count++] = EFI_CONFIGURATION_TABLE{gEfiSmbios3TableGuid, Entry3};
  }
  if (UINT8* Entry2 = PlaceGiven(gInput.Smbios2, Entries, Room + HOST_SMBIOS_TABLE_ROOM, false)) {
    gConfiguration[Count++] = EFI_CONFIGURATION_TABLE{gEfiSmbiosTableGuid, Entry2};
  }
  return Count;
}

}  // namespace

void HostMachineReset(const HOST_MACHINE_INPUT& Input) {
  gInput = Input;
  gGivenVendor = Input.FirmwareVendor;
}

void HostInstallMachine(EFI_SYSTEM_TABLE* SystemTable) {
  const SIM_MACHINE* Machine = SimMachine();
  const SIM_FIRMWARE* Firmware = SimFirmware();
  SystemTable->RuntimeServices->GetTime = GetTime;
  UINTN Length = 0;
  for (; Machine->FirmwareVendor[Length] != '\0'; Length++) {
    gVendor[Length] = static_cast<UINT8>(Machine->FirmwareVendor[Length]);
  }
  gVendor[Length] = 0;
  SystemTable->FirmwareVendor = Length != 0 ? gVendor : nullptr;
  if (gInput.VendorGiven) {
    SystemTable->FirmwareVendor = gGivenVendor.data();
  }
  SystemTable->FirmwareRevision = Machine->FirmwareRevision;

  UINTN Entries = 0;
  bool Offers3 = SimOffersSmbios(SIM_SMBIOS_ENTRY3);
  bool Offers2 = SimOffersSmbios(SIM_SMBIOS_ENTRY2);
  if (gInput.SmbiosGiven) {
    Entries = InstallGivenSmbios();
  } else if ((Offers2 || Offers3) && TableBelow4GiB()) {
    std::memset(gTable, 0, kTableSize);
    BuildEntryPoints(BuildTable(Machine, Firmware->SmbiosTable),
                     Firmware->SmbiosTable == SIM_SMBIOS_TABLE_BAD_CHECKSUM);
    if (Offers3) {
      gConfiguration[Entries++] = EFI_CONFIGURATION_TABLE{gEfiSmbios3TableGuid, &gEntry3};
    }
    if (Offers2) {
      gConfiguration[Entries++] = EFI_CONFIGURATION_TABLE{gEfiSmbiosTableGuid, &gEntry2};
    }
  }
  SystemTable->NumberOfTableEntries = Entries;
  SystemTable->ConfigurationTable = Entries != 0 ? gConfiguration : nullptr;
}
