// Text helpers of the scenario format: bounded lengths, the word none and
// the member volumes' name.
#include "scenario_text.h"

#include "protocol/raid_protocol.h"

// Measures and compares scenario texts byte by byte, stopping at the first NUL or mismatch, so a
// terminated text is not overread.
UINTN SimTextLength(const CHAR8* Text, UINTN Limit) {
  UINTN Length = 0;
  // Limit is tested before the read, since a full field may lack a NUL.
  while (Text != nullptr && Length < Limit && Text[Length] != '\0') {
    Length++;
  }
  return Length;
}

BOOLEAN SimIsNoneWord(const CHAR8* Value) {
  const CHAR8* Word = "none";
  UINTN I = 0;
  while (Word[I] != '\0' && SimLower(Value[I]) == Word[I]) {
    I++;
  }
  // "nonesuch" matches four letters but fails on Value[4].
  return Value[0] == '\0' || (Word[I] == '\0' && Value[I] == '\0');
}

BOOLEAN SimIsMemberName(const CHAR8* Name) {
  const CHAR8* Marker = SIM_HIDDEN_MEMBER_NAME;
  static_assert(sizeof(SIM_HIDDEN_MEMBER_NAME) <= sizeof(RAID_VOLUME_INFO::Name));
  // The size counts the marker's NUL, so a longer name fails.
  for (UINTN I = 0; I < sizeof(SIM_HIDDEN_MEMBER_NAME); I++) {
    if (Name[I] != Marker[I]) {
      return 0;
    }
  }
  return 1;
}

BOOLEAN SimSharesMemberName(const CHAR8* Name) {
  const CHAR8* Marker = SIM_HIDDEN_MEMBER_NAME;
  for (UINTN I = 0; I < sizeof(SIM_HIDDEN_MEMBER_NAME); I++) {
    // The marker is upper case, so both sides are folded.
    if (SimLower(Name[I]) != SimLower(Marker[I])) {
      return 0;
    }
  }
  return 1;
}
