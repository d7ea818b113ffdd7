// The lines of a scenario text: KEY = VALUE of each kind of value, section
// headers, and the record fields of a table. The state writer and the
// capture application both write through these, so what they write is what
// the scenario reader reads.
#include "sim_fields.h"

// Writes scenario text piece by piece into a SIM_OUT, with a spelling for each kind of value: yes
// or no, decimal, hex, a list, or a quoted text. SimPutFields picks the spelling from a field
// table, SimPutMaskLine turns a mask into a list for SimPutListLine, and SimPutMachine writes a
// whole section by itself. Quoted texts are written without escapes, which works because the
// reader refuses a text that holds a double quote. A change to a spelling here needs the same
// change in the reader.
VOID SimPutLine(SIM_OUT* Out, const CHAR8* Key, const CHAR8* Value) {
  SimPut(Out, Key);
  SimPut(Out, " = ");
  SimPut(Out, Value);
  SimPut(Out, "\n");
}

VOID SimPutNumberLine(SIM_OUT* Out, const CHAR8* Key, UINT64 Value) {
  SimPut(Out, Key);
  SimPut(Out, " = ");
  SimPutDecimal(Out, Value);
  SimPut(Out, "\n");
}

VOID SimPutYesNoLine(SIM_OUT* Out, const CHAR8* Key, UINT8 Value) { SimPutLine(Out, Key, Value ? "yes" : "no"); }

// The blank goes before each value, so an empty list is written as the key and a bare equals sign,
// which SimReadList takes as no entries.
VOID SimPutListLine(SIM_OUT* Out, const CHAR8* Key, const UINT32* Values, UINTN Count) {
  SimPut(Out, Key);
  SimPut(Out, " =");
  for (UINTN I = 0; I < Count; I++) {
    SimPut(Out, " ");
    // The failure marker is written as a word. SimReadList turns it back into the same value where
    // its caller allows that.
    if (Values[I] == SIM_PROGRESS_FAILED) {
      SimPut(Out, "fail");
    } else {
      SimPutDecimal(Out, Values[I]);
    }
  }
  SimPut(Out, "\n");
}

// Lists the set bits as slot numbers in rising order: 0x0B becomes 0 1 3. SimReadDiskMask turns
// such a list back into the mask.
VOID SimPutMaskLine(SIM_OUT* Out, const CHAR8* Key, UINT32 Mask) {
  UINT32 Slots[SIM_MAX_DISKS];
  UINTN Count = 0;
  for (UINT32 S = 0; S < SIM_MAX_DISKS; S++) {
    if ((Mask >> S) & 1) {
      Slots[Count++] = S;
    }
  }
  SimPutListLine(Out, Key, Slots, Count);
}

// The line break in front leaves an empty line between sections. With Numbered 0 the index is
// ignored and only the kind stands in the brackets.
VOID SimPutSection(SIM_OUT* Out, const CHAR8* Kind, UINT32 Index, BOOLEAN Numbered) {
  SimPut(Out, "\n[");
  SimPut(Out, Kind);
  if (Numbered) {
    SimPut(Out, " ");
    SimPutDecimal(Out, Index);
  }
  SimPut(Out, "]\n");
}

// Kept fields (unless DerivedOnly), and derived ones where the scenario
// gave them.
VOID SimPutFields(SIM_OUT* Out, const SIM_FIELD* Table, UINTN Count, const VOID* Record, UINT32 Given,
                         BOOLEAN DerivedOnly) {
  for (UINTN I = 0; I < Count; I++) {
    const SIM_FIELD* Field = &Table[I];
    // GivenBit 0 marks a kept field, which only DerivedOnly leaves out. A derived field depends on
    // Given alone: bit 0x4 is written when Given is 0x6 and skipped when it is 0x3.
    if (Field->GivenBit == 0 ? DerivedOnly : (Given & Field->GivenBit) == 0) {
      continue;
    }
    UINT64 Value = SimReadField(Record, Field);
    SimPut(Out, Field->Key);
    SimPut(Out, " = ");
    if (Field->Kind == SIM_KIND_TEXT || Field->Kind == SIM_KIND_TEXT_FULL) {
      const CHAR8* Text = static_cast<const CHAR8*>(Record) + Field->Offset;
      SimPut(Out, "\"");
      // The width limits the length because a SIM_KIND_TEXT_FULL field can be filled to its last
      // byte, with no NUL behind it.
      SimPutBytes(Out, Text, SimTextLength(Text, Field->Width));
      SimPut(Out, "\"");
    } else if (Field->Kind == SIM_KIND_YESNO) {
      SimPut(Out, Value ? "yes" : "no");
    } else if (Field->Kind == SIM_KIND_DISK_ID) {
      // The major part is in bits 16 to 23 and the minor part in the lowest byte, so 0x00010003 is
      // written as 1.3.
      SimPutDecimal(Out, (Value >> 16) & 0xFF);
      SimPut(Out, ".");
      SimPutDecimal(Out, Value & 0xFF);
    } else if (Field->Kind == SIM_KIND_FLAGS) {
      SimPutHex(Out, Value);
    } else {
      SimPutDecimal(Out, Value);
    }
    SimPut(Out, "\n");
  }
}


// Fills the digits from the right, with leading zeroes: 7 in width 2 gives 07. Digits that do not
// fit are lost at the front, so 123 would give 23. Width may be at most 8, the size of the buffer.
static VOID SimPutDigits(SIM_OUT* Out, UINT32 Value, UINT8 Width) {
  CHAR8 Digits[8];
  for (UINT8 I = Width; I-- > 0;) {
    Digits[I] = static_cast<CHAR8>('0' + Value % 10);
    Value /= 10;
  }
  SimPutBytes(Out, Digits, Width);
}

// Always 19 characters for a year, month, day and time, without a line break: the caller ends the
// line.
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

// The section has no number, and a value that was not captured is written as the bare word none,
// so its key still appears.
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
  // HasTime decides, not the contents of Captured, which are not looked at when it is 0.
  if (Machine->HasTime) {
    SimPutTime(Out, &Machine->Captured);
  } else {
    SimPut(Out, "none");
  }
  SimPut(Out, "\n");
  SimPutMachineText(Out, "capture_version", Machine->CaptureVersion, sizeof(Machine->CaptureVersion));
}
