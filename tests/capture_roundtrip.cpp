// The capture's round trip on the host: a world is captured with
// capture-host, and the capture read back as a scenario must give the tool
// the same console output as the world itself, for the reports, a create,
// a delete and a reset (and the reports of what they committed), for every
// shipped scenario; and for every behaviour case whose scenario is not the
// default, the case's own command line. The [firmware] section is the
// host's own business: it is taken out before the capture and added again
// to the copy.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "host/host_image_runs.h"
#include "case_file.h"

namespace {

struct WORLD {
  std::string Firmware;  // the [firmware] sections, with their headers
  std::string Rest;
};

// Splits a scenario into its [firmware] sections and everything else.
WORLD SplitFirmware(const std::string& Text) {
  WORLD World;
  std::istringstream Lines(Text);
  bool InFirmware = false;
  for (std::string Line; std::getline(Lines, Line);) {
    std::string Trimmed = Line.substr(std::min(Line.find_first_not_of(" \t"), Line.size()));
    if (!Trimmed.empty() && Trimmed[0] == '[') {
      std::string Header = Trimmed;
      std::transform(Header.begin(), Header.end(), Header.begin(), ::tolower);
      InFirmware = Header.rfind("[firmware", 0) == 0;
    }
    (InFirmware ? World.Firmware : World.Rest) += Line + "\n";
  }
  return World;
}

std::string TemporaryFolder() {
  static std::string Folder;
  if (Folder.empty()) {
    char Pattern[] = "/tmp/capture-roundtrip-XXXXXX";
    Folder = mkdtemp(Pattern) != nullptr ? Pattern : "/tmp";
  }
  return Folder;
}

bool WriteText(const std::string& Path, const std::string& Text) {
  std::FILE* Out = std::fopen(Path.c_str(), "wb");
  if (Out == nullptr) {
    return false;
  }
  bool Written = std::fwrite(Text.data(), 1, Text.size(), Out) == Text.size();
  return std::fclose(Out) == 0 && Written;
}

// Runs capture-host on the world and returns the scenario it wrote; the
// capture's own exit status in *Status (2 for a driver the tool refuses).
bool Capture(const std::string& World, std::string& Captured, int* Status, std::string& Why) {
  std::string In = TemporaryFolder() + "/world.scn";
  std::string Out = TemporaryFolder() + "/capture.scn";
  std::remove(Out.c_str());
  if (!WriteText(In, World)) {
    Why = "cannot write " + In;
    return false;
  }
  std::string Command = std::string("'") + TOLVEK_CAPTURE_HOST + "' --scenario '" + In + "' -- /O '" + Out +
                        "' > '" + TemporaryFolder() + "/capture.out' 2>&1";
  int Raw = std::system(Command.c_str());
  *Status = WIFEXITED(Raw) ? WEXITSTATUS(Raw) : -1;
  if (*Status != 0 && *Status != 2) {
    std::string Output;
    ReadWholeFile(TemporaryFolder() + "/capture.out", Output);
    Why = "capture-host exited " + std::to_string(*Status) + ": " + Output;
    return false;
  }
  if (!ReadWholeFile(Out, Captured)) {
    std::string Output;
    ReadWholeFile(TemporaryFolder() + "/capture.out", Output);
    Why = "capture-host wrote no file: " + Output;
    return false;
  }
  return true;
}

HOST_RUN_RESULT RunTool(const std::string& Scenario, const std::string& Name, const std::vector<std::string>& Args,
                        const std::string& Keys) {
  HOST_RUN_REQUEST Request;
  Request.ScenarioText = Scenario;
  Request.ScenarioName = Name;
  Request.Args = Args;
  Request.Keys = Keys;
  return HostRunTool(Request);
}

// One command line on the world and on its copy: the same output, status
// and committed state, and (unless told otherwise) the reports of the
// committed states alike.
void ExpectSameRun(const std::string& World, const std::string& Copy, const std::string& Line,
                   const std::string& Keys, bool CommittedAlike = true,
                   const std::vector<std::string>& Reports = {"/I", "/ST"}) {
  SCOPED_TRACE(Line);
  std::vector<std::string> Args = SplitArgs(Line);
  HOST_RUN_RESULT Original = RunTool(World, "world.scn", Args, Keys);
  HOST_RUN_RESULT Replayed = RunTool(Copy, "capture.scn", Args, Keys);
  ASSERT_EQ(Replayed.Error, "") << "the copy does not load or the run broke an invariant";
  EXPECT_EQ(Original.Output, Replayed.Output);
  EXPECT_EQ(Original.ExitCode, Replayed.ExitCode);
  EXPECT_EQ(Original.Commits, Replayed.Commits);
  if (Original.Commits == 0 || Replayed.Commits == 0 || !CommittedAlike) {
    return;
  }
  for (const std::string& Report : Reports) {
    HOST_RUN_RESULT After = RunTool(Original.CommittedState, "world state", {Report}, std::string(40, 'x'));
    HOST_RUN_RESULT CopyAfter = RunTool(Replayed.CommittedState, "copy state", {Report}, std::string(40, 'x'));
    EXPECT_EQ(After.Output, CopyAfter.Output) << Report << " of what was committed";
  }
}

// The first volume's name in a scenario text, for the delete.
std::string FirstVolumeName(const std::string& Copy) {
  size_t Section = Copy.find("[volume 0]");
  size_t Name = Section == std::string::npos ? std::string::npos : Copy.find("name = \"", Section);
  if (Name == std::string::npos) {
    return "NoSuchVolume";
  }
  size_t Start = Name + 8;
  return Copy.substr(Start, Copy.find('"', Start) - Start);
}

class SCENARIO_ROUND_TRIP : public testing::Test {
 public:
  explicit SCENARIO_ROUND_TRIP(std::string File) : File_(std::move(File)) {}
  void TestBody() override {
    std::string Text;
    ASSERT_TRUE(ReadWholeFile(File_, Text));
    WORLD World = SplitFirmware(Text);
    std::string Captured, Why;
    int Status = 0;
    ASSERT_TRUE(Capture(World.Rest, Captured, &Status, Why)) << Why;
    std::string Copy = Captured + World.Firmware;
    const std::string Pages(40, 'x');
    for (const char* Report : {"/I", "/ST", "/V", "/I /P"}) {
      ExpectSameRun(Text, Copy, Report, Pages);
    }
    ExpectSameRun(Text, Copy, "/C:Rehearsal /L:1 /Y", "");
    ExpectSameRun(Text, Copy, "/C:Rehearsal /L:0 /S:50 /Y", "");
    ExpectSameRun(Text, Copy, "/D:\"" + FirstVolumeName(Captured) + "\" /Y", "");
    ExpectSameRun(Text, Copy, "/X /Y", "");
  }

