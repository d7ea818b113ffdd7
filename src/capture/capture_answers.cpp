// The [answers] section of one instance: what the driver answers to the
// questions the tool's commands ask before they change anything (which
// disks may form or join a volume of each level, which arrays can take one,
// how many disks a level needs, the strip sizes, the disk ids), and the
// texts it shows for statuses, codes, disk types and interfaces.
#include "format/scenario_codes.h"
#include "frame/text.h"
#include "capture.h"

// Status texts asked for: every status the tool may be handed by a command.
#define CAPTURE_STATUS_TEXTS 64
#define CAPTURE_STRIP_BITS 16
// Answers found by asking every argument (strip sizes the driver takes for
// a bit, typed ids it makes into a disk's), at most recorded per operation.
#define CAPTURE_OTHERS_MAX 256

static VOID PutKey(SIM_OUT* Out, const CHAR8* Operation, const UINT32* Args, UINT8 Count) {
  SimPut(Out, Operation);
  for (UINT8 I = 0; I < Count; I++) {
    SimPut(Out, " ");
    SimPutDecimal(Out, Args[I]);
  }
  SimPut(Out, " = ");
}

static VOID PutNumber(CAPTURE_RUN* Run, const CHAR8* Operation, UINT32 A, UINT32 B, UINT32 C, UINT8 Count,
                      UINT64 Value) {
  const UINT32 Args[3] = {A, B, C};
  PutKey(&Run->Out, Operation, Args, Count);
  SimPutDecimal(&Run->Out, Value);
  SimPut(&Run->Out, "\n");
}

// A driver text, read within the size an answer holds.
static VOID PutText(CAPTURE_RUN* Run, const CHAR8* Operation, UINT32 Arg, const CHAR8* Text) {
  if (Text != nullptr && !CaptureTextFits(Text, SIM_ANSWER_TEXT_SIZE)) {
    CaptureNote(Run, Operation, Arg, "text", "too long, or a text the scenario format cannot hold");
    return;
  }
  PutKey(&Run->Out, Operation, &Arg, 1);
  if (Text == nullptr) {
    SimPut(&Run->Out, "null\n");
    return;
  }
  SimPut(&Run->Out, "text \"");
  SimPut(&Run->Out, Text);
  SimPut(&Run->Out, "\"\n");
}

static VOID CaptureLevelAnswers(CAPTURE_RUN* Run, RAID_CONFIG_PROTOCOL* Interface, const CAPTURE_SEEN* Seen) {
  auto GetDiskMask = RaidOperation<&RAID_CONFIG_PROTOCOL::GetDiskMask>(Interface);
  auto IsArrayUsable = RaidOperation<&RAID_CONFIG_PROTOCOL::IsArrayUsable>(Interface);
  auto GetMinDiskCount = RaidOperation<&RAID_CONFIG_PROTOCOL::GetMinDiskCount>(Interface);
  auto CheckDiskCount = RaidOperation<&RAID_CONFIG_PROTOCOL::CheckDiskCount>(Interface);
  auto GetStripSizeMask = RaidOperation<&RAID_CONFIG_PROTOCOL::GetStripSizeMask>(Interface);
  auto GetDefaultStripSize = RaidOperation<&RAID_CONFIG_PROTOCOL::GetDefaultStripSize>(Interface);
  UINT32 Levels[CAPTURE_LEVEL_COUNT + 1];
  UINT8 LevelCount = 0;
  BOOLEAN DefaultKnown = Seen->DefaultLevel == 0;
  for (UINT32 Level : kCaptureLevels) {
    Levels[LevelCount++] = Level;
    DefaultKnown |= Level == Seen->DefaultLevel;
  }
  if (!DefaultKnown) {
    Levels[LevelCount++] = Seen->DefaultLevel;
  }
  for (UINT8 L = 0; L < LevelCount; L++) {
    UINT32 Level = Levels[L];
    for (UINT8 Selector = 0; Selector < 2 && GetDiskMask != nullptr; Selector++) {
      PutNumber(Run, "GetDiskMask", Level, Selector, 0, 2, GetDiskMask(Level, Selector));
    }
    for (UINT8 A = 0; A < Seen->ArrayCount && IsArrayUsable != nullptr; A++) {
      PutNumber(Run, "IsArrayUsable", A, Level, 0, 2, IsArrayUsable(A, Level));
    }
    if (GetMinDiskCount != nullptr) {
      PutNumber(Run, "GetMinDiskCount", Level, 0, 0, 1, GetMinDiskCount(Level));
    }
    for (UINT8 Count = 0; Count <= Seen->DiskSlots && CheckDiskCount != nullptr; Count++) {
      PutNumber(Run, "CheckDiskCount", Count, Level, 0, 2, CheckDiskCount(Count, Level));
    }
    if (GetStripSizeMask != nullptr) {
      PutNumber(Run, "GetStripSizeMask", Level, 0, 0, 1, GetStripSizeMask(Level));
    }
    for (UINT8 Count = 1; Count <= Seen->DiskSlots && GetDefaultStripSize != nullptr; Count++) {
      for (UINT8 AllSsd = 0; AllSsd < 2; AllSsd++) {
        PutNumber(Run, "GetDefaultStripSize", Level, Count, AllSsd, 3, GetDefaultStripSize(Level, Count, AllSsd));
      }
    }
  }
}

