// The lines of a scenario text, written into a bounded buffer: KEY = VALUE
// of each kind of value, section headers, and the record fields of a table.
// The simulator's state writer and the capture application both write
// through these, so what they write is what the scenario reader reads.
#pragma once

#include "platform/efi.h"
#include "scenario_limits.h"

struct SIM_FIELD;  // scenario_fields.h

// A bounded text being written: scenario errors, SimWriteState and a
// capture.
struct SIM_OUT {
  CHAR8* Buffer;
  UINTN Size;
  UINTN Length;
  BOOLEAN Overflow;
};
VOID SimPut(SIM_OUT* Out, const CHAR8* Text);
VOID SimPutBytes(SIM_OUT* Out, const CHAR8* Text, UINTN Length);
VOID SimPutDecimal(SIM_OUT* Out, UINT64 Value);
VOID SimPutHex(SIM_OUT* Out, UINT64 Value);

// Scenario lines. Texts go in double quotes, disk ids as MAJOR.MINOR, flags
// in hexadecimal.
VOID SimPutLine(SIM_OUT* Out, const CHAR8* Key, const CHAR8* Value);
VOID SimPutNumberLine(SIM_OUT* Out, const CHAR8* Key, UINT64 Value);
VOID SimPutYesNoLine(SIM_OUT* Out, const CHAR8* Key, UINT8 Value);
// A list of numbers; SIM_PROGRESS_FAILED is written as "fail".
VOID SimPutListLine(SIM_OUT* Out, const CHAR8* Key, const UINT32* Values, UINTN Count);
VOID SimPutMaskLine(SIM_OUT* Out, const CHAR8* Key, UINT32 Mask);
// "\n[KIND INDEX]\n", or "\n[KIND]\n" when not Numbered.
VOID SimPutSection(SIM_OUT* Out, const CHAR8* Kind, UINT32 Index, BOOLEAN Numbered);
// The fields of Table: those the model keeps (unless DerivedOnly), and the
// derived ones whose bit is set in Given.
VOID SimPutFields(SIM_OUT* Out, const SIM_FIELD* Table, UINTN Count, const VOID* Record, UINT32 Given,
                  BOOLEAN DerivedOnly);