 private:
  std::string File_;
};

// Small worlds whose copies once went wrong: a shipped scenario with a few
// lines appended is captured, the copy must load, say what it could not
// hold (Note, or nothing), and give the command lines the same output and
// status as the world. CommittedAlike is false where the world gives a
// record field directly (or pins an answer) that it keeps after a change,
// while the copy, like a real driver, derives it from then on; and where
// the array's room on each disk is no whole number of MB over its disks,
// since the driver reports that room in MB only (a volume that then takes
// the rest differs by less than 1 MB). ReportsAfter are the reports of
// what was committed that are compared: /I shows the fields a world gives
// directly, so a world that gives an array's or volume's field other than
// the model's compares /ST alone.
struct SMALL_WORLD {
  const char* Name;
  const char* Base;
  const char* Lines;
  const char* Note;
  bool CommittedAlike;
  std::vector<std::string> CommandLines;
  std::vector<std::string> ReportsAfter = {"/I", "/ST"};
};

const std::vector<SMALL_WORLD>& SmallWorlds() {
  static const std::vector<SMALL_WORLD> kWorlds = {
      {"VolumesClaimingMoreThanTheirArray", "default.scn",
       "[volume 0]\nname = A\nlevel = raid1\ndisks = 2 3\nsize = 100GB\ntotal_blocks = 4000000000\n"
       "[volume 1]\nname = B\nlevel = raid1\ndisks = 2 3\nsize = 100GB\n",
       "# not captured: volume 0 size: more than its array holds", false,
       {"/C:New /L:1 /DS:0.2 /Y", "/C:New /L:0 /DS:0.4 0.5 /Y", "/D:B /Y"}},
      {"RecoveryVolumeWithItsRecoveryDiskLost", "default.scn",
       "[array 0]\ndisks = 2\nmissing = 1\n[volume 0]\nname = Rec\nlevel = qmv\narray = 0\nrecovery = 3\n", "", true,
       {"/EM /Y", "/ER /Y", "/D:Rec /Y", "/C:New /L:1 /Y"}},
      {"RecoveryVolumeWithItsMasterDiskLost", "default.scn",
       "[array 0]\ndisks = 2\nmissing = 1\n[volume 0]\nname = Rec\nlevel = qmv\narray = 0\nmaster = 4\n", "", true,
       {"/EM /Y", "/ER /Y", "/D:Rec /Y"}},
      {"RecoveryVolumeOnItsMasterAloneWithADiskLost", "default.scn",
       "[array 0]\ndisks = 2\nmissing = 1\n[volume 0]\nname = Rec\nlevel = qmv\narray = 0\nrecovery = 3\n"
       "recovery_mode = master\n",
       "", true, {"/EM /Y", "/ER /Y", "/C:New /L:1 /Y"}},
      {"ArrayOnPartOfItsDisks", "default.scn",
       "[array 0]\ndisks = 2 3\ndisk_blocks = 1048576\n[volume 0]\nname = Small\nlevel = raid1\narray = 0\n"
       "size = 100MB\n",
       "", true, {"/C:New /L:1 /DS:0.2 /Y", "/C:New /L:1 /DS:0.2 /S:1 /Y", "/C:New /L:1 /DS:0.4 0.5 /Y"}},
      {"ArrayOnAnOddPartOfThreeDisks", "default.scn",
       "[array 0]\ndisks = 2 3 4\ndisk_blocks = 1000001\n[volume 0]\nname = Small\nlevel = raid5\narray = 0\n"
       "size = 100MB\n",
       "", false, {"/C:New /L:5 /DS:0.2 /Y", "/C:New /L:5 /DS:0.2 /S:1 /Y", "/D:Small /Y"}},
      {"LevelFieldOtherThanItsSize", "default.scn",
       "[volume 0]\nname = A\nlevel = raid0\ndisks = 2 3\nsize = 500GB\nraid_level = 2\n", "", false,
       {"/C:New /L:1 /DS:0.2 /Y", "/C:New /L:0 /DS:0.2 /Y", "/C:New /L:1 /DS:0.4 0.5 /Y"}},
      {"Raid5MissingTwoDisks", "default.scn",
       "[array 0]\ndisks = 2 3 4\nmissing = 2\n[volume 0]\nname = R5\nlevel = raid5\narray = 0\nsize = 500GB\n"
       "[volume 1]\nname = R5b\nlevel = raid5\narray = 0\n",
       "", true, {"/C:New /L:1 /DS:0.0 0.1 /Y", "/D:R5 /Y", "/X /DS:0.5 /Y"}},
      {"Raid5MissingTwoDisksUnderOneVolume", "default.scn",
       "[array 0]\ndisks = 2 3 4\nmissing = 2\n[volume 0]\nname = R5\nlevel = raid5\narray = 0\nsize = 500GB\n", "",
       true, {"/C:New /L:1 /DS:0.0 0.1 /Y", "/D:R5 /Y"}},
      // One disk left of three: a RAID 0 volume over it and one lost disk
      // would take as much of it, but the record says RAID 5.
      {"Raid5OnOneDiskWithTwoLost", "default.scn",
       "[array 0]\ndisks = 2\nmissing = 2\n[volume 0]\nname = R5\nlevel = raid5\narray = 0\nsize = 500GB\n", "",
       true, {"/C:New /L:1 /DS:0.0 0.1 /Y", "/D:R5 /Y"}},
      {"Raid0MissingTwoDisks", "default.scn",
       "[array 0]\ndisks = 2 3\nmissing = 2\n[volume 0]\nname = R0\nlevel = raid0\narray = 0\nsize = 100GB\n", "",
       true, {"/C:New /L:1 /DS:0.0 0.1 /Y", "/D:R0 /Y"}},
      {"AcceleratedVolumeHidden", "accel-hcx.scn", "[volume 0]\nhidden = yes\n", "", true,
       {"/RA /Y", "/SD /Y", "/ACCEL:Data Cache 3 /Y"}},
      {"AccelerationWithoutIsHiddenVolume", "accel-hcx.scn", "[instance 0]\npin IsHiddenVolume = empty\n", "", true,
       {"/RA /Y", "/SD /Y"}},
      {"EveryDiskACacheDisk", "accel-hcx.scn", "[instance 0]\npin IsCacheDisk = result 1\n", "", false,
       {"/RA /Y", "/SD /Y"}},
      {"TwoAccelerationPairs", "default.scn",
       "[volume 0]\nname = C1\nlevel = sdr0\ndisks = 0\nsize = 32GB\n"
       "[volume 1]\nname = D1\nlevel = sdr0\ndisks = 2\nsize = 200GB\ncache_volume = 3\n"
       "[volume 2]\nname = D2\nlevel = sdr0\ndisks = 3\nsize = 100GB\ncache_volume = 0\ncache_mode = enhanced\n"
       "[volume 3]\nname = C2\nlevel = sdr0\ndisks = 1\nsize = 20GB\n",
       "", true, {"/RA /Y", "/SD /Y", "/D:D2 /Y"}},
      // A RAID 10 volume whose level field says RAID 5 on an array that lost
      // a disk: only the level its size gives adds up, with one disk lost.
      {"DegradedRaid10WithARaid5LevelField", "default.scn",
       "[array 0]\ndisks = 2 3 4\nmissing = 1\n[volume 0]\nname = R10\nlevel = raid10\narray = 0\nsize = 200GB\n"
       "raid_level = 4\n",
       "", true, {"/C:New /L:1 /DS:0.0 0.1 /Y", "/D:R10 /Y"}, {"/ST"}},
      // A total of 0 MB says nothing: the array keeps its disks' room.
      {"ArrayTotalOfZero", "default.scn",
       "[array 0]\ndisks = 2 3\ntotal_mb = 0\n[volume 0]\nname = A\nlevel = raid1\narray = 0\nsize = 100GB\n", "",
       true, {"/C:New /L:1 /DS:0.2 /Y"}, {"/ST"}},
      // A total below what the disks show used: the room is never less than
      // that, so the volume keeps its size.
      {"ArrayTotalBelowWhatItsDisksShowUsed", "default.scn",
       "[array 0]\ndisks = 2 3\ntotal_mb = 1\n[volume 0]\nname = A\nlevel = raid0\narray = 0\nsize = 100GB\n", "",
       false, {"/D:A /Y"}},
      // More free MB than the total: the free MB cannot be right, the room
      // is the total's.
      {"ArrayFreeAboveItsTotal", "default.scn",
       "[array 0]\ndisks = 2 3\ndisk_blocks = 1024000\nfree_mb = 5000\n[volume 0]\nname = A\nlevel = raid1\narray = 0\n"
       "size = 100MB\n",
       "", true, {"/C:New /L:1 /DS:0.2 /Y"}, {"/ST"}},
      // Two records past their array: they share what the disks show used
      // beyond the third, the last of them the odd block too, so the room
      // left (just under 1000 MB) is the machine's.
      {"TwoVolumesClaimingMoreThanTheirArray", "default.scn",
       "[array 0]\ndisks = 2 3\ndisk_blocks = 631193600\n"
       "[volume 0]\nname = A\nlevel = raid1\narray = 0\nsize = 209715201 blocks\ntotal_blocks = 4000000000\n"
       "[volume 1]\nname = B\nlevel = raid1\narray = 0\nsize = 209715200 blocks\ntotal_blocks = 4000000000\n"
       "[volume 2]\nname = C\nlevel = raid1\narray = 0\nsize = 100GB\n",
       "# not captured: volume 0 size: more than its array holds", false, {"/C:New /L:1 /DS:0.2 /Y"}},
      // Disks of the largest size, records whose sizes add up past it: the
      // sums stop at the largest value, and every share stays inside.
      {"RecordsAddingUpPastTheLargestDisks", "default.scn",
       "[disk 2]\nblocks = 18446744073709551615\n[disk 3]\nblocks = 18446744073709551615\nfree_blocks = 5\n"
       "[array 0]\ndisks = 2 3\n"
       "[volume 0]\nname = A\nlevel = raid1\narray = 0\nsize = 100GB\ntotal_blocks = 9223372036854775808\n"
       "[volume 1]\nname = B\nlevel = raid1\narray = 0\nsize = 100GB\ntotal_blocks = 9223372036854775808\n"
       "[volume 2]\nname = C\nlevel = raid1\narray = 0\nsize = 100GB\ntotal_blocks = 0\n",
       "# not captured: volume 1 size: more than its array holds", false, {"/C:New /L:1 /DS:0.4 0.5 /Y"}},
      // The cache lies on a hard disk that IsCacheDisk names, the volume it
      // serves on a solid-state disk: the driver's word picks the cache.
      {"CacheOnAHardDiskForAVolumeOnASolidStateDisk", "default.scn",
       "[volume 0]\nname = C\nlevel = sdr0\ndisks = 2\nsize = 32GB\n"
       "[volume 1]\nname = D\nlevel = sdr0\ndisks = 0\nsize = 200GB\ncache_volume = 0\n",
       "", true, {"/RA /Y", "/SD /Y", "/D:C /Y"}},
  };
  return kWorlds;
}

class SMALL_WORLD_ROUND_TRIP : public testing::Test {
 public:
  explicit SMALL_WORLD_ROUND_TRIP(const SMALL_WORLD* World) : World_(World) {}
  void TestBody() override {
    std::string Base;
    ASSERT_TRUE(ReadWholeFile(std::string(TOLVEK_SCENARIOS_DIR) + "/" + World_->Base, Base));
    std::string Text = Base + World_->Lines;
    WORLD World = SplitFirmware(Text);
    std::string Captured, Why;
    int Status = 0;
    ASSERT_TRUE(Capture(World.Rest, Captured, &Status, Why)) << Why;
    size_t Note = Captured.find("# not captured");
    if (std::string(World_->Note).empty()) {
      EXPECT_EQ(Note, std::string::npos) << Captured.substr(Note == std::string::npos ? 0 : Note, 200);
      EXPECT_EQ(Status, 0);
    } else {
      EXPECT_NE(Captured.find(World_->Note), std::string::npos) << Captured;
    }
    std::string Copy = Captured + World.Firmware;
    const std::string Pages(40, 'x');
    for (const char* Report : {"/I", "/ST", "/V"}) {
      ExpectSameRun(Text, Copy, Report, Pages);
    }
    for (const std::string& Line : World_->CommandLines) {
      ExpectSameRun(Text, Copy, Line, "", World_->CommittedAlike, World_->ReportsAfter);
    }
  }

