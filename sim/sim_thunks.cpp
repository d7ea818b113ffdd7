// The entry points of each instance's protocol table. Most operations carry
// no interface pointer, so every instance gets its own set (one template
// per operation, made for each instance index). Each entry logs the call,
// applies a pinned answer and asks the model.
#include "sim_ops.h"

// Backs the function pointers of a protocol table with the simulated controller. A call enters
// through a small template function that has its instance index built in and passes everything on
// to SimRun. SimRun logs the call, looks at the slot's pin, tries a recorded answer, falls back to
// the model's operation, and stores the result in the log entry. SimBuildProtocols has to run once
// gSimConfig is filled, because it copies names, numbers and empty slots from there into the
// tables that SimInstance hands out. The log and its counters are shared by all instances.
static constinit SIM_CALL gSimCalls[SIM_CALL_LOG_SIZE] = {};
static constinit UINT32 gSimCallCount = 0;
static constinit UINT32 gSimChangingSlotCalls = 0;
// All zero until SimBuildProtocols runs. A rebuild overwrites the tables in place, so a pointer
// from SimInstance keeps pointing at the same instance.
static constinit RAID_CONFIG_PROTOCOL gSimProtocols[SIM_MAX_INSTANCES] = {};
// The working model as it was before an operation pinned with a status.
static constinit SIM_MODEL gSimPinnedBefore = {};

// Only the counters go back to zero. Old entries stay in gSimCalls, out of reach of SimCallAt, and
// SimLogCall clears an entry before filling it again.
VOID SimResetCallLog() {
  gSimCallCount = 0;
  gSimChangingSlotCalls = 0;
}

UINT32 SimCallCount() { return gSimCallCount; }

UINT32 SimChangingSlotCallCount() { return gSimChangingSlotCalls; }

// With 3 calls logged, indexes 0 to 2 give an entry and 3 gives null. The pointer leads into the
// log itself, so after a reset later calls overwrite what it shows.
const SIM_CALL* SimCallAt(UINT32 Index) { return Index < gSimCallCount ? &gSimCalls[Index] : nullptr; }

// Tables are built for SIM_MAX_INSTANCES, but those past the scenario's InstanceCount are withheld
// here: with a count of 2, index 2 gives null.
RAID_CONFIG_PROTOCOL* SimInstance(UINT8 Index) {
  return Index < gSimConfig.InstanceCount ? &gSimProtocols[Index] : nullptr;
}

// These two overloads turn an argument or an answer into one 64-bit number for the log. A signed
// value is sign-extended, so an INT16 of -1 is logged as 0xFFFFFFFFFFFFFFFF. A pointer is logged
// as its address, not as what it points to.
static UINT64 SimValue(UINT64 Value) { return Value; }
static UINT64 SimValue(const VOID* Pointer) { return reinterpret_cast<UINTN>(Pointer); }

// A call past the end of the log is not recorded; the log keeps the first
// SIM_CALL_LOG_SIZE calls of a run.
template <typename... A>
static SIM_CALL* SimLogCall(UINT8 Instance, UINT8 Slot, A... Args) {
  // Counted before the check for a full log, so this counter goes on rising when calls are no
  // longer recorded.
  if (SimIsChangingSlot(Slot)) {
    gSimChangingSlotCalls++;
  }
  if (gSimCallCount >= SIM_CALL_LOG_SIZE) {
    return nullptr;
  }
  SIM_CALL* Call = &gSimCalls[gSimCallCount++];
  // Four is the longest argument list among the entries; an operation with five would not compile
  // here. Arguments a call does not have stay zero.
  UINT64 Values[4] = {SimValue(Args)...};
  *Call = SIM_CALL{};
  Call->Slot = Slot;
  Call->Instance = Instance;
  for (UINTN I = 0; I < sizeof...(Args) && I < 4; I++) {
    Call->Args[I] = Values[I];
  }
  return Call;
}

