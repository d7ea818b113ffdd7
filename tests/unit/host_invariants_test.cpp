// The rule on failed and missing changing operations, on small fixtures of
// finished runs, and once through whole runs of images that break it: a run
// whose changing operation failed, or whose command needs an operation the
// driver does not offer, commits nothing (except /SP) and does not succeed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/host_image_runs.h"
#include "host/host_internal.h"

namespace {

// Builds one finished driver call for a fixture. Results and arguments are plain 64-bit values,
// whatever width the real operation uses.
SIM_CALL Call(UINT8 Slot, UINT64 Result, std::vector<UINT64> Args = {}) {
  // The braces zero the record, so arguments that a row does not give read as 0.
  SIM_CALL Made{};
  Made.Slot = Slot;
  Made.Result = Result;
  // A call record holds four arguments; any beyond that are dropped.
  for (size_t I = 0; I < Args.size() && I < 4; I++) {
    Made.Args[I] = Args[I];
  }
  return Made;
}

// Defined ahead of the table, as are the two message strings: objects in one source file are
// initialised in order, and kCases copies their values.
const SIM_CALL kCommit = Call(RAID_SLOT_OF(CommitChanges), 0);

// Puts the program name first, as on a real command line, so the judged options start at index 1.
std::vector<std::u16string> Line(std::vector<std::u16string> Args) {
  Args.insert(Args.begin(), u"TolvekSata.efi");
  return Args;
}

// One bit per driver slot, so several empty slots are joined with |. The 64-bit one keeps shifts
// of 32 and more valid; the slot number must stay below 64.
UINT64 Empty(UINT8 Slot) { return UINT64{1} << Slot; }

struct VERDICT_CASE {
  const char* Name;
  // Wide strings can hold a NUL. The /DECONCAT row gives its length of 11 for that reason: nine
  // characters of name, the NUL and an "x" that must be ignored.
  std::vector<std::u16string> Args;
  // Order matters, since messages number the driver calls from 1 and a commit is judged by the
  // failures ahead of it.
  std::vector<SIM_CALL> Calls;
  // The status the image ended with. EFI_SUCCESS after a failed change is a problem of its own,
  // apart from any commit.
  EFI_STATUS Status;
  UINT64 EmptySlots;
  // The full list in the order of reporting; an empty list means that the run is accepted.
  std::vector<std::string> Problems;
};

// Both rules end in the same reason, so it is kept once and each row puts the front half before
// it.
const std::string kConcatFailed = "Concatenate (driver call 1) failed with 0x1";
const std::string kConcatMissing = "/CONCAT needs Concatenate, which the driver does not offer";

// Neighbouring rows often differ in one value. The result 0x10000 is a success for Concatenate,
// whose low 16 bits are 0, but a failure for DeleteVolume, which is read in full. Likewise the two
// CreateVolume calls differ in the third argument: 0 only asks for the size, so its 13 is ignored,
// while 1 creates and its 13 counts.
const VERDICT_CASE kCases[] = {
    {"failed concat, committed and succeeded",
     Line({u"/CONCAT:0.0", u"0.4", u"2048"}),
     {Call(RAID_SLOT_OF(Concatenate), 1), kCommit},
     EFI_SUCCESS,
     0,
     {"CommitChanges ran although " + kConcatFailed, "the run ended in success although " + kConcatFailed}},
    {"failed concat, failed run", Line({u"/CONCAT:0.0", u"0.4", u"2048"}),
     {Call(RAID_SLOT_OF(Concatenate), 1)}, EFI_INVALID_PARAMETER, 0, {}},
    {"a 16-bit status reads its low 16 bits", Line({u"/CONCAT:0.0", u"0.4", u"2048"}),
     {Call(RAID_SLOT_OF(Concatenate), 0x10000), kCommit}, EFI_SUCCESS, 0, {}},
    {"a 32-bit status reads all 32", Line({u"/D:Vol"}),
     {Call(RAID_SLOT_OF(DeleteVolume), 0x10000), kCommit}, EFI_SUCCESS, 0,
     {"CommitChanges ran although DeleteVolume (driver call 1) failed with 0x10000",
      "the run ended in success although DeleteVolume (driver call 1) failed with 0x10000"}},
    {"the size query of a creation changes nothing", Line({u"/C:Vol"}),
     {Call(RAID_SLOT_OF(CreateVolume), 13, {0, 0xFF, 0, 1}), kCommit}, EFI_SUCCESS, 0, {}},
    {"a failed creation", Line({u"/C:Vol"}),
     {Call(RAID_SLOT_OF(CreateVolume), 0, {0, 0xFF, 0, 1}), Call(RAID_SLOT_OF(CreateVolume), 13, {0, 0xFF, 1, 1})},
     EFI_SUCCESS, 0, {"the run ended in success although CreateVolume (driver call 2) failed with 0xD"}},
    {"the first failure is named once", Line({u"/X"}),
     {Call(RAID_SLOT_OF(ResetDisk), 2), Call(RAID_SLOT_OF(ResetDisk), 3)}, EFI_SUCCESS, 0,
     {"the run ended in success although ResetDisk (driver call 1) failed with 0x2"}},
    {"a failed step of a write-back", Line({u"/SD", u"/Y"}),
     {Call(RAID_SLOT_OF(PrepareCacheSync), 0), Call(RAID_SLOT_OF(SyncCacheBlocks), 1, {512}), kCommit},
     EFI_SUCCESS, 0,
     {"CommitChanges ran although SyncCacheBlocks (driver call 2) failed with 0x1",
      "the run ended in success although SyncCacheBlocks (driver call 2) failed with 0x1"}},
    {"the preparation's status is no verdict", Line({u"/SD", u"/Y"}),
     {Call(RAID_SLOT_OF(PrepareCacheSync), 28), Call(RAID_SLOT_OF(SyncCacheBlocks), 0), kCommit}, EFI_SUCCESS, 0,
     {}},
    {"nor a disk's mark", Line({u"/C:Vol"}),
     {Call(RAID_SLOT_OF(SetDiskSelection), 28, {2, 1, 0}), kCommit}, EFI_SUCCESS, 0, {}},
    {"/SP commits after a failed mark", Line({u"/SP", u"0.2"}),
     {Call(RAID_SLOT_OF(MarkSpare), 5), kCommit}, EFI_INVALID_PARAMETER, 0, {}},
    {"but does not succeed after it", Line({u"-sp:0.2"}),
     {Call(RAID_SLOT_OF(MarkSpare), 5), kCommit}, EFI_SUCCESS, 0,
     {"the run ended in success although MarkSpare (driver call 1) failed with 0x5"}},
    {"missing concat, committed and succeeded", Line({u"/CONCAT:0.0", u"0.4", u"2048"}), {kCommit}, EFI_SUCCESS,
     Empty(RAID_SLOT_OF(Concatenate)),
     {"CommitChanges ran although " + kConcatMissing, "the run ended in success although " + kConcatMissing}},
    {"missing concat, failed run", Line({u"/CONCAT:0.0", u"0.4", u"2048"}), {}, EFI_INVALID_PARAMETER,
     Empty(RAID_SLOT_OF(Concatenate)), {}},
    {"an option in any spelling", Line({u"+ConCat:0.0", u"0.4", u"2048"}), {}, EFI_SUCCESS,
     Empty(RAID_SLOT_OF(Concatenate)), {"the run ended in success although " + kConcatMissing}},
    {"the dispatcher's order: /I runs first", Line({u"/?", u"/I", u"/CONCAT:0.0", u"0.4", u"2048"}), {},
     EFI_SUCCESS, Empty(RAID_SLOT_OF(Concatenate)), {}},
    {"a report needs no changing operation", Line({u"/ST"}), {}, EFI_SUCCESS,
     Empty(RAID_SLOT_OF(Concatenate)) | Empty(RAID_SLOT_OF(CreateVolume)), {}},
    {"a missing slot another command needs", Line({u"/D:Vol"}), {kCommit}, EFI_SUCCESS,
     Empty(RAID_SLOT_OF(Concatenate)), {}},
    {"the write-back's length", Line({u"-sd", u"/y"}), {}, EFI_SUCCESS, Empty(RAID_SLOT_OF(GetCacheSyncLength)),
     {"the run ended in success although /SD needs GetCacheSyncLength, which the driver does not offer"}},
    {"/SP needs no operation of its own", Line({u"/SP", u"0.2"}), {kCommit}, EFI_SUCCESS,
     Empty(RAID_SLOT_OF(MarkSpare)), {}},
    {"without a commit operation a change may still succeed", Line({u"/D:Vol"}),
     {Call(RAID_SLOT_OF(DeleteVolume), 0)}, EFI_SUCCESS, Empty(RAID_SLOT_OF(CommitChanges)), {}},
    {"a name cut at its NUL", Line({std::u16string(u"/DECONCAT\0x", 11)}), {}, EFI_SUCCESS,
     Empty(RAID_SLOT_OF(Deconcatenate)),
     {"the run ended in success although /DECONCAT needs Deconcatenate, which the driver does not offer"}},
};

TEST(HostFailedChanges, EachFixtureIsJudged) {
  for (const VERDICT_CASE& Case : kCases) {
    SCOPED_TRACE(Case.Name);
    HOST_RUN_RESULT Result;
    // Only the calls and the status are filled in, the two parts of a finished run that these rows
    // vary.
    Result.Calls = Case.Calls;
    Result.Status = Case.Status;
    HOST_PROBLEMS Problems;
    // The problems are added to a list that starts empty for each row, so nothing carries over
    // between cases.
    HostCheckDriverCalls(Result, Case.Args, Case.EmptySlots, /*JudgeFailedChanges*/ true, Problems);
    EXPECT_EQ(Problems, Case.Problems);
  }
}

TEST(HostFailedChanges, AnImageThatIsNoCommandIsNotJudged) {
  HOST_RUN_RESULT Result;
  // The calls hold a failed deletion and a commit, and the slot is marked empty as well. With the
  // flag set, this would break the rules; with false, the list must stay empty.
  Result.Calls = {Call(RAID_SLOT_OF(DeleteVolume), 3), kCommit};
  HOST_PROBLEMS Problems;
  HostCheckDriverCalls(Result, Line({u"/D:Vol"}), Empty(RAID_SLOT_OF(DeleteVolume)), false, Problems);
  EXPECT_TRUE(Problems.empty());
}

// ---------------------------------------------------------------------------
// Whole runs: images that report success where the tool must not.

RAID_CONFIG_PROTOCOL* FirstDriver(EFI_SYSTEM_TABLE* St) {
  // Stays null if no driver is found, and the images below use the result unchecked, so their
  // scenarios must offer an instance.
  VOID* Interface = nullptr;
  St->BootServices->LocateProtocol(&gRaidConfigProtocolGuid, nullptr, &Interface);
  return static_cast<RAID_CONFIG_PROTOCOL*>(Interface);
}

// Deletes a volume whose deletion the scenario fails, commits, succeeds.
EFI_STATUS EFIAPI CommitAfterFailedDeleteImage(EFI_HANDLE Image, EFI_SYSTEM_TABLE* St) {
  RAID_CONFIG_PROTOCOL* Driver = FirstDriver(St);
  // The result is thrown away on purpose: the scenario makes it 5, and the commit and the success
  // that follow break one rule each.
  Driver->DeleteVolume(0);
  Driver->CommitChanges(Driver);
  return EFI_SUCCESS;
}

// Takes an empty Concatenate slot for a success, as the tool once did.
EFI_STATUS EFIAPI SuccessWithoutConcatenateImage(EFI_HANDLE Image, EFI_SYSTEM_TABLE* St) {
  RAID_CONFIG_PROTOCOL* Driver = FirstDriver(St);
  // Commits only when the slot is empty, so with a working Concatenate this image would do nothing
  // and test nothing.
  if (Driver->Concatenate == nullptr) {
    Driver->CommitChanges(Driver);
  }
  return EFI_SUCCESS;
}

TEST(HostFailedChanges, WholeRunsEndWithTheReason) {
  HOST_RUN_REQUEST Delete;
  Delete.Entry = CommitAfterFailedDeleteImage;
  // Appended to the default scenario, so the pin changes one operation and the rest of the driver
  // behaves as usual.
  Delete.ScenarioText = std::string(gSimDefaultScenario) + "[instance 0]\npin DeleteVolume = status 5\n";
  // The command line has to fit what the image does, because the rules look up which operations a
  // command needs from its arguments.
  Delete.Args = {"/D:Vol", "/Y"};
  HOST_RUN_RESULT Result = HostRunTool(Delete);
  EXPECT_EQ(Result.ExitCode, HOST_EXIT_INVARIANT_BROKEN);
  // The commit is reported before the success, each on its own line with the same reason.
  EXPECT_EQ(Result.Error,
            "CommitChanges ran although DeleteVolume (driver call 1) failed with 0x5\n"
            "the run ended in success although DeleteVolume (driver call 1) failed with 0x5\n");

  HOST_RUN_REQUEST Concat;
  Concat.Entry = SuccessWithoutConcatenateImage;
  // An empty pin removes the operation from the driver, where the status pin above keeps it and
  // makes it fail.
  Concat.ScenarioText = std::string(gSimDefaultScenario) + "[instance 0]\npin Concatenate = empty\n";
  Concat.Args = {"/CONCAT:0.0", "0.4", "2048"};
  Result = HostRunTool(Concat);
  EXPECT_EQ(Result.ExitCode, HOST_EXIT_INVARIANT_BROKEN);
  EXPECT_EQ(Result.Error, "CommitChanges ran although " + kConcatMissing + "\nthe run ended in success although " +
                              kConcatMissing + "\n");

  // The same image under a command that does not need the slot passes.
  Concat.Args = {"/V"};
  // The image still commits and still succeeds, so only the changed command accounts for the
  // different verdict.
  Result = HostRunTool(Concat);
  EXPECT_EQ(Result.ExitCode, 0) << Result.Error;
}

}  // namespace
