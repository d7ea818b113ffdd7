// The [machine] section of a scenario: the identity of the machine a
// capture was taken on.
#include "scenario_machine.h"

#include "scenario_text.h"

static VOID SimPutDigits(SIM_OUT* Out, UINT32 Value, UINT8 Width) {
  CHAR8 Digits[8];
  for (UINT8 I = Width; I-- > 0;) {
    Digits[I] = static_cast<CHAR8>('0' + Value % 10);
    Value /= 10;
  }
  SimPutBytes(Out, Digits, Width);
}

VOID SimPutTime(SIM_OUT* Out, const SIM_TIME* Time) {
  SimPutDigits(Out, Time->Year, 4);
  SimPut(Out, "-");
  SimPutDigits(Out, Time->Month, 2);
  SimPut(Out, "-");
  SimPutDigits(Out, Time->Day, 2);
  SimPut(Out, " ");
  SimPutDigits(Out, Time->Hour, 2);
  SimPut(Out, ":");
  SimPutDigits(Out, Time->Minute, 2);
  SimPut(Out, ":");
  SimPutDigits(Out, Time->Second, 2);
}

// A text in double quotes, or none when it is empty.
static VOID SimPutMachineText(SIM_OUT* Out, const CHAR8* Key, const CHAR8* Text, UINTN Size) {
  UINTN Length = SimTextLength(Text, Size);
  SimPut(Out, Key);
  if (Length == 0) {
    SimPut(Out, " = none\n");
    return;
  }
  SimPut(Out, " = \"");
  SimPutBytes(Out, Text, Length);
  SimPut(Out, "\"\n");
}

VOID SimPutMachine(SIM_OUT* Out, const SIM_MACHINE* Machine) {
  SimPutSection(Out, "machine", 0, 0);
  SimPutMachineText(Out, "manufacturer", Machine->Manufacturer, sizeof(Machine->Manufacturer));
  SimPutMachineText(Out, "product", Machine->Product, sizeof(Machine->Product));
  SimPutMachineText(Out, "serial", Machine->Serial, sizeof(Machine->Serial));
  // The UUID is a word, not a text: written bare, as QEMU's -smbios takes it.
  UINTN UuidLength = SimTextLength(Machine->Uuid, sizeof(Machine->Uuid));
  SimPut(Out, "uuid = ");
  if (UuidLength == 0) {
    SimPut(Out, "none");
  } else {
    SimPutBytes(Out, Machine->Uuid, UuidLength);
  }
  SimPut(Out, "\n");
  SimPutMachineText(Out, "firmware_vendor", Machine->FirmwareVendor, sizeof(Machine->FirmwareVendor));
  SimPut(Out, "firmware_revision = ");
  SimPutHex(Out, Machine->FirmwareRevision);
  SimPut(Out, "\ncaptured = ");
  if (Machine->HasTime) {
    SimPutTime(Out, &Machine->Captured);
  } else {
    SimPut(Out, "none");
  }
  SimPut(Out, "\n");
  SimPutMachineText(Out, "capture_version", Machine->CaptureVersion, sizeof(Machine->CaptureVersion));
}