// Chosen by the entry's return type: this one serves the numbers, and the two overloads below
// serve the pointers, to which a plain number cannot be cast this way.
template <typename R>
static VOID SimPinnedAnswer(const SIM_PIN* Pin, R* Answer) {
  *Answer = static_cast<R>(Pin->Value);
}
// A text entry pinned with a status or a result returns null, since only a text pin carries
// something to point to.
static VOID SimPinnedAnswer(const SIM_PIN* Pin, const CHAR8** Answer) {
  *Answer = Pin->Kind == SIM_PIN_TEXT ? Pin->Text : nullptr;
}
static VOID SimPinnedAnswer(const SIM_PIN* Pin, const RAID_VERSION_TABLE** Answer) { *Answer = nullptr; }

// The arguments of a call as a recorded answer names them: its numbers, in
// order. The interface pointer is no argument of an answer; a call that
// passes any other pointer (a record, a name) has no recorded answer.
template <typename T>
struct SIM_ANSWER_ARG {
  static constexpr BOOLEAN kAnswerable = 1;
  static constexpr BOOLEAN kCounts = 1;
};
// Also matches pointers to const records and strings. One such argument is enough to make
// SimAnswerFromRecord give up the lookup.
template <typename T>
struct SIM_ANSWER_ARG<T*> {
  static constexpr BOOLEAN kAnswerable = 0;
  static constexpr BOOLEAN kCounts = 0;
};
template <>
struct SIM_ANSWER_ARG<RAID_CONFIG_PROTOCOL*> {
  static constexpr BOOLEAN kAnswerable = 1;
  static constexpr BOOLEAN kCounts = 0;
};

// The 64-bit recorded value is narrowed to the entry's return type: a recorded 257 comes out of a
// UINT8 entry as 1. Answer is left unset when nothing is found, so the caller has to test the
// return value first.
template <typename R>
static BOOLEAN SimRecordedAnswer(UINT8 Instance, UINT8 Slot, const UINT32* Args, R* Answer) {
  UINT64 Value;
  if (!SimFindAnswer(Instance, Slot, Args, &Value)) {
    return 0;
  }
  *Answer = static_cast<R>(Value);
  return 1;
}
// Texts are looked up by their first number alone, the code or type the text belongs to.
static BOOLEAN SimRecordedAnswer(UINT8 Instance, UINT8 Slot, const UINT32* Args, const CHAR8** Answer) {
  return SimFindTextAnswer(Instance, Slot, Args[0], Answer);
}
// A version table has no recorded form, so an unpinned GetVersionTable goes on to the model.
static BOOLEAN SimRecordedAnswer(UINT8 Instance, UINT8 Slot, const UINT32* Args, const RAID_VERSION_TABLE** Answer) {
  return 0;
}

template <typename R, typename... P>
static BOOLEAN SimAnswerFromRecord(UINT8 Instance, UINT8 Slot, R* Answer, P... Args) {
  // The closing 1 makes the test hold for an operation without arguments, so GetArrayCount can
  // have a recorded answer too. Being decided at compile time, it leaves no lookup code in entries
  // that take a record or a name.
  if constexpr ((SIM_ANSWER_ARG<P>::kAnswerable && ... && 1)) {
    UINT32 Numbers[SIM_ANSWER_ARGS + 1] = {};
    // Count moves only for arguments that count, so the interface pointer leaves no gap: a call
    // that passes nothing else looks up all zeros. Numbers beyond SIM_ANSWER_ARGS are dropped.
    UINT8 Count = 0;
    ((SIM_ANSWER_ARG<P>::kCounts && Count < SIM_ANSWER_ARGS
          ? (Numbers[Count++] = static_cast<UINT32>(SimValue(Args)), 0)
          : 0),
     ...);
    return SimRecordedAnswer(Instance, Slot, Numbers, Answer);
  }
  return 0;
}