 private:
  const SMALL_WORLD* World_;
};

// A small world whose driver answers what the model would not, and the
// command lines that show it. Each chain runs in order, every line on what
// the line before committed (as --state keeps it), on the world and on its
// copy alike.
struct ANSWER_WORLD {
  const char* Name;
  std::string Scenario;  // lines after the default scenario
  std::vector<std::vector<std::string>> Chains;
};

const std::vector<ANSWER_WORLD>& AnswerWorlds() {
  static const std::vector<ANSWER_WORLD> kWorlds = {
      // An empty slot's id and state code have the driver's own answers.
      {"EmptySlotAnswers",
       "[disk 3]\npresent = no\n[answers]\nGetDeviceIdMajor 4294967295 = 0\nGetCodeText 256 = text \"No Disk\"\n"
       "GetDiskTypeText 4294967295 = text \"Nothing\"\nGetInterfaceText 0 = text \"SATA-0\"\n",
       {{"/I"}, {"/ST"}}},
      // Texts of codes no record shows at the capture: a spare's, a member's,
      // a volume's state and level.
      {"TextsOfCodesNotOnShow",
       "[answers]\nGetCodeText 259 = text \"Hot Spare\"\nGetCodeText 258 = text \"In Volume\"\n"
       "GetCodeText 512 = text \"Healthy\"\nGetCodeText 769 = text \"Mirror\"\n",
       {{"/SP /DS:0.2 /Y", "/C:Pair /L:1 /DS:0.3 0.4 /Y", "/ST", "/I"}, {"/C:Pair /L:1 /Y", "/ST", "/I"}}},
      // Questions asked with arguments no record shows: strip sizes the
      // driver takes for a bit, and a typed id it makes into a disk's.
      {"StripSizesAndTypedIds", "[answers]\nStripSizeToBit 12 = 2\nStripSizeToBit 100 = 16\nMakeDeviceId 0 9 = 2\n",
       {{"/C:Odd /L:0 /SS:12 /DS:0.2 0.3 /Y", "/I"},
        {"/C:Odd /L:0 /SS:100 /Y"},
        {"/C:Odd /L:1 /DS:0.9 0.3 /Y", "/ST"},
        {"/C:Odd /L:0 /SS:13 /Y"}}},
      // An instance that declares a size too short for its operations still
      // has its name, which the tool reads.
      {"ShortInterfaceKeepsItsName", "[instance 1]\nname = sSATA\ninterface_size = 8\n[disk 0]\nmodel = Other\n",
       {{"/V"}, {"/I"}, {"/ST"}}},
      // Member volumes share their name, in any letter case; only the
      // upper-case one is hidden, and the same name in lower case is shown
      // as any other volume: two of them are both kept.
      {"MemberNames",
       "[volume 0]\nname = \"##NGSA_MEMBER##\"\nlevel = raid1\ndisks = 2 3\n"
       "[volume 1]\nname = \"##NGSA_MEMBER##\"\nlevel = raid1\ndisks = 4 5\n"
       "[volume 2]\nname = \"##ngsa_member##\"\nlevel = raid0\ndisks = 0 1\nsize = 100GB\n"
       "[volume 3]\nname = \"##ngsa_member##\"\nlevel = raid0\ndisks = 0 1\n",
       {{"/I"}, {"/ST"}, {"/D:\"##ngsa_member##\" /Y", "/ST", "/I"}}},
      // A recovery volume that lost its recovery disk, on its master alone:
      // the switch to the master is not offered, and once a change retires
      // the recorded answers, the copy's model must still refuse it.
      {"DegradedRecoveryVolumeOnItsMasterAlone",
       "[array 0]\ndisks = 2\nmissing = 1\n[volume 0]\nname = Rec\nlevel = qmv\narray = 0\nrecovery = 3\n"
       "recovery_mode = master\n",
       {{"/C:New /L:1 /DS:0.4 0.5 /Y", "/EM /Y", "/ER /Y", "/ST"}}},
      // Tabs in texts are kept, by the capture as by the scenario reader.
      {"TabsInTexts",
       "[disk 0]\nmodel = \"Kestrel\tK5\"\n[volume 0]\nname = \"Tab\tbed\"\nlevel = raid1\ndisks = 2 3\n"
       "[answers]\nGetCodeText 257 = text \"Non-RAID\tDisk\"\n",
       {{"/I"}, {"/ST"}, {"/D:\"Tab\tbed\" /Y", "/ST"}}},
  };
  return kWorlds;
}

class ANSWER_WORLD_ROUND_TRIP : public testing::Test {
 public:
  explicit ANSWER_WORLD_ROUND_TRIP(const ANSWER_WORLD* World) : World_(World) {}
  void TestBody() override {
    std::string Text = std::string(gSimDefaultScenario) + "\n" + World_->Scenario;
    WORLD World = SplitFirmware(Text);
    std::string Captured, Why;
    int Status = 0;
    ASSERT_TRUE(Capture(World.Rest, Captured, &Status, Why)) << Why;
    EXPECT_EQ(Status, 0) << "the capture wrote what it could not hold:\n" << Captured;
    std::string Copy = Captured + World.Firmware;
    for (const std::vector<std::string>& Chain : World_->Chains) {
      std::string Original = Text;
      std::string Replayed = Copy;
      for (const std::string& Line : Chain) {
        SCOPED_TRACE(Line);
        HOST_RUN_RESULT Before = RunTool(Original, "world.scn", SplitArgs(Line), std::string(40, 'x'));
        HOST_RUN_RESULT After = RunTool(Replayed, "capture.scn", SplitArgs(Line), std::string(40, 'x'));
        ASSERT_EQ(After.Error, "") << "the copy does not load or the run broke an invariant";
        EXPECT_EQ(Before.Output, After.Output);
        EXPECT_EQ(Before.ExitCode, After.ExitCode);
        ASSERT_EQ(Before.Commits, After.Commits);
        if (Before.Commits != 0) {
          Original = Before.CommittedState;
          Replayed = After.CommittedState;
        }
      }
    }
  }