// Strip sizes both ways: every strip-size bit, and every size in KB that is
// a power of two or the size of a bit (the sizes a user types). The tool
// hands the driver any 16-bit size /SS gives, so every other size is asked
// too, and kept where the driver takes it for a bit: an answer the copy's
// model would not give (it knows only sizes of bits).
static VOID CaptureStripAnswers(CAPTURE_RUN* Run, RAID_CONFIG_PROTOCOL* Interface) {
  auto StripBitToSize = RaidOperation<&RAID_CONFIG_PROTOCOL::StripBitToSize>(Interface);
  auto StripSizeToBit = RaidOperation<&RAID_CONFIG_PROTOCOL::StripSizeToBit>(Interface);
  UINT16 Sizes[2 * CAPTURE_STRIP_BITS];
  UINT8 SizeCount = 0;
  for (UINT8 B = 0; B < CAPTURE_STRIP_BITS; B++) {
    Sizes[SizeCount++] = static_cast<UINT16>(1u << B);
  }
  for (UINT8 B = 0; B < CAPTURE_STRIP_BITS && StripBitToSize != nullptr; B++) {
    UINT16 Size = StripBitToSize(static_cast<UINT16>(1u << B));
    PutNumber(Run, "StripBitToSize", 1u << B, 0, 0, 1, Size);
    BOOLEAN Known = 0;
    for (UINT8 I = 0; I < SizeCount; I++) {
      Known |= Sizes[I] == Size;
    }
    if (!Known) {
      Sizes[SizeCount++] = Size;
    }
  }
  for (UINT8 I = 0; I < SizeCount && StripSizeToBit != nullptr; I++) {
    PutNumber(Run, "StripSizeToBit", Sizes[I], 0, 0, 1, StripSizeToBit(Sizes[I]));
  }
  UINT32 Others = 0;
  for (UINT32 Size = 0; Size <= 0xFFFF && StripSizeToBit != nullptr; Size++) {
    BOOLEAN Asked = 0;
    for (UINT8 I = 0; I < SizeCount; I++) {
      Asked |= Sizes[I] == Size;
    }
    UINT16 Bit = Asked ? 0 : StripSizeToBit(static_cast<UINT16>(Size));
    if (Bit == 0) {
      continue;
    }
    if (Others++ == CAPTURE_OTHERS_MAX) {
      CaptureNote(Run, "StripSizeToBit", Size, "answer",
                  "the driver takes more sizes for a bit than a scenario holds; from this one on, the copy refuses them");
      return;
    }
    PutNumber(Run, "StripSizeToBit", Size, 0, 0, 1, Bit);
  }
}

