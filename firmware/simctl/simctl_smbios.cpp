// SimCtl's changes of the firmware's own SMBIOS table, so a boot of real
// firmware can show a machine without one, or without a system record:
// the entry points are taken out of the configuration table, or every
// system record becomes an inactive one (type 126). The firmware built the
// table, so it is walked as trusted, within the length its entry point gives.
#include "platform/smbios.h"
#include "frame/console.h"
#include "simctl.h"

#define SMBIOS_TYPE_INACTIVE 126

// The table of an entry point; 3.x first, as a reader takes it.
static UINT8* FindTable(UINTN* Length) {
  UINT8* Table2 = nullptr;
  for (UINTN I = 0; I < gST->NumberOfTableEntries; I++) {
    const EFI_CONFIGURATION_TABLE* Each = &gST->ConfigurationTable[I];
    if (EfiGuidEqual(&Each->VendorGuid, &gEfiSmbios3TableGuid)) {
      const SMBIOS3_ENTRY_POINT* Entry = static_cast<const SMBIOS3_ENTRY_POINT*>(Each->VendorTable);
      *Length = Entry->TableMaximumSize;
      return reinterpret_cast<UINT8*>(static_cast<UINTN>(Entry->TableAddress));
    }
    if (EfiGuidEqual(&Each->VendorGuid, &gEfiSmbiosTableGuid)) {
      const SMBIOS_ENTRY_POINT* Entry = static_cast<const SMBIOS_ENTRY_POINT*>(Each->VendorTable);
      *Length = Entry->TableLength;
      Table2 = reinterpret_cast<UINT8*>(static_cast<UINTN>(Entry->TableAddress));
    }
  }
  return Table2;
}

// Every system record of the table becomes inactive; the count of them.
static UINTN HideSystemRecords() {
  UINTN Length = 0;
  UINT8* Table = FindTable(&Length);
  UINTN Hidden = 0;
  UINTN Offset = 0;
  while (Table != nullptr && Offset + sizeof(SMBIOS_STRUCTURE) <= Length && Table[Offset + 1] >= 4) {
    UINTN End = Offset + Table[Offset + 1];
    while (End + 1 < Length && (Table[End] != 0 || Table[End + 1] != 0)) {
      End++;
    }
    if (Table[Offset] == SMBIOS_TYPE_END_OF_TABLE) {
      break;
    }
    if (Table[Offset] == SMBIOS_TYPE_SYSTEM_INFORMATION) {
      Table[Offset] = SMBIOS_TYPE_INACTIVE;
      Hidden++;
    }
    Offset = End + 2;
  }
  return Hidden;
}

INT32 ChangeSmbios(const CHAR8* How) {
  if (CompareTextNoCase(How, "none", TEXT_COMPARE_ALL) == 0) {
    // Installing a null table takes the GUID's entry out.
    (void)gBS->InstallConfigurationTable(&gEfiSmbios3TableGuid, nullptr);  // absent: EFI_NOT_FOUND
    (void)gBS->InstallConfigurationTable(&gEfiSmbiosTableGuid, nullptr);
    return 0;
  }
  if (CompareTextNoCase(How, "no_system", TEXT_COMPARE_ALL) == 0) {
    ConsolePrint("SimCtl: %d system records made inactive\n", HideSystemRecords());
    return 0;
  }
  ConsolePrint("SimCtl: smbios takes none or no_system\n");
  return 1;
}
