// Text helpers of the scenario format: bounded lengths and the member
// volumes' name.
#include "scenario_text.h"

#include "protocol/raid_protocol.h"

UINTN SimTextLength(const CHAR8* Text, UINTN Limit) {
  UINTN Length = 0;
  while (Text != nullptr && Length < Limit && Text[Length] != '\0') {
    Length++;
  }
  return Length;
}

BOOLEAN SimIsMemberName(const CHAR8* Name) {
  const CHAR8* Marker = SIM_HIDDEN_MEMBER_NAME;
  static_assert(sizeof(SIM_HIDDEN_MEMBER_NAME) <= sizeof(RAID_VOLUME_INFO::Name));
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
    if (SimLower(Name[I]) != SimLower(Marker[I])) {
      return 0;
    }
  }
  return 1;
}