// The id of every slot, and how the tool makes it from what a user types:
// from the major and minor number the driver shows, and from the id's own
// bytes (bits 16 to 23 and 0 to 7), which is how the copy's model reads a
// typed id, so that the model never finds a disk there that the driver
// does not.
static VOID CaptureDiskIdAnswers(CAPTURE_RUN* Run, RAID_CONFIG_PROTOCOL* Interface, const CAPTURE_SEEN* Seen) {
  auto GetMajor = RaidOperation<&RAID_CONFIG_PROTOCOL::GetDeviceIdMajor>(Interface);
  auto GetMinor = RaidOperation<&RAID_CONFIG_PROTOCOL::GetDeviceIdMinor>(Interface);
  auto MakeDeviceId = RaidOperation<&RAID_CONFIG_PROTOCOL::MakeDeviceId>(Interface);
  UINT16 Pairs[2 * SIM_MAX_DISKS];  // major << 8 | minor, each asked once
  UINT8 PairCount = 0;
  auto Make = [&](UINT8 Major, UINT8 Minor) {
    UINT16 Pair = static_cast<UINT16>((Major << 8) | Minor);
    for (UINT8 I = 0; I < PairCount; I++) {
      if (Pairs[I] == Pair) {
        return;
      }
    }
    Pairs[PairCount++] = Pair;
    PutNumber(Run, "MakeDeviceId", Major, Minor, 0, 2, MakeDeviceId(Major, Minor));
  };
  for (UINT8 D = 0; D < Seen->SlotIdCount && GetMajor != nullptr && GetMinor != nullptr; D++) {
    UINT32 Id = Seen->SlotIds[D];
    UINT8 Major = GetMajor(Id);
    UINT8 Minor = GetMinor(Id);
    PutNumber(Run, "GetDeviceIdMajor", Id, 0, 0, 1, Major);
    PutNumber(Run, "GetDeviceIdMinor", Id, 0, 0, 1, Minor);
    if (MakeDeviceId != nullptr) {
      Make(Major, Minor);
    }
  }
  for (UINT8 D = 0; D < Seen->SlotIdCount && MakeDeviceId != nullptr; D++) {
    Make(static_cast<UINT8>(Seen->SlotIds[D] >> 16), static_cast<UINT8>(Seen->SlotIds[D]));
  }
  // Any other typed id the driver makes into a slot's id names that disk on
  // the machine: kept too. Every other answer names no disk, as the model's
  // does for the same numbers.
  UINT32 Others = 0;
  for (UINT32 Typed = 0; Typed <= 0xFFFF && MakeDeviceId != nullptr; Typed++) {
    UINT8 Major = static_cast<UINT8>(Typed >> 8);
    UINT8 Minor = static_cast<UINT8>(Typed);
    BOOLEAN Asked = 0;
    for (UINT8 I = 0; I < PairCount; I++) {
      Asked |= Pairs[I] == Typed;
    }
    UINT32 Id = Asked ? DEVICE_ID_NONE : MakeDeviceId(Major, Minor);
    BOOLEAN NamesSlot = 0;
    for (UINT8 D = 0; D < Seen->SlotIdCount && Id != DEVICE_ID_NONE; D++) {
      NamesSlot |= Seen->SlotIds[D] == Id;
    }
    if (!NamesSlot) {
      continue;
    }
    if (Others++ == CAPTURE_OTHERS_MAX) {
      CaptureNote(Run, "MakeDeviceId", Typed, "answer",
                  "the driver makes more typed ids into disks than a scenario holds; from this one on, the copy finds no disk");
      return;
    }
    PutNumber(Run, "MakeDeviceId", Major, Minor, 0, 2, Id);
  }
}

