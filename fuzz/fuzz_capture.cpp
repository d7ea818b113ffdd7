// Fuzz target: the capture application on the host firmware. The input is
// scenario lines appended to the default scenario: the world captured. A
// find is a broken invariant (a changing driver call among them), a
// capture that was written but does not load as a scenario, or a copy whose
// model holds another configuration than the world's although the driver's
// answers showed all of it.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "format/scenario_fields.h"
#include "host/host_image_runs.h"
#include "sim/sim_model.h"

namespace {

constexpr size_t kMaxInput = 4096;

std::string ReadBack(const std::string& Path) {
  std::string Text;
  std::FILE* In = std::fopen(Path.c_str(), "rb");
  if (In == nullptr) {
    return Text;
  }
  char Chunk[4096];
  for (size_t Got; (Got = std::fread(Chunk, 1, sizeof(Chunk), In)) > 0;) {
    Text.append(Chunk, Got);
  }
  std::fclose(In);
  return Text;
}

[[noreturn]] void Find(const char* What, const std::string& World, const std::string& Captured) {
  std::fprintf(stderr, "%s\n--- world\n%s--- capture\n%s--- end\n", What, World.c_str(), Captured.c_str());
  std::abort();
}

// What of a model the driver's answers show whole: the arrays (members,
// lost members where a volume's size tells them, room to the MB), the
// volumes (level, array, room on each disk), which volumes are caches and
// which are accelerated by one, and which cache serves which where that
// shows.
struct SHOWN {
  UINT8 Instances;
  UINT8 ArrayCount[SIM_MAX_INSTANCES];
  UINT8 VolumeCount[SIM_MAX_INSTANCES];
  UINT32 Masks[SIM_MAX_INSTANCES][SIM_MAX_ARRAYS];
  UINT8 Missing[SIM_MAX_INSTANCES][SIM_MAX_ARRAYS];
  UINT64 RoomMB[SIM_MAX_INSTANCES][SIM_MAX_ARRAYS];
  UINT32 Levels[SIM_MAX_INSTANCES][SIM_MAX_VOLUMES];
  UINT8 Arrays[SIM_MAX_INSTANCES][SIM_MAX_VOLUMES];
  UINT64 Blocks[SIM_MAX_INSTANCES][SIM_MAX_VOLUMES];
  UINT8 Role[SIM_MAX_INSTANCES][SIM_MAX_VOLUMES];  // 1 accelerated; 2 a cache, or 2 + the volume it serves
};

// Which cache serves which volume shows only where the pair's records
// differ from every other pair's in cache mode and state.
bool AloneInItsKind(const SIM_MODEL* Model, UINT8 Owner) {
  const RAID_VOLUME_INFO* Own = &Model->Volumes[Owner].Record;
  for (UINT8 V = 0; V < Model->VolumeCount; V++) {
    const RAID_VOLUME_INFO* Other = &Model->Volumes[V].Record;
    if (V != Owner && Model->Volumes[V].CacheVolume != SIM_NONE && Other->CacheModeCode == Own->CacheModeCode &&
        Other->CacheDetailCode == Own->CacheDetailCode && Other->CacheState == Own->CacheState &&
        Other->CacheDirty == Own->CacheDirty) {
      return false;
    }
  }
  return true;
}

SHOWN Shown() {
  SHOWN Out{};
  Out.Instances = gSimConfig.InstanceCount;
  for (UINT8 I = 0; I < Out.Instances; I++) {
    const SIM_MODEL* Model = &gSimCommitted[I];
    Out.ArrayCount[I] = Model->ArrayCount;
    Out.VolumeCount[I] = Model->VolumeCount;
    for (UINT8 A = 0; A < Model->ArrayCount; A++) {
      const SIM_ARRAY* Array = &Model->Arrays[A];
      BOOLEAN HoldsVolume = 0;
      for (UINT8 V = 0; V < Model->VolumeCount; V++) {
        HoldsVolume |= Model->Volumes[V].Record.Array == A;
      }
      Out.Masks[I][A] = Array->DiskMask;
      Out.Missing[I][A] = HoldsVolume ? Array->Missing : 0;
      // A total of 0 MB shows no room: the capture takes it as not given.
      Out.RoomMB[I][A] = Array->Record.TotalMB != 0 ? Array->DiskBlocks * SimCountBits(Array->DiskMask) / 2048 : 0;
    }
    for (UINT8 V = 0; V < Model->VolumeCount; V++) {
      const SIM_VOLUME* Volume = &Model->Volumes[V];
      Out.Levels[I][V] = Volume->Level;
      Out.Arrays[I][V] = Volume->Record.Array;
      Out.Blocks[I][V] = Volume->DiskBlocks;
      if (Volume->CacheVolume != SIM_NONE) {
        Out.Role[I][V] = 1;
        Out.Role[I][Volume->CacheVolume] = static_cast<UINT8>(AloneInItsKind(Model, V) ? 2 + V : 2);
      }
    }
  }
  return Out;
}

bool IsDerivedField(const SIM_FIELD* Table, size_t Count, const std::string& Key) {
  for (size_t I = 0; I < Count; I++) {
    if (Table[I].GivenBit != 0 && Key == Table[I].Key) {
      return true;
    }
  }
  return false;
}

// A world whose every record field and answer comes from its model: no
// derived field given directly, no pinned or recorded answer, no firmware
// or interface size of its own (the capture of such a world reads the
// model whole).
bool ShowsItsModel(const std::string& Lines) {
  std::string Section;
  size_t Start = 0;
  while (Start < Lines.size()) {
    size_t End = Lines.find('\n', Start);
    End = End == std::string::npos ? Lines.size() : End;
    std::string Line = Lines.substr(Start, End - Start);
    Start = End + 1;
    Line.erase(std::remove(Line.begin(), Line.end(), '\r'), Line.end());  // the reader skips them anywhere
    std::transform(Line.begin(), Line.end(), Line.begin(), [](unsigned char C) { return std::tolower(C); });
    size_t First = Line.find_first_not_of(" \t");
    if (First == std::string::npos) {
      continue;
    }
    Line = Line.substr(First);
    if (Line[0] == '[') {
      Section = Line.substr(1, Line.find_first_of(" ]\t") - 1);
      if (Section == "answers" || Section == "firmware") {
        return false;
      }
      continue;
    }
    std::string Key = Line.substr(0, Line.find('='));
    Key = Key.substr(0, Key.find_last_not_of(" \t") + 1);
    bool Given = Key.rfind("pin", 0) == 0 || Key == "captured" || Key == "interface_size" ||
                 (Section == "disk" && IsDerivedField(kSimDiskFields, std::size(kSimDiskFields), Key)) ||
                 (Section == "array" && IsDerivedField(kSimArrayFields, std::size(kSimArrayFields), Key)) ||
                 (Section == "volume" && IsDerivedField(kSimVolumeFields, std::size(kSimVolumeFields), Key)) ||
                 (Section == "quenta" && IsDerivedField(kSimQuentaFields, std::size(kSimQuentaFields), Key));
    if (Given) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size > kMaxInput) {
    return -1;
  }
  static const std::string Path = "/tmp/fuzz-capture-" + std::to_string(getpid()) + ".scn";
  std::remove(Path.c_str());
  std::string Lines(reinterpret_cast<const char*>(Data), Size);
  std::string World = std::string(gSimDefaultScenario) + "\n" + Lines;
  HOST_RUN_REQUEST Request;
  Request.ScenarioText = World;
  Request.Args = {Path};
  Request.QueryOnly = true;
  HOST_RUN_RESULT Result = HostRunCapture(Request);
  if (Result.ExitCode == HOST_EXIT_INVARIANT_BROKEN) {
    std::fprintf(stderr, "invariant broken:\n%s", Result.Error.c_str());
    std::abort();
  }
  std::string Captured = ReadBack(Path);
  std::remove(Path.c_str());
  SIM_ERROR Error{};
  if (Captured.empty()) {
    return 0;
  }
  if (!SimLoadScenario(Captured.data(), Captured.size(), "capture.scn", &Error)) {
    std::fprintf(stderr, "the capture does not load: %.*s\n", static_cast<int>(sizeof(Error.Text)), Error.Text);
    Find("", World, Captured);
  }
  if (Result.ExitCode != 0 || Lines.find('\0') != std::string::npos || !ShowsItsModel(Lines) ||
      Captured.find("# not captured") != std::string::npos) {
    return 0;
  }
  SHOWN Copy = Shown();
  if (!SimLoadScenario(World.data(), World.size(), "world.scn", &Error)) {
    Find("the world loaded for the capture but not again", World, Captured);
  }
  SHOWN Original = Shown();
  if (std::memcmp(&Copy, &Original, sizeof(SHOWN)) != 0) {
    Find("the copy's model holds another configuration than the world's", World, Captured);
  }
  return 0;
}