 private:
  const ANSWER_WORLD* World_;
};

// A case's scenario differs from the default: its own file, or lines.
bool HasOwnScenario(const BEHAVIOUR_CASE& Case) {
  return Case.Scenario != "default.scn" || !Case.ScenarioLines.empty();
}

std::string Lower(std::string Text) {
  std::transform(Text.begin(), Text.end(), Text.begin(), ::tolower);
  return Text;
}

// What a capture cannot see, since it only asks: why the case's world
// cannot come back from one, or empty. A pinned answer of an operation the
// capture never calls (all those that change something; a missing slot it
// does see), a setting only such an operation shows, and a minimum volume
// size the driver answers but does not act on.
std::string Unobservable(const std::string& Scenario) {
  static const char* const kNeverCalled[] = {
      "createvolume",     "setdiskselection", "deletevolume",     "resetdisk",          "markspare",
      "acceleratevolume", "commitchanges",    "enablerecoverydisk", "removeacceleration", "preparecachesync",
      "synccacheblocks",  "finishcachesync",  "concatenate",      "deconcatenate"};
  static const char* const kShownByChanges[] = {"cache_sync_fail", "separation_progress", "separation_data"};
  std::istringstream Lines(Scenario);
  for (std::string Line; std::getline(Lines, Line);) {
    Line = Lower(Line.substr(0, Line.find(" #")));
    size_t Equals = Line.find('=');
    if (Equals == std::string::npos) {
      continue;
    }
    std::istringstream Key(Line.substr(0, Equals));
    std::string First, Operation;
    Key >> First >> Operation;
    std::string Value = Line.substr(Equals + 1);
    Value = Value.substr(std::min(Value.find_first_not_of(" \t"), Value.size()));
    for (const char* Name : kNeverCalled) {
      if (First == "pin" && Operation == Name && Value.rfind("empty", 0) != 0) {
        return "pins " + Operation + ", which a capture never calls";
      }
    }
    for (const char* Name : kShownByChanges) {
      if (First == Name) {
        return "sets " + First + ", which only a change shows";
      }
    }
    if (First == "pin" && Operation == "getminvolumesize" && Value.rfind("result", 0) == 0) {
      return "pins a minimum size the driver does not act on";
    }
  }
  return "";
}

// A world without any driver instance leaves nothing to capture.
bool HasNoDriver(const std::string& Scenario) {
  return Lower(Scenario).find("[instance 0]\npresent = no") != std::string::npos;
}

class CASE_ROUND_TRIP : public testing::Test {
 public:
  explicit CASE_ROUND_TRIP(std::vector<BEHAVIOUR_CASE> Cases) : Cases_(std::move(Cases)) {}
  void TestBody() override {
    for (const BEHAVIOUR_CASE& Case : Cases_) {
      SCOPED_TRACE(Case.Name);
      std::string Text, Captured, Why;
      ASSERT_TRUE(BuildCaseScenario(TOLVEK_SCENARIOS_DIR, Case, Text));
      if (!Unobservable(Text).empty()) {
        continue;
      }
      WORLD World = SplitFirmware(Text);
      int Status = 0;
      if (HasNoDriver(Text)) {
        EXPECT_FALSE(Capture(World.Rest, Captured, &Status, Why)) << "a capture without a driver wrote a file";
        EXPECT_NE(Why.find("No RAID driver found"), std::string::npos) << Why;
        continue;
      }
      if (!Capture(World.Rest, Captured, &Status, Why)) {
        ADD_FAILURE() << Why;
        continue;
      }
      std::vector<std::string> Args = Case.Args;
      HOST_RUN_RESULT Original = RunTool(Text, "world.scn", Args, Case.Keys);
      HOST_RUN_RESULT Replayed = RunTool(Captured + World.Firmware, "capture.scn", Args, Case.Keys);
      EXPECT_EQ(Replayed.Error, Original.Error);
      EXPECT_EQ(Original.Output, Replayed.Output);
      EXPECT_EQ(Original.ExitCode, Replayed.ExitCode);
    }
  }