// A pinned result answers without the model. A pinned status lets the
// model answer (records are filled, callbacks called) but keeps none of its
// changes, and returns the status; a commit is never run for it.
template <typename R, typename... P>
static R SimRun(UINT8 Instance, UINT8 Slot, R (*Operation)(UINT8, P...), P... Args) {
  // Logged before the operation runs, so the log is in the order calls were made, even if an
  // operation leads to further calls. The result is filled in at the end.
  SIM_CALL* Call = SimLogCall(Instance, Slot, Args...);
  const SIM_PIN* Pin = &gSimConfig.Instances[Instance].Pins[Slot];
  // A separate copy of the call, because Call is null once the log is full and the test below must
  // still work then. The test gets the arguments as well as the slot.
  SIM_CALL Asked = {Slot, Instance, {SimValue(Args)...}, 0};
  // Marking disks for a volume changes nothing that an answer tells.
  if (SimIsChangingCall(&Asked) && Slot != RAID_SLOT_OF(SetDiskSelection)) {
    SimRetireAnswers(Instance);
  }
  R Answer;
  // An empty pin counts as no pin here. SimBuildProtocols has nulled that slot in the published
  // table, so only a function pointer read before the rebuild can still lead to this place.
  if (Pin->Kind == SIM_PIN_NONE || Pin->Kind == SIM_PIN_EMPTY) {
    if (!SimAnswerFromRecord(Instance, Slot, &Answer, Args...)) {
      Answer = Operation(Instance, Args...);
    }
  } else {
    // Only the working model is saved and restored, so whatever a commit did outside it could not
    // be taken back; that is why CommitChanges is left out. A result or text pin skips this block,
    // and the caller's record stays as it was.
    if (Pin->Kind == SIM_PIN_STATUS && Slot != RAID_SLOT_OF(CommitChanges)) {
      gSimPinnedBefore = gSimWorking[Instance];
      (void)Operation(Instance, Args...);  // its answer is replaced by the pinned one
      gSimWorking[Instance] = gSimPinnedBefore;
    }
    SimPinnedAnswer(Pin, &Answer);
  }
  if (Call != nullptr) {
    Call->Result = SimValue(Answer);
  }
  return Answer;
}

// Gives the slot number of a table member in the width that the pins and the log use.
#define SIM_SLOT(Member) static_cast<UINT8>(RAID_SLOT_OF(Member))

