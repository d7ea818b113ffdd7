// Fuzz target: a whole run of the tool on the host firmware. The input is a
// command line (first line, split at blanks), the keys (second line) and
// scenario lines appended to the default scenario (the rest). A harness error
// (bad scenario, keys used up) is an answer; a broken invariant is a find.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/host_firmware.h"

namespace {

// Keeps one run short: scenario lines beyond this only slow the search.
constexpr size_t kMaxInput = 4096;

std::string NextLine(const std::string& Text, size_t& At) {
  size_t End = Text.find('\n', At);
  std::string Line = Text.substr(At, End == std::string::npos ? std::string::npos : End - At);
  At = End == std::string::npos ? Text.size() : End + 1;
  return Line;
}

std::vector<std::string> SplitAtBlanks(const std::string& Line) {
  std::vector<std::string> Args;
  size_t At = 0;
  while (At < Line.size()) {
    size_t End = Line.find(' ', At);
    End = End == std::string::npos ? Line.size() : End;
    if (End > At) {
      Args.push_back(Line.substr(At, End - At));
    }
    At = End + 1;
  }
  return Args;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size > kMaxInput) {
    return -1;
  }
  std::string Input(reinterpret_cast<const char*>(Data), Size);
  size_t At = 0;
  HOST_RUN_REQUEST Request;
  Request.Args = SplitAtBlanks(NextLine(Input, At));
  Request.Keys = NextLine(Input, At);
  Request.ScenarioText = std::string(gSimDefaultScenario) + "\n" + Input.substr(At);
  Request.ScenarioName = "fuzz.scn";
  HOST_RUN_RESULT Result = HostRun(Request);
  if (Result.ExitCode == HOST_EXIT_INVARIANT_BROKEN) {
    std::fprintf(stderr, "invariant broken:\n%s", Result.Error.c_str());
    std::abort();
  }
  return 0;
}