 private:
  std::vector<BEHAVIOUR_CASE> Cases_;
};

std::string TestName(std::string Name) {
  for (char& Character : Name) {
    if (!std::isalnum(static_cast<unsigned char>(Character))) {
      Character = '_';
    }
  }
  return Name;
}

void RegisterTests() {
  std::vector<std::filesystem::path> Files;
  for (const auto& Entry : std::filesystem::directory_iterator(TOLVEK_SCENARIOS_DIR)) {
    if (Entry.path().extension() == ".scn") {
      Files.push_back(Entry.path());
    }
  }
  std::sort(Files.begin(), Files.end());
  for (const SMALL_WORLD& World : SmallWorlds()) {
    const SMALL_WORLD* Each = &World;
    testing::RegisterTest("CaptureWorld", World.Name, nullptr, nullptr, __FILE__, __LINE__,
                          [Each]() -> testing::Test* { return new SMALL_WORLD_ROUND_TRIP(Each); });
  }
  for (const ANSWER_WORLD& World : AnswerWorlds()) {
    const ANSWER_WORLD* Each = &World;
    testing::RegisterTest("CaptureAnswerWorld", World.Name, nullptr, nullptr, __FILE__, __LINE__,
                          [Each]() -> testing::Test* { return new ANSWER_WORLD_ROUND_TRIP(Each); });
  }
  for (const auto& Path : Files) {
    std::string File = Path.string();
    testing::RegisterTest("CaptureScenario", TestName(Path.stem().string()).c_str(), nullptr, nullptr, __FILE__,
                          __LINE__, [File]() -> testing::Test* { return new SCENARIO_ROUND_TRIP(File); });
  }
  Files.clear();
  for (const auto& Entry : std::filesystem::directory_iterator(TOLVEK_CASES_DIR)) {
    if (Entry.path().extension() == ".case") {
      Files.push_back(Entry.path());
    }
  }
  std::sort(Files.begin(), Files.end());
  for (const auto& Path : Files) {
    std::string Text;
    ReadWholeFile(Path.string(), Text);
    CASE_FILE File = ParseCaseFile(Path.filename().string(), Text);
    std::vector<BEHAVIOUR_CASE> Cases;
    for (const BEHAVIOUR_CASE& Case : File.Cases) {
      if (HasOwnScenario(Case)) {
        Cases.push_back(Case);
      }
    }
    if (!Cases.empty()) {
      testing::RegisterTest("CaptureCases", TestName(Path.stem().string()).c_str(), nullptr, nullptr, __FILE__,
                            __LINE__, [Cases]() -> testing::Test* { return new CASE_ROUND_TRIP(Cases); });
    }
  }
}

}  // namespace

int main(int Argc, char** Argv) {
  testing::InitGoogleTest(&Argc, Argv);
  RegisterTests();
  int Result = RUN_ALL_TESTS();
  std::filesystem::remove_all(TemporaryFolder());
  return Result;
}