// The pattern of all the entries below. SimRun deduces the argument types from both the operation
// and the values passed, so an entry's parameters must have exactly the types its SimOp function
// takes; a UINT8 where the operation has a UINT32 does not compile.
template <UINT8 I> static UINT8 EFIAPI SimGetArrayCount(VOID) { return SimRun(I, SIM_SLOT(GetArrayCount), SimOpGetArrayCount); }
template <UINT8 I> static UINT32 EFIAPI SimGetArrayInfo(UINT8 A, RAID_ARRAY_INFO* B) { return SimRun(I, SIM_SLOT(GetArrayInfo), SimOpGetArrayInfo, A, B); }
template <UINT8 I> static UINT32 EFIAPI SimGetDiskInfo(UINT8 A, RAID_DISK_INFO* B) { return SimRun(I, SIM_SLOT(GetDiskInfo), SimOpGetDiskInfo, A, B); }
template <UINT8 I> static UINT32 EFIAPI SimCreateVolume(VOLUME_CREATE_PARAMS* A, UINT8 B, UINT8 C, UINT8 D) { return SimRun(I, SIM_SLOT(CreateVolume), SimOpCreateVolume, A, B, C, D); }
template <UINT8 I> static UINT32 EFIAPI SimGetVolumeInfo(UINT8 A, RAID_VOLUME_INFO* B) { return SimRun(I, SIM_SLOT(GetVolumeInfo), SimOpGetVolumeInfo, A, B); }
template <UINT8 I> static UINT32 EFIAPI SimSetDiskSelection(UINT8 A, UINT8 B, UINT8 C) { return SimRun(I, SIM_SLOT(SetDiskSelection), SimOpSetDiskSelection, A, B, C); }
template <UINT8 I> static UINT32 EFIAPI SimDeleteVolume(UINT8 A) { return SimRun(I, SIM_SLOT(DeleteVolume), SimOpDeleteVolume, A); }
template <UINT8 I> static UINT16 EFIAPI SimGetMinVolumeSize(RAID_CONFIG_PROTOCOL* A) { return SimRun(I, SIM_SLOT(GetMinVolumeSize), SimOpGetMinVolumeSize, A); }
template <UINT8 I> static UINT8 EFIAPI SimIsArrayUsable(UINT8 A, UINT32 B) { return SimRun(I, SIM_SLOT(IsArrayUsable), SimOpIsArrayUsable, A, B); }
template <UINT8 I> static UINT32 EFIAPI SimGetDiskMask(UINT32 A, UINT8 B) { return SimRun(I, SIM_SLOT(GetDiskMask), SimOpGetDiskMask, A, B); }
template <UINT8 I> static UINT32 EFIAPI SimGetDefaultRaidLevel(RAID_CONFIG_PROTOCOL* A) { return SimRun(I, SIM_SLOT(GetDefaultRaidLevel), SimOpGetDefaultRaidLevel, A); }
template <UINT8 I> static UINT32 EFIAPI SimResetDisk(UINT8 A) { return SimRun(I, SIM_SLOT(ResetDisk), SimOpResetDisk, A); }
template <UINT8 I> static UINT16 EFIAPI SimGetStripSizeMask(UINT32 A) { return SimRun(I, SIM_SLOT(GetStripSizeMask), SimOpGetStripSizeMask, A); }
template <UINT8 I> static const CHAR8* EFIAPI SimGetStatusText(UINT32 A) { return SimRun(I, SIM_SLOT(GetStatusText), SimOpGetStatusText, A); }
template <UINT8 I> static const CHAR8* EFIAPI SimGetCodeText(UINT32 A) { return SimRun(I, SIM_SLOT(GetCodeText), SimOpGetCodeText, A); }
template <UINT8 I> static UINT8 EFIAPI SimGetDiskCount(VOID) { return SimRun(I, SIM_SLOT(GetDiskCount), SimOpGetDiskCount); }
template <UINT8 I> static UINT8 EFIAPI SimGetVolumeCount(VOID) { return SimRun(I, SIM_SLOT(GetVolumeCount), SimOpGetVolumeCount); }
template <UINT8 I> static UINT8 EFIAPI SimGetPresentDiskCount(VOID) { return SimRun(I, SIM_SLOT(GetPresentDiskCount), SimOpGetPresentDiskCount); }
template <UINT8 I> static UINT16 EFIAPI SimStripBitToSize(UINT16 A) { return SimRun(I, SIM_SLOT(StripBitToSize), SimOpStripBitToSize, A); }
template <UINT8 I> static UINT32 EFIAPI SimMarkSpare(UINT8 A) { return SimRun(I, SIM_SLOT(MarkSpare), SimOpMarkSpare, A); }
template <UINT8 I> static UINT8 EFIAPI SimIsFeatureSupported(UINT32 A) { return SimRun(I, SIM_SLOT(IsFeatureSupported), SimOpIsFeatureSupported, A); }
template <UINT8 I> static const RAID_VERSION_TABLE* EFIAPI SimGetVersionTable(RAID_CONFIG_PROTOCOL* A) { return SimRun(I, SIM_SLOT(GetVersionTable), SimOpGetVersionTable, A); }
template <UINT8 I> static UINT32 EFIAPI SimAccelerateVolume(const CHAR8* A, const CHAR8* B, UINT8 C) { return SimRun(I, SIM_SLOT(AccelerateVolume), SimOpAccelerateVolume, A, B, C); }
template <UINT8 I> static UINT8 EFIAPI SimIsHiddenVolume(const RAID_VOLUME_INFO* A) { return SimRun(I, SIM_SLOT(IsHiddenVolume), SimOpIsHiddenVolume, A); }
// The record pointer rules out a recorded answer in SimRun, so each unpinned call reaches
// SimOpIsCacheDisk.
template <UINT8 I> static UINT8 EFIAPI SimIsCacheDisk(const RAID_DISK_INFO* A) { return SimRun(I, SIM_SLOT(IsCacheDisk), SimOpIsCacheDisk, A); }
template <UINT8 I> static UINT8 EFIAPI SimCommitChanges(RAID_CONFIG_PROTOCOL* A) { return SimRun(I, SIM_SLOT(CommitChanges), SimOpCommitChanges, A); }
template <UINT8 I> static UINT32 EFIAPI SimEnableRecoveryDisk(UINT8 A, UINT8 B) { return SimRun(I, SIM_SLOT(EnableRecoveryDisk), SimOpEnableRecoveryDisk, A, B); }
template <UINT8 I> static UINT8 EFIAPI SimIsRecoveryActionValid(UINT8 A, UINT8 B) { return SimRun(I, SIM_SLOT(IsRecoveryActionValid), SimOpIsRecoveryActionValid, A, B); }
template <UINT8 I> static UINT32 EFIAPI SimRemoveAcceleration(UINT8* A, UINT8* B) { return SimRun(I, SIM_SLOT(RemoveAcceleration), SimOpRemoveAcceleration, A, B); }
template <UINT8 I> static UINT8 EFIAPI SimIsHibernated(RAID_CONFIG_PROTOCOL* A) { return SimRun(I, SIM_SLOT(IsHibernated), SimOpIsHibernated, A); }
template <UINT8 I> static UINT8 EFIAPI SimIsVolumeAccelerated(const RAID_VOLUME_INFO* A) { return SimRun(I, SIM_SLOT(IsVolumeAccelerated), SimOpIsVolumeAccelerated, A); }
template <UINT8 I> static UINT32 EFIAPI SimPrepareCacheSync(UINT8 A) { return SimRun(I, SIM_SLOT(PrepareCacheSync), SimOpPrepareCacheSync, A); }
template <UINT8 I> static UINT16 EFIAPI SimSyncCacheBlocks(UINT32 A) { return SimRun(I, SIM_SLOT(SyncCacheBlocks), SimOpSyncCacheBlocks, A); }
// The table's member returns nothing, but SimRun needs a value to hold and log. The operation
// therefore returns one, which is dropped here.
template <UINT8 I> static VOID EFIAPI SimFinishCacheSync(UINT8* A) { (void)SimRun(I, SIM_SLOT(FinishCacheSync), SimOpFinishCacheSync, A); }
template <UINT8 I> static UINT32 EFIAPI SimGetCacheSyncLength(RAID_CONFIG_PROTOCOL* A) { return SimRun(I, SIM_SLOT(GetCacheSyncLength), SimOpGetCacheSyncLength, A); }
template <UINT8 I> static UINT16 EFIAPI SimGetDefaultStripSize(UINT32 A, UINT8 B, UINT8 C) { return SimRun(I, SIM_SLOT(GetDefaultStripSize), SimOpGetDefaultStripSize, A, B, C); }
template <UINT8 I> static UINT8 EFIAPI SimGetMinDiskCount(UINT32 A) { return SimRun(I, SIM_SLOT(GetMinDiskCount), SimOpGetMinDiskCount, A); }
template <UINT8 I> static UINT32 EFIAPI SimCheckDiskCountEntry(UINT8 A, UINT32 B) { return SimRun(I, SIM_SLOT(CheckDiskCount), SimOpCheckDiskCount, A, B); }
template <UINT8 I> static UINT16 EFIAPI SimStripSizeToBit(UINT16 A) { return SimRun(I, SIM_SLOT(StripSizeToBit), SimOpStripSizeToBit, A); }
template <UINT8 I> static UINT8 EFIAPI SimGetDeviceIdMajor(UINT32 A) { return SimRun(I, SIM_SLOT(GetDeviceIdMajor), SimOpGetDeviceIdMajor, A); }
template <UINT8 I> static UINT8 EFIAPI SimGetDeviceIdMinor(UINT32 A) { return SimRun(I, SIM_SLOT(GetDeviceIdMinor), SimOpGetDeviceIdMinor, A); }
template <UINT8 I> static UINT32 EFIAPI SimMakeDeviceIdEntry(UINT8 A, UINT8 B) { return SimRun(I, SIM_SLOT(MakeDeviceId), SimOpMakeDeviceId, A, B); }
template <UINT8 I> static const CHAR8* EFIAPI SimGetDiskTypeText(UINT32 A) { return SimRun(I, SIM_SLOT(GetDiskTypeText), SimOpGetDiskTypeText, A); }
template <UINT8 I> static const CHAR8* EFIAPI SimGetInterfaceText(UINT8 A) { return SimRun(I, SIM_SLOT(GetInterfaceText), SimOpGetInterfaceText, A); }
template <UINT8 I> static INT16 EFIAPI SimConcatenate(const CHAR8* A, const CHAR8* B, UINT32 C, UINT32 D) { return SimRun(I, SIM_SLOT(Concatenate), SimOpConcatenate, A, B, C, D); }
template <UINT8 I> static INT16 EFIAPI SimDeconcatenate(UINT8 A, DECONCAT_PROGRESS* B) { return SimRun(I, SIM_SLOT(Deconcatenate), SimOpDeconcatenate, A, B); }
template <UINT8 I> static UINT32 EFIAPI SimGetQuentaVolumeInfo(QUENTA_VOLUME_INFO* A) { return SimRun(I, SIM_SLOT(GetQuentaVolumeInfo), SimOpGetQuentaVolumeInfo, A); }

