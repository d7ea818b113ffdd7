// Text helpers of the scenario format that the reader, the model and the
// capture share: lengths bounded by a field, letter case, the word none,
// and the member volumes' name.
#pragma once

#include "platform/efi.h"

// The name that marks a member volume the reports hide.
#define SIM_HIDDEN_MEMBER_NAME "##NGSA_MEMBER##"

// The characters before the first NUL, at most Limit; 0 for a null Text.
UINTN SimTextLength(const CHAR8* Text, UINTN Limit);

// A [machine] value that stands for a field not given: empty, or the word
// none in any letter case, in double quotes or not. A machine text that is
// this word cannot be written as a text.
BOOLEAN SimIsNoneWord(const CHAR8* Value);

inline CHAR8 SimLower(CHAR8 Char) {
  return (Char >= 'A' && Char <= 'Z') ? static_cast<CHAR8>(Char - 'A' + 'a') : Char;
}

// A volume name field (16 bytes, a NUL not required) that is the member
// volumes' name, exactly as the driver gives it (upper case): such volumes
// are hidden and may share the name.
BOOLEAN SimIsMemberName(const CHAR8* Name);
// The member volumes' name in any letter case: the volumes that may share
// their name. Scenarios have always been read so, and a capture keeps such
// volumes as they are; only the upper-case name is hidden, as the tool
// hides it.
BOOLEAN SimSharesMemberName(const CHAR8* Name);
