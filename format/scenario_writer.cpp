// The lines of a scenario text: the bounded output, KEY = VALUE of each
// kind of value, section headers, and the record fields of a table.
#include "scenario_writer.h"

#include "scenario_fields.h"
#include "scenario_text.h"

// Builds scenario text by appending to a SIM_OUT; all output ends up in this function, which alone
// checks the bound. Callers need not test each step: once a byte does not fit, Overflow stays set
// and Length no longer grows, so the buffer holds a cut but terminated text. Overflow therefore
// has to be looked at before the text is used.
VOID SimPutBytes(SIM_OUT* Out, const CHAR8* Text, UINTN Length) {
  for (UINTN I = 0; I < Length; I++) {
    // One byte is kept for the NUL, so a Size of 4 holds three characters.
    if (Out->Length + 1 >= Out->Size) {
      Out->Overflow = 1;
      break;
    }
    Out->Buffer[Out->Length++] = Text[I];
  }
  if (Out->Size != 0) {
    Out->Buffer[Out->Length] = '\0';
  }
}

VOID SimPut(SIM_OUT* Out, const CHAR8* Text) {
  SimPutBytes(Out, Text, SimTextLength(Text, ~static_cast<UINTN>(0)));
}

static VOID SimPutNumber(SIM_OUT* Out, UINT64 Value, UINT64 Base) {
  // Enough for any UINT64, which takes at most 20 decimal digits. They are produced lowest first
  // and then written backwards; the do loop makes 0 come out as one digit.
  CHAR8 Digits[24];
  UINTN Count = 0;
  do {
    Digits[Count++] = "0123456789ABCDEF"[Value % Base];
    Value /= Base;
  } while (Value != 0);
  while (Count != 0) {
    SimPutBytes(Out, &Digits[--Count], 1);
  }
}

VOID SimPutDecimal(SIM_OUT* Out, UINT64 Value) { SimPutNumber(Out, Value, 10); }

VOID SimPutHex(SIM_OUT* Out, UINT64 Value) {
  SimPut(Out, "0x");
  SimPutNumber(Out, Value, 16);
}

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

VOID SimPutListLine(SIM_OUT* Out, const CHAR8* Key, const UINT32* Values, UINTN Count) {
  SimPut(Out, Key);
  SimPut(Out, " =");
  for (UINTN I = 0; I < Count; I++) {
    SimPut(Out, " ");
    if (Values[I] == SIM_PROGRESS_FAILED) {
      SimPut(Out, "fail");
    } else {
      SimPutDecimal(Out, Values[I]);
    }
  }
  SimPut(Out, "\n");
}

VOID SimPutMaskLine(SIM_OUT* Out, const CHAR8* Key, UINT32 Mask) {
  UINT32 Slots[SIM_MAX_DISKS];
  UINTN Count = 0;
  for (UINT32 S = 0; S < SIM_MAX_DISKS; S++) {
    // Mask 0x13 gives slots 0, 1 and 4; an empty mask writes the key and the equals sign with no
    // numbers.
    if ((Mask >> S) & 1) {
      Slots[Count++] = S;
    }
  }
  SimPutListLine(Out, Key, Slots, Count);
}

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
    // A kept field is skipped when DerivedOnly is set, a derived one when its bit is missing from
    // Given.
    if (Field->GivenBit == 0 ? DerivedOnly : (Given & Field->GivenBit) == 0) {
      continue;
    }
    UINT64 Value = SimReadField(Record, Field);
    SimPut(Out, Field->Key);
    SimPut(Out, " = ");
    if (Field->Kind == SIM_KIND_TEXT || Field->Kind == SIM_KIND_TEXT_FULL) {
      // Value holds at most eight bytes of a text, so the characters come from the record itself.
      const CHAR8* Text = static_cast<const CHAR8*>(Record) + Field->Offset;
      SimPut(Out, "\"");
      SimPutBytes(Out, Text, SimTextLength(Text, Field->Width));
      SimPut(Out, "\"");
    } else if (Field->Kind == SIM_KIND_YESNO) {
      SimPut(Out, Value ? "yes" : "no");
    } else if (Field->Kind == SIM_KIND_DISK_ID) {
      // The major is in bits 16 to 23 and the minor in bits 0 to 7: 0x20005 is written as 2.5.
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