template <UINT8 I>
static constexpr RAID_CONFIG_PROTOCOL SimEntryTable() {
  // Filled by position, so the order must be that of the members of RAID_CONFIG_PROTOCOL. Many
  // entries share a signature, and swapping SimGetDiskCount with SimGetVolumeCount would compile
  // and answer wrongly. The nulls among the entries hold the places of slots that have no
  // operation here, and the first three values are set by SimBuildProtocols.
  return RAID_CONFIG_PROTOCOL{
      0, 0, nullptr,
      SimGetArrayCount<I>, SimGetArrayInfo<I>, SimGetDiskInfo<I>, SimCreateVolume<I>, SimGetVolumeInfo<I>,
      SimSetDiskSelection<I>, SimDeleteVolume<I>, SimGetMinVolumeSize<I>, SimIsArrayUsable<I>, SimGetDiskMask<I>,
      SimGetDefaultRaidLevel<I>, SimResetDisk<I>, SimGetStripSizeMask<I>, SimGetStatusText<I>, SimGetCodeText<I>,
      SimGetDiskCount<I>, SimGetVolumeCount<I>, SimGetPresentDiskCount<I>, SimStripBitToSize<I>, SimMarkSpare<I>,
      SimIsFeatureSupported<I>, SimGetVersionTable<I>, SimAccelerateVolume<I>, nullptr, nullptr, nullptr,
      SimIsHiddenVolume<I>, SimIsCacheDisk<I>, nullptr, nullptr, SimCommitChanges<I>, SimEnableRecoveryDisk<I>,
      SimIsRecoveryActionValid<I>, SimRemoveAcceleration<I>, SimIsHibernated<I>, SimIsVolumeAccelerated<I>,
      SimPrepareCacheSync<I>, SimSyncCacheBlocks<I>, SimFinishCacheSync<I>, SimGetCacheSyncLength<I>,
      SimGetDefaultStripSize<I>, SimGetMinDiskCount<I>, SimCheckDiskCountEntry<I>, SimStripSizeToBit<I>,
      SimGetDeviceIdMajor<I>, SimGetDeviceIdMinor<I>, SimMakeDeviceIdEntry<I>, SimGetDiskTypeText<I>,
      SimGetInterfaceText<I>, SimConcatenate<I>, SimDeconcatenate<I>, SimGetQuentaVolumeInfo<I>};
}

