// The machine a capture names: its SMBIOS identity, the firmware's vendor
// and revision from the system table, the firmware clock, the capture's own
// version; written as the file's opening comments and its [machine] section.
// What the machine does not give is the word none, with the reason beside it.
#include "frame/format.h"
#include "driver/tool_identity.h"
#include "capture.h"

// Gathers what identifies the machine into one CAPTURE_MACHINE and writes it out as comment lines,
// firmware keys and the machine section. CaptureReadMachine must run first, since it resets the
// record and then fills it from SMBIOS, the system table and the firmware clock; the CapturePut
// functions only read it. A value that could not be had stays empty, with its reason kept beside
// it for the comment lines. The copier below notes in the shared Altered flag that a text was cut
// or a byte replaced, and a closing comment line reports it.
VOID CaptureCopyMachineText(CAPTURE_MACHINE* Machine, CHAR8* Out, UINTN Size, const CHAR8* Text, UINTN Length) {
  UINTN Used = 0;
  for (UINTN I = 0; I < Length && Text[I] != '\0'; I++) {
    // One byte stays free for the terminator: with Size 4, "ABCD" is kept as "ABC" and Altered is
    // set. Size must be at least 1, because the terminator is written even for an empty text.
    if (Used + 1 >= Size) {
      Machine->Altered = 1;
      break;
    }
    UINT8 Byte = static_cast<UINT8>(Text[I]);
    BOOLEAN Fits = Byte >= 0x20 && Byte != '"' && Byte != 0x7F;
    Machine->Altered |= Fits ? 0 : 1;
    Out[Used++] = Fits ? Text[I] : '?';
  }
  Out[Used] = '\0';
}

// The vendor is a UCS-2 text of the firmware: read no further than the
// scenario can hold, each character outside printable ASCII written as '?'.
static VOID ReadVendor(CAPTURE_MACHINE* Machine) {
  CHAR8* Out = Machine->Fields.FirmwareVendor;
  const CHAR16* Vendor = gST != nullptr ? gST->FirmwareVendor : nullptr;
  Out[0] = '\0';
  if (Vendor == nullptr || Vendor[0] == 0) {
    Machine->VendorWhy = "the firmware names no vendor";
    return;
  }
  CHAR8 Narrow[SIM_MACHINE_TEXT_SIZE + 1];
  UINTN Length = 0;
  // Reads up to one character more than the copy can keep, so that the copier meets the excess and
  // sets Altered. Narrow gets no terminator; Length bounds it.
  while (Length < SIM_MACHINE_TEXT_SIZE && Vendor[Length] != 0) {
    CHAR16 Char = Vendor[Length];
    // 0x7F is a marker the copier turns into '?'. A plain cast would keep only the low byte:
    // 0x0141 would pass as 'A', and 0x0100 would end the text early.
    Narrow[Length++] = Char < 0x7F ? static_cast<CHAR8>(Char) : static_cast<CHAR8>(0x7F);
  }
  CaptureCopyMachineText(Machine, Out, SIM_MACHINE_TEXT_SIZE, Narrow, Length);
}

static BOOLEAN TimeIsReal(const EFI_TIME* Time) {
  return Time->Year >= 1900 && Time->Year <= 9999 && Time->Month >= 1 && Time->Month <= 12 && Time->Day >= 1 &&
         Time->Day <= 31 && Time->Hour <= 23 && Time->Minute <= 59 && Time->Second <= 59;
}

// HasTime is set only once every check has passed; each earlier return leaves it 0 with a reason
// in ClockWhy. That reason is a buffer, not a pointer, because it can carry the formatted status.
static VOID ReadClock(CAPTURE_MACHINE* Machine) {
  SIM_MACHINE* Fields = &Machine->Fields;
  Fields->HasTime = 0;
  Machine->ClockWhy[0] = '\0';
  if (gRT == nullptr || gRT->GetTime == nullptr) {
    FormatText(Machine->ClockWhy, sizeof(Machine->ClockWhy), "the firmware offers no clock");
    return;
  }
  EFI_TIME Time = {};
  EFI_STATUS Status = gRT->GetTime(&Time, nullptr);
  if (EFI_ERROR(Status)) {
    FormatText(Machine->ClockWhy, sizeof(Machine->ClockWhy), "the firmware clock failed: %r", Status);
    return;
  }
  if (!TimeIsReal(&Time)) {
    FormatText(Machine->ClockWhy, sizeof(Machine->ClockWhy), "the firmware clock gave no real time");
    return;
  }
  Fields->HasTime = 1;
  Fields->Captured = SIM_TIME{Time.Year, Time.Month, Time.Day, Time.Hour, Time.Minute, Time.Second};
}

