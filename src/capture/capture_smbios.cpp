// The machine's SMBIOS system record: found through the configuration
// table's SMBIOS 3.x or 2.x entry point, and read as outside input: every
// length, offset and string number is checked against the table's bounds
// before a byte is read, and a string is read only inside its record's
// string set, whose ending double NUL has been found first.
#include "platform/smbios.h"
#include "format/scenario_text.h"
#include "capture.h"

// One structure table as an entry point describes it.
struct SMBIOS_TABLE {
  const UINT8* Bytes;
  UINTN Length;       // exact (2.x) or the most it takes (3.x)
  UINTN MostRecords;  // 2.x counts its records; 3.x ends at its end record
  UINT8 Major;
  UINT8 Minor;
};

static BOOLEAN SumsToZero(const UINT8* Bytes, UINTN Length) {
  UINT8 Sum = 0;
  for (UINTN I = 0; I < Length; I++) {
    Sum = static_cast<UINT8>(Sum + Bytes[I]);
  }
  return Sum == 0;
}

static BOOLEAN AnchorIs(const UINT8* Bytes, const CHAR8* Anchor, UINTN Length) {
  for (UINTN I = 0; I < Length; I++) {
    if (Bytes[I] != static_cast<UINT8>(Anchor[I])) {
      return 0;
    }
  }
  return 1;
}

// The 3.x entry point may grow in later versions; its checksum covers its
// own length, which is read no further than this.
#define SMBIOS3_ENTRY_POINT_MOST 0x20u

static BOOLEAN ReadEntry3(const VOID* Table, SMBIOS_TABLE* Out) {
  const SMBIOS3_ENTRY_POINT* Entry = static_cast<const SMBIOS3_ENTRY_POINT*>(Table);
  if (Entry == nullptr || !AnchorIs(Entry->Anchor, "_SM3_", 5) || Entry->EntryPointLength < sizeof(*Entry) ||
      Entry->EntryPointLength > SMBIOS3_ENTRY_POINT_MOST ||
      !SumsToZero(reinterpret_cast<const UINT8*>(Entry), Entry->EntryPointLength) || Entry->TableAddress == 0 ||
      Entry->TableAddress > ~static_cast<UINT64>(0) - Entry->TableMaximumSize) {
    return 0;
  }
  *Out = SMBIOS_TABLE{reinterpret_cast<const UINT8*>(static_cast<UINTN>(Entry->TableAddress)),
                      Entry->TableMaximumSize, ~static_cast<UINTN>(0), Entry->MajorVersion, Entry->MinorVersion};
  return 1;
}

static BOOLEAN ReadEntry2(const VOID* Table, SMBIOS_TABLE* Out) {
  const SMBIOS_ENTRY_POINT* Entry = static_cast<const SMBIOS_ENTRY_POINT*>(Table);
  // Early 2.1 tables give 0x1E for the 0x1F bytes they hold.
  if (Entry == nullptr || !AnchorIs(Entry->Anchor, "_SM_", 4) ||
      (Entry->EntryPointLength != SMBIOS_ENTRY_POINT_LENGTH && Entry->EntryPointLength != 0x1E) ||
      !SumsToZero(reinterpret_cast<const UINT8*>(Entry), Entry->EntryPointLength) ||
      !AnchorIs(Entry->IntermediateAnchor, "_DMI_", 5) ||
      !SumsToZero(Entry->IntermediateAnchor, SMBIOS_INTERMEDIATE_LENGTH) || Entry->TableAddress == 0) {
    return 0;
  }
  *Out = SMBIOS_TABLE{reinterpret_cast<const UINT8*>(static_cast<UINTN>(Entry->TableAddress)), Entry->TableLength,
                      Entry->NumberOfStructures, Entry->MajorVersion, Entry->MinorVersion};
  return 1;
}

