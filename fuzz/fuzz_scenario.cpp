// Fuzz target: the scenario reader and writer. The input is a scenario
// text. When it loads, the state written from it must load again and be
// written as the same text: what --state writes back is read as it was.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "sim/sim.h"

namespace {

// Beyond this only slows the search; no scenario is near it.
constexpr size_t kMaxInput = 16384;
// A state written from such an input fits many times over.
constexpr size_t kStateSize = 1u << 20;

std::string WriteState() {
  static char Buffer[kStateSize];
  UINTN Length = SimWriteState(Buffer, sizeof(Buffer));
  if (Length == 0) {
    std::fprintf(stderr, "the loaded scenario's state does not fit in %zu bytes\n", sizeof(Buffer));
    std::abort();
  }
  return std::string(Buffer, Length);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size > kMaxInput) {
    return -1;
  }
  SIM_ERROR Error{};
  if (!SimLoadScenario(reinterpret_cast<const CHAR8*>(Data), Size, "fuzz.scn", &Error)) {
    return 0;
  }
  std::string First = WriteState();
  if (!SimLoadScenario(First.data(), First.size(), "state.scn", &Error)) {
    std::fprintf(stderr, "the written state does not load: %.*s\n--- state\n%s--- end\n",
                 static_cast<int>(sizeof(Error.Text)), Error.Text, First.c_str());
    std::abort();
  }
  std::string Second = WriteState();
  if (Second != First) {
    std::fprintf(stderr, "the state written again differs\n--- first\n%s--- second\n%s--- end\n", First.c_str(),
                 Second.c_str());
    std::abort();
  }
  return 0;
}