// Listed by hand, one for each index. If SIM_MAX_INSTANCES grows, a SimEntryTable must be added
// here, or the additional tables hold nothing but nulls.
static constexpr RAID_CONFIG_PROTOCOL kSimEntryTables[SIM_MAX_INSTANCES] = {
    SimEntryTable<0>(), SimEntryTable<1>(), SimEntryTable<2>(), SimEntryTable<3>()};

// The published tables: the entry points, the instance's name and numbers,
// and a null slot for every operation the scenario leaves empty.
VOID SimBuildProtocols() {
  for (UINT8 I = 0; I < SIM_MAX_INSTANCES; I++) {
    const SIM_INSTANCE_CONFIG* Config = &gSimConfig.Instances[I];
    RAID_CONFIG_PROTOCOL* Protocol = &gSimProtocols[I];
    *Protocol = kSimEntryTables[I];
    Protocol->ProtocolVersion = Config->ProtocolVersion;
    Protocol->InterfaceSize = Config->InterfaceSize;
    Protocol->Name = Config->Name;
    UINT8* Slots = reinterpret_cast<UINT8*>(Protocol);
    for (UINT8 Slot = RAID_FIRST_OPERATION_SLOT; Slot < RAID_PROTOCOL_SLOTS; Slot++) {
      if (Config->Pins[Slot].Kind == SIM_PIN_EMPTY) {
        for (UINTN B = 0; B < 8; B++) {
          Slots[Slot * 8 + B] = 0;
        }
      }
    }
  }
}
