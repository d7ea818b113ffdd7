// Fuzz target: the capture application on the host firmware. The input is
// scenario lines appended to the default scenario: the world captured. A
// find is a broken invariant (a changing driver call among them), or a
// capture that was written but does not load as a scenario.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/host_firmware.h"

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size > kMaxInput) {
    return -1;
  }
  static const std::string Path = "/tmp/fuzz-capture-" + std::to_string(getpid()) + ".scn";
  std::remove(Path.c_str());
  HOST_RUN_REQUEST Request;
  Request.ScenarioText = std::string(gSimDefaultScenario) + "\n" + std::string(reinterpret_cast<const char*>(Data), Size);
  Request.Args = {Path};
  Request.QueryOnly = true;
  HOST_RUN_RESULT Result = HostRun(Request);
  if (Result.ExitCode == HOST_EXIT_INVARIANT_BROKEN) {
    std::fprintf(stderr, "invariant broken:\n%s", Result.Error.c_str());
    std::abort();
  }
  std::string Captured = ReadBack(Path);
  std::remove(Path.c_str());
  SIM_ERROR Error{};
  if (!Captured.empty() && !SimLoadScenario(Captured.data(), Captured.size(), "capture.scn", &Error)) {
    std::fprintf(stderr, "the capture does not load: %.*s\n--- capture\n%s--- end\n",
                 static_cast<int>(sizeof(Error.Text)), Error.Text, Captured.c_str());
    std::abort();
  }
  return 0;
}
