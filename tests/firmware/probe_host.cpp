// probe-host: runs the probe once on the host firmware, so its output can be
// compared with Probe.efi's under OVMF for the same scenario.
//
//   probe-host [--scenario FILE] [--committed FILE]
//
// Writes the probe's console output, byte for byte, to standard output and
// exits with the low byte of its status (125 harness error, 126 invariant
// broken, the reason on standard error). --committed writes the scenario
// text of the committed state to FILE (empty when nothing was committed).
#include <cstdio>
#include <fstream>
#include <string>

#include "firmware/probe/probe.h"
#include "host/host_firmware.h"
#include "tests/case_file.h"

namespace {

bool WriteWholeFile(const std::string& Path, const std::string& Text) {
  std::ofstream Out(Path, std::ios::binary);
  Out << Text;
  return static_cast<bool>(Out);
}

}  // namespace

int main(int Argc, char** Argv) {
  HOST_RUN_REQUEST Request;
  Request.Entry = ProbeEntry;
  Request.JudgeFailedChanges = false;  // the probe calls every operation, failing ones too
  std::string CommittedFile;
  for (int I = 1; I < Argc; I++) {
    const std::string Option = Argv[I];
    if (Option == "--scenario" && I + 1 < Argc) {
      Request.ScenarioName = Argv[++I];
      if (!ReadWholeFile(Request.ScenarioName, Request.ScenarioText)) {
        std::fprintf(stderr, "probe-host: cannot read %s\n", Request.ScenarioName.c_str());
        return HOST_EXIT_HARNESS_ERROR;
      }
    } else if (Option == "--committed" && I + 1 < Argc) {
      CommittedFile = Argv[++I];
    } else {
      std::fprintf(stderr, "usage: probe-host [--scenario FILE] [--committed FILE]\n");
      return HOST_EXIT_HARNESS_ERROR;
    }
  }
  HOST_RUN_RESULT Result = HostRun(Request);
  std::fwrite(Result.Output.data(), 1, Result.Output.size(), stdout);
  std::fflush(stdout);
  if (!Result.Error.empty()) {
    std::fprintf(stderr, "probe-host: %s\n", Result.Error.c_str());
  }
  if (!CommittedFile.empty() && !WriteWholeFile(CommittedFile, Result.CommittedState)) {
    std::fprintf(stderr, "probe-host: cannot write %s\n", CommittedFile.c_str());
    return HOST_EXIT_HARNESS_ERROR;
  }
  return Result.ExitCode;
}