// The table of the 3.x entry point when it is sound, else the 2.x one's.
static BOOLEAN FindTable(CAPTURE_MACHINE* Machine, SMBIOS_TABLE* Table) {
  const VOID* Entry3 = nullptr;
  const VOID* Entry2 = nullptr;
  for (UINTN I = 0; gST->ConfigurationTable != nullptr && I < gST->NumberOfTableEntries; I++) {
    const EFI_CONFIGURATION_TABLE* Each = &gST->ConfigurationTable[I];
    if (EfiGuidEqual(&Each->VendorGuid, &gEfiSmbios3TableGuid)) {
      Entry3 = Each->VendorTable;
    } else if (EfiGuidEqual(&Each->VendorGuid, &gEfiSmbiosTableGuid)) {
      Entry2 = Each->VendorTable;
    }
  }
  if (Entry3 == nullptr && Entry2 == nullptr) {
    Machine->Smbios = CAPTURE_SMBIOS_NO_TABLE;
    return 0;
  }
  if (ReadEntry3(Entry3, Table) || ReadEntry2(Entry2, Table)) {
    return 1;
  }
  Machine->Smbios = CAPTURE_SMBIOS_DAMAGED;
  Machine->SmbiosWhy = "its entry point fails its own checks";
  return 0;
}

// One record: its formatted area from Start (Length bytes), its strings
// from Strings up to End, the first NUL of the pair that ends them.
struct SMBIOS_RECORD {
  const UINT8* Start;
  UINT8 Length;
  UINTN Strings;
  UINTN End;
};

// String Number (from 1) of the record, or null when the record holds none
// of that number; *Length its bytes before its NUL.
static const CHAR8* RecordString(const SMBIOS_TABLE* Table, const SMBIOS_RECORD* Record, UINT8 Number,
                                 UINTN* Length) {
  UINTN At = Record->Strings;
  for (UINT8 Each = 1; Number != 0 && At < Record->End; Each++) {
    UINTN Size = 0;
    while (At + Size < Record->End && Table->Bytes[At + Size] != 0) {
      Size++;
    }
    if (Each == Number) {
      *Length = Size;
      return reinterpret_cast<const CHAR8*>(Table->Bytes + At);
    }
    At += Size + 1;
  }
  return nullptr;
}

// A text field of the system record at Offset: the string it names.
static VOID ReadSystemText(CAPTURE_MACHINE* Machine, const SMBIOS_TABLE* Table, const SMBIOS_RECORD* Record,
                           UINT8 Offset, CHAR8* Out, const CHAR8** Why) {
  Out[0] = '\0';
  UINT8 Number = Offset < Record->Length ? Record->Start[Offset] : 0;
  UINTN Length = 0;
  const CHAR8* Text = RecordString(Table, Record, Number, &Length);
  if (Number == 0) {
    *Why = "the system record leaves it empty";
    return;
  }
  if (Text == nullptr) {
    *Why = "the system record names a string it does not hold";
    return;
  }
  CaptureCopyMachineText(Machine, Out, SIM_MACHINE_TEXT_SIZE, Text, Length);
  if (Out[0] == '\0') {
    *Why = "the system record leaves it empty";
  } else if (SimIsNoneWord(Out)) {
    // Written as a text it would be read back as a field not given: the
    // copy of the capture would be another machine.
    Out[0] = '\0';
    *Why = "the system record gives the word none";
  }
}