static VOID CaptureRecoveryAnswers(CAPTURE_RUN* Run, RAID_CONFIG_PROTOCOL* Interface, const CAPTURE_SEEN* Seen) {
  auto IsActionValid = RaidOperation<&RAID_CONFIG_PROTOCOL::IsRecoveryActionValid>(Interface);
  for (UINT8 V = 0; V < Seen->VolumeCount && IsActionValid != nullptr; V++) {
    PutNumber(Run, "IsRecoveryActionValid", V, 3, 0, 2, IsActionValid(V, 3));
    PutNumber(Run, "IsRecoveryActionValid", V, 2, 0, 2, IsActionValid(V, 2));
  }
}

static VOID CaptureTexts(CAPTURE_RUN* Run, RAID_CONFIG_PROTOCOL* Interface, const CAPTURE_SEEN* Seen) {
  auto GetStatusText = RaidOperation<&RAID_CONFIG_PROTOCOL::GetStatusText>(Interface);
  auto GetCodeText = RaidOperation<&RAID_CONFIG_PROTOCOL::GetCodeText>(Interface);
  auto GetDiskTypeText = RaidOperation<&RAID_CONFIG_PROTOCOL::GetDiskTypeText>(Interface);
  auto GetInterfaceText = RaidOperation<&RAID_CONFIG_PROTOCOL::GetInterfaceText>(Interface);
  auto GetMajor = RaidOperation<&RAID_CONFIG_PROTOCOL::GetDeviceIdMajor>(Interface);
  for (UINT32 Status = 0; Status < CAPTURE_STATUS_TEXTS && GetStatusText != nullptr; Status++) {
    PutText(Run, "GetStatusText", Status, GetStatusText(Status));
  }
  for (UINT8 C = 0; C < Seen->CodeCount && GetCodeText != nullptr; C++) {
    PutText(Run, "GetCodeText", Seen->Codes[C], GetCodeText(Seen->Codes[C]));
  }
  // A change on the copy can give a record any code the model knows (a
  // spare's state, a degraded volume's, a cache mode): its text is the
  // driver's too, though no record showed it at the capture.
  for (UINTN M = 0; M < SimCodeCount() && GetCodeText != nullptr; M++) {
    UINT32 Code = SimCodeAt(M);
    BOOLEAN Asked = 0;
    for (UINT8 C = 0; C < Seen->CodeCount; C++) {
      Asked |= Seen->Codes[C] == Code;
    }
    if (!Asked) {
      PutText(Run, "GetCodeText", Code, GetCodeText(Code));
    }
  }
  UINT32 MajorsSeen[8] = {};  // bit per major number
  for (UINT8 D = 0; D < Seen->SlotIdCount; D++) {
    UINT32 Id = Seen->SlotIds[D];
    if (GetDiskTypeText != nullptr) {
      PutText(Run, "GetDiskTypeText", Id, GetDiskTypeText(Id));
    }
    if (GetMajor == nullptr || GetInterfaceText == nullptr) {
      continue;
    }
    UINT8 Major = GetMajor(Id);
    if (((MajorsSeen[Major / 32] >> (Major % 32)) & 1) == 0) {
      MajorsSeen[Major / 32] |= 1u << (Major % 32);
      PutText(Run, "GetInterfaceText", Major, GetInterfaceText(Major));
    }
  }
}

VOID CaptureAnswers(CAPTURE_RUN* Run, RAID_CONFIG_PROTOCOL* Interface, const CAPTURE_SEEN* Seen) {
  SimPutSection(&Run->Out, "answers", 0, 0);
  CaptureLevelAnswers(Run, Interface, Seen);
  CaptureStripAnswers(Run, Interface);
  CaptureDiskIdAnswers(Run, Interface, Seen);
  CaptureRecoveryAnswers(Run, Interface, Seen);
  CaptureTexts(Run, Interface, Seen);
}
