// The faults of the sweeps: a failing pool allocation, and for every driver
// operation the answers a faulty driver could give, as the simulator's pins.
#include "sweep_faults.h"

namespace {

// Answers by the kind of result an operation gives. Statuses: success
// without doing anything (records left unfilled), small and large failure
// codes, and the model's work undone behind a failure ("status").
constexpr const char* kStatus32[] = {"result 0", "result 1", "result 28", "result 0xFFFFFFFF", "status 5",
                                     "status 0x80000000"};
// The 16-bit statuses of the flush step, concatenation and separation:
// the codes the commands name (9, 14, 15), and -1.
constexpr const char* kStatus16[] = {"result 0", "result 1", "result 9", "result 14", "result 15",
                                     "result 0xFFFF", "status 3", "status 0x8000"};
// Counts just past the tool's limits (12 disks, 17 arrays) and past the
// 32 slots a driver has.
constexpr const char* kCount[] = {"result 0", "result 1", "result 12", "result 17", "result 32", "result 0xFF"};
constexpr const char* kByte[] = {"result 0", "result 1", "result 0xFF"};
constexpr const char* kValue16[] = {"result 0", "result 1", "result 0x8000", "result 0xFFFF"};
constexpr const char* kValue32[] = {"result 0", "result 1", "result 0x80000000", "result 0xFFFFFFFF"};
// A write-back length of one step and a bit, and the longest there is (its
// offsets would wrap in 32 bits); each step of 512 is a driver call, so the
// other long one is left out.
constexpr const char* kSyncLength[] = {"result 0", "result 1", "result 513", "result 0xFFFFFFFF"};
// Bad texts: none, empty, as long as a pin holds, the formatter's own
// directives, colour markup cut off by the NUL, control and high bytes.
constexpr const char* kText[] = {
    "result null",
    "text \"\"",
    "text \"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+\"",
    "text \"%s%d%x%ld%R%%%n\"",
    "text \"\xF0\x0Cred\xF0\"",
    "text \"\x08\x09\x7F\xFF\x01\"",
};
constexpr const char* kTable[] = {"result null"};

struct ANSWERS {
  const char* const* First;
  size_t Count;
};

template <size_t N>
constexpr ANSWERS Of(const char* const (&List)[N]) {
  return ANSWERS{List, N};
}

ANSWERS AnswersOf(UINT8 Slot) {
  switch (Slot) {
    case RAID_SLOT_OF(GetArrayInfo):
    case RAID_SLOT_OF(GetDiskInfo):
    case RAID_SLOT_OF(CreateVolume):
    case RAID_SLOT_OF(GetVolumeInfo):
    case RAID_SLOT_OF(SetDiskSelection):
    case RAID_SLOT_OF(DeleteVolume):
    case RAID_SLOT_OF(ResetDisk):
    case RAID_SLOT_OF(MarkSpare):
    case RAID_SLOT_OF(AccelerateVolume):
    case RAID_SLOT_OF(EnableRecoveryDisk):
    case RAID_SLOT_OF(RemoveAcceleration):
    case RAID_SLOT_OF(PrepareCacheSync):
    case RAID_SLOT_OF(CheckDiskCount):
    case RAID_SLOT_OF(GetQuentaVolumeInfo):
      return Of(kStatus32);
    case RAID_SLOT_OF(SyncCacheBlocks):
    case RAID_SLOT_OF(Concatenate):
    case RAID_SLOT_OF(Deconcatenate):
      return Of(kStatus16);
    case RAID_SLOT_OF(GetArrayCount):
    case RAID_SLOT_OF(GetDiskCount):
    case RAID_SLOT_OF(GetVolumeCount):
    case RAID_SLOT_OF(GetPresentDiskCount):
      return Of(kCount);
    case RAID_SLOT_OF(IsArrayUsable):
    case RAID_SLOT_OF(IsFeatureSupported):
    case RAID_SLOT_OF(IsHiddenVolume):
    case RAID_SLOT_OF(IsCacheDisk):
    case RAID_SLOT_OF(CommitChanges):
    case RAID_SLOT_OF(IsRecoveryActionValid):
    case RAID_SLOT_OF(IsHibernated):
    case RAID_SLOT_OF(IsVolumeAccelerated):
    case RAID_SLOT_OF(GetMinDiskCount):
    case RAID_SLOT_OF(GetDeviceIdMajor):
    case RAID_SLOT_OF(GetDeviceIdMinor):
      return Of(kByte);
    case RAID_SLOT_OF(GetMinVolumeSize):
    case RAID_SLOT_OF(GetStripSizeMask):
    case RAID_SLOT_OF(StripBitToSize):
    case RAID_SLOT_OF(GetDefaultStripSize):
    case RAID_SLOT_OF(StripSizeToBit):
      return Of(kValue16);
    case RAID_SLOT_OF(GetDiskMask):
    case RAID_SLOT_OF(GetDefaultRaidLevel):
    case RAID_SLOT_OF(MakeDeviceId):
      return Of(kValue32);
    case RAID_SLOT_OF(GetCacheSyncLength):
      return Of(kSyncLength);
    case RAID_SLOT_OF(GetStatusText):
    case RAID_SLOT_OF(GetCodeText):
    case RAID_SLOT_OF(GetDiskTypeText):
    case RAID_SLOT_OF(GetInterfaceText):
      return Of(kText);
    case RAID_SLOT_OF(GetVersionTable):
      return Of(kTable);
    default:
      return ANSWERS{nullptr, 0};  // FinishCacheSync answers nothing: it can only be missing
  }
}

SWEEP_FAULT Pin(UINT8 Instance, UINT8 Slot, const std::string& Answer) {
  SWEEP_FAULT Fault;
  Fault.Name = "pin " + std::string(RaidSlotName(Slot)) + " = " + Answer;
  // Lines after a scenario's last section must name their instance again.
  Fault.ScenarioLines = {"[instance " + std::to_string(Instance) + "]", Fault.Name};
  return Fault;
}

}  // namespace

SWEEP_FAULT AllocationFault(UINT32 Number) {
  SWEEP_FAULT Fault;
  Fault.Name = "fail_allocation = " + std::to_string(Number);
  Fault.ScenarioLines = {"[firmware]", Fault.Name};
  Fault.Allocation = Number;
  return Fault;
}

SWEEP_FAULT ServiceFault(UINT8 Service, UINT32 Number, bool Onward) {
  SWEEP_FAULT Fault;
  Fault.Name = std::string(gSimFaultKeys[Service]) + " = " + std::to_string(Number) + (Onward ? "+" : "");
  Fault.ScenarioLines = {"[firmware]", Fault.Name};
  Fault.Service = Service;
  Fault.ServiceCall = Number;
  return Fault;
}

std::vector<SWEEP_FAULT> OperationFaults(UINT8 Instance, UINT8 Slot) {
  std::vector<SWEEP_FAULT> Faults{Pin(Instance, Slot, "empty")};
  ANSWERS Answers = AnswersOf(Slot);
  for (size_t I = 0; I < Answers.Count; I++) {
    Faults.push_back(Pin(Instance, Slot, Answers.First[I]));
  }
  return Faults;
}