VOID CaptureReadMachine(CAPTURE_MACHINE* Machine) {
  *Machine = CAPTURE_MACHINE{};
  // Has to follow the reset above, which would clear it. The reset also clears Altered, which the
  // copier only ever sets.
  Machine->Fields.Seen = 1;
  CaptureReadSmbios(Machine);
  if (Machine->Smbios != CAPTURE_SMBIOS_FOUND) {
    // Any state other than the two named here falls through to "damaged", so a new state needs its
    // own case.
    const CHAR8* Why = Machine->Smbios == CAPTURE_SMBIOS_NO_TABLE    ? "no SMBIOS table"
                       : Machine->Smbios == CAPTURE_SMBIOS_NO_SYSTEM ? "the SMBIOS table holds no system record"
                                                                     : "the SMBIOS table is damaged";
    Machine->ManufacturerWhy = Why;
    Machine->ProductWhy = Why;
    Machine->SerialWhy = Why;
    Machine->UuidWhy = Why;
  }
  ReadVendor(Machine);
  Machine->Fields.FirmwareRevision = gST != nullptr ? gST->FirmwareRevision : 0;
  ReadClock(Machine);
  // The limit passed for the source is only an upper bound: the copy stops at the version's
  // terminator.
  CaptureCopyMachineText(Machine, Machine->Fields.CaptureVersion, SIM_MACHINE_TEXT_SIZE, kToolVersion,
                         SIM_MACHINE_TEXT_SIZE);
}

// "# Label: TEXT", or "# Label: none (WHY)".
static VOID PutIdentityLine(SIM_OUT* Out, const CHAR8* Label, const CHAR8* Text, const CHAR8* Why) {
  SimPut(Out, "# ");
  SimPut(Out, Label);
  SimPut(Out, ": ");
  // The empty text alone decides for "none"; a reason left beside a filled text is not printed.
  if (Text[0] != '\0') {
    SimPut(Out, Text);
  } else {
    SimPut(Out, "none (");
    SimPut(Out, Why != nullptr ? Why : "not given");
    SimPut(Out, ")");
  }
  SimPut(Out, "\n");
}

VOID CapturePutMachineComments(SIM_OUT* Out, const CAPTURE_MACHINE* Machine) {
  const SIM_MACHINE* Fields = &Machine->Fields;
  PutIdentityLine(Out, "Manufacturer", Fields->Manufacturer, Machine->ManufacturerWhy);
  PutIdentityLine(Out, "Product", Fields->Product, Machine->ProductWhy);
  PutIdentityLine(Out, "Serial number", Fields->Serial, Machine->SerialWhy);
  PutIdentityLine(Out, "UUID", Fields->Uuid, Machine->UuidWhy);
  if (Machine->Smbios == CAPTURE_SMBIOS_DAMAGED) {
    SimPut(Out, "# The SMBIOS table is damaged: ");
    SimPut(Out, Machine->SmbiosWhy);
    SimPut(Out, "; the identity is not taken from it.\n");
  }
  PutIdentityLine(Out, "Firmware vendor", Fields->FirmwareVendor, Machine->VendorWhy);
  SimPut(Out, "# Firmware revision: ");
  SimPutHex(Out, Fields->FirmwareRevision);
  SimPut(Out, "\n# Captured: ");
  if (Fields->HasTime) {
    SimPutTime(Out, &Fields->Captured);
    SimPut(Out, " (firmware clock)");
  } else {
    SimPut(Out, "none (");
    SimPut(Out, Machine->ClockWhy);
    SimPut(Out, ")");
  }
  // Follows either branch, so a missing clock gives "# Captured: none (the firmware offers no
  // clock) by ...".
  SimPut(Out, " by ");
  SimPut(Out, kCaptureFileName);
  SimPut(Out, " ");
  SimPut(Out, Fields->CaptureVersion);
  SimPut(Out, "\n");
  if (Machine->Altered) {
    SimPut(Out, "# Texts are cut at 64 characters; a byte a scenario text cannot hold is written as ?.\n");
  }
}

// A machine without an SMBIOS table, or without a system record in it, is
// one the host firmware can be told to be.
VOID CapturePutSmbiosKeys(SIM_OUT* Out, const CAPTURE_MACHINE* Machine) {
  // A damaged table gets no key here and shows only in the comments. The caller writes these lines
  // while its [firmware] section is still open, so they must come before the machine section.
  if (Machine->Smbios == CAPTURE_SMBIOS_NO_TABLE) {
    SimPutLine(Out, "smbios", "none");
  } else if (Machine->Smbios == CAPTURE_SMBIOS_NO_SYSTEM) {
    SimPutLine(Out, "smbios_table", "no_system");
  }
}

VOID CapturePutMachineSection(SIM_OUT* Out, const CAPTURE_MACHINE* Machine) {
  SimPutMachine(Out, &Machine->Fields);
}