// SMBIOS gives the first three fields of the UUID little-endian from
// version 2.6 on, in the order of the text before it.
static VOID ReadSystemUuid(CAPTURE_MACHINE* Machine, const SMBIOS_TABLE* Table, const SMBIOS_RECORD* Record) {
  CHAR8* Text = Machine->Fields.Uuid;
  Text[0] = '\0';
  if (Record->Length < SMBIOS_SYSTEM_UUID + 16) {
    Machine->UuidWhy = "the system record is too short to hold one";
    return;
  }
  const UINT8* Bytes = Record->Start + SMBIOS_SYSTEM_UUID;
  BOOLEAN AllZero = 1;
  BOOLEAN AllOnes = 1;
  for (UINTN I = 0; I < 16; I++) {
    AllZero = AllZero && Bytes[I] == 0x00;
    AllOnes = AllOnes && Bytes[I] == 0xFF;
  }
  if (AllZero || AllOnes) {
    Machine->UuidWhy = AllZero ? "the system record gives none" : "the system record leaves it unset";
    return;
  }
  BOOLEAN LittleEndian = Table->Major > 2 || (Table->Major == 2 && Table->Minor >= 6);
  static constexpr UINT8 kSwapped[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
  UINTN At = 0;
  for (UINTN I = 0; I < 16; I++) {
    if (I == 4 || I == 6 || I == 8 || I == 10) {
      Text[At++] = '-';
    }
    UINT8 Byte = Bytes[LittleEndian ? kSwapped[I] : I];
    Text[At++] = "0123456789abcdef"[Byte >> 4];
    Text[At++] = "0123456789abcdef"[Byte & 0xF];
  }
  Text[At] = '\0';
}

static VOID ReadSystemRecord(CAPTURE_MACHINE* Machine, const SMBIOS_TABLE* Table, const SMBIOS_RECORD* Record) {
  Machine->Smbios = CAPTURE_SMBIOS_FOUND;
  ReadSystemText(Machine, Table, Record, SMBIOS_SYSTEM_MANUFACTURER, Machine->Fields.Manufacturer,
                 &Machine->ManufacturerWhy);
  ReadSystemText(Machine, Table, Record, SMBIOS_SYSTEM_PRODUCT_NAME, Machine->Fields.Product, &Machine->ProductWhy);
  ReadSystemText(Machine, Table, Record, SMBIOS_SYSTEM_SERIAL_NUMBER, Machine->Fields.Serial, &Machine->SerialWhy);
  ReadSystemUuid(Machine, Table, Record);
}

static VOID Damaged(CAPTURE_MACHINE* Machine, const CHAR8* Why) {
  Machine->Smbios = CAPTURE_SMBIOS_DAMAGED;
  Machine->SmbiosWhy = Why;
}

VOID CaptureReadSmbios(CAPTURE_MACHINE* Machine) {
  SMBIOS_TABLE Table;
  if (gST == nullptr || !FindTable(Machine, &Table)) {
    if (gST == nullptr) {
      Machine->Smbios = CAPTURE_SMBIOS_NO_TABLE;
    }
    return;
  }
  Machine->Smbios = CAPTURE_SMBIOS_NO_SYSTEM;
  UINTN Offset = 0;
  for (UINTN Count = 0; Count < Table.MostRecords && Offset + sizeof(SMBIOS_STRUCTURE) <= Table.Length; Count++) {
    UINT8 Type = Table.Bytes[Offset];
    UINT8 Length = Table.Bytes[Offset + 1];
    if (Length < sizeof(SMBIOS_STRUCTURE)) {
      return Damaged(Machine, "a record is shorter than its own header");
    }
    if (Length > Table.Length - Offset) {
      return Damaged(Machine, "a record runs past the table's end");
    }
    // The strings end at the first pair of NULs; both must lie inside.
    UINTN End = Offset + Length;
    while (End + 1 < Table.Length && (Table.Bytes[End] != 0 || Table.Bytes[End + 1] != 0)) {
      End++;
    }
    if (End + 1 >= Table.Length) {
      return Damaged(Machine, "a record's strings run past the table's end");
    }
    if (Type == SMBIOS_TYPE_SYSTEM_INFORMATION) {
      SMBIOS_RECORD Record = {Table.Bytes + Offset, Length, Offset + Length, End};
      return ReadSystemRecord(Machine, &Table, &Record);
    }
    if (Type == SMBIOS_TYPE_END_OF_TABLE) {
      return;
    }
    Offset = End + 2;
  }
}
