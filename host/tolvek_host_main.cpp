// tolvek-host: runs the image once on the host firmware against the
// simulated controller, writes exactly what it wrote to the console to
// standard output and exits with the low byte of its status (125 harness
// error, 126 invariant broken, the reason on standard error).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "host_firmware.h"

// Built three times: as tolvek-host around the tool, as capture-host around
// the capture application, which may call only the driver's query
// operations (a run that calls another breaks an invariant), and as
// frame-host around the frame's own test program.
#if defined(HOST_RUNS_CAPTURE)
#include "capture/capture_entry.h"
#define HOST_RUNNER "capture-host"
#define HOST_IMAGE "RaidCapture.efi"
#define HOST_IMAGE_ENTRY_POINT RaidCaptureEntry
#define HOST_QUERY_ONLY true
#elif defined(HOST_RUNS_FRAME_TEST)
extern "C" EFI_STATUS EFIAPI FrameTestEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);
#define HOST_RUNNER "frame-host"
#define HOST_IMAGE "FrameTest.efi"
#define HOST_IMAGE_ENTRY_POINT FrameTestEntry
#define HOST_QUERY_ONLY false
#else
#include "tool/tool_entry.h"
#define HOST_RUNNER "tolvek-host"
#define HOST_IMAGE "TolvekSata.efi"
#define HOST_IMAGE_ENTRY_POINT TolvekSataEntry
#define HOST_QUERY_ONLY false
#endif

namespace {

const char kUsage[] =
    "usage: " HOST_RUNNER " [--scenario FILE | --state FILE] [--keys KEYS] [--attrs] [--trace] [--] ARG...\n"
    "\n"
    "Runs " HOST_IMAGE " once against the simulated controller and writes what it\n"
    "wrote to the console, byte for byte (CR LF kept), to standard output.\n"
    "\n"
    "  --scenario FILE  the world of the run (default: the built-in default scenario)\n"
    "  --state FILE     like --scenario, and a committed change is written back to FILE;\n"
    "                   a FILE that does not exist starts from the default scenario\n"
    "  --keys KEYS      keys typed in order, one character each; {esc} {enter} {up}\n"
    "                   {down} name the special keys\n"
    "  --attrs          mark attribute changes in the output: {0C} stands before text\n"
    "                   written in attribute 0x0C, and a last marker shows the\n"
    "                   attribute the console was left in when it differs\n"
    "  --trace          list the driver calls (and the keys read) on standard error\n"
    "  ARG...           the image's command line without its name; after --, every\n"
    "                   argument goes to the image; file names are paths of the host\n"
    "\n"
    "Exit status: the low byte of the tool's status (0 success, 2 invalid parameter,\n"
    "9 out of resources), 125 harness error (bad scenario, keys used up), 126 an\n"
    "invariant of the run broke.\n";

struct OPTIONS {
  HOST_RUN_REQUEST Request;
  std::string StateFile;
  bool Trace = false;
};

int UsageError(const std::string& Reason) {
  std::fprintf(stderr, HOST_RUNNER ": %s\n%s", Reason.c_str(), kUsage);
  return HOST_EXIT_HARNESS_ERROR;
}

// The most a scenario file may hold: as much as the host firmware ever
// writes back as committed state. A written state of 11 disks and 5 volumes,
// every field spelt out, is about 4 KiB, so this lies far above any real
// scenario; it keeps an endless device or pipe (/dev/zero, `yes |`) or a
// huge file from filling memory before the scenario reader could refuse it.
constexpr size_t kMaxScenarioBytes = 16u << 20;

// Reads a whole scenario file; false with the reason when it cannot. A
// missing file is told apart (Missing) for --state, which starts afresh then.
bool ReadScenarioFile(const std::string& Path, std::string& Text, std::string& Reason, bool& Missing) {
  Missing = false;
  struct stat Info;
  if (stat(Path.c_str(), &Info) == 0 && S_ISDIR(Info.st_mode)) {
    Reason = "it is a folder, not a scenario file";
    return false;
  }
  std::FILE* In = std::fopen(Path.c_str(), "rb");
  if (In == nullptr) {
    Missing = errno == ENOENT;
    Reason = std::strerror(errno);
    return false;
  }
  Text.clear();
  char Chunk[65536];
  size_t Got = 0;
  while (Text.size() <= kMaxScenarioBytes && (Got = std::fread(Chunk, 1, sizeof(Chunk), In)) > 0) {
    Text.append(Chunk, Got);
  }
  bool Failed = std::ferror(In) != 0;
  int Error = errno;
  std::fclose(In);
  if (Text.size() > kMaxScenarioBytes) {
    Reason = "it holds more than " + std::to_string(kMaxScenarioBytes >> 20) +
             " MiB, far more than any scenario (is it an endless device or pipe?)";
    return false;
  }
  if (Failed) {
    Reason = std::strerror(Error);
    return false;
  }
  return true;
}

// Writes through a temporary file and a rename, so FILE holds either the old
// state or the new one, never half of it.
bool WriteFileAtomically(const std::string& Path, const std::string& Text) {
  std::string Temporary = Path + ".tmp." + std::to_string(getpid());
  // A new file of our own: never one that is already there, nor a link.
  int Descriptor = open(Temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (Descriptor < 0) {
    return false;
  }
  std::FILE* Out = fdopen(Descriptor, "wb");
  if (Out == nullptr) {
    close(Descriptor);
    std::remove(Temporary.c_str());
    return false;
  }
  bool Written = std::fwrite(Text.data(), 1, Text.size(), Out) == Text.size();
  Written = std::fflush(Out) == 0 && Written;
  Written = fsync(fileno(Out)) == 0 && Written;
  Written = std::fclose(Out) == 0 && Written;
  if (!Written || std::rename(Temporary.c_str(), Path.c_str()) != 0) {
    int Reason = errno;  // kept for the message, past the clean-up
    std::remove(Temporary.c_str());
    errno = Reason;
    return false;
  }
  return true;
}

void PrintTrace(const HOST_RUN_RESULT& Result) {
  size_t NextKey = 0;
  for (size_t I = 0; I <= Result.Calls.size(); I++) {
    while (NextKey < Result.KeysRead.size() && Result.KeysRead[NextKey].CallIndex == I) {
      std::fprintf(stderr, "      key %s read\n", Result.KeysRead[NextKey++].Key.c_str());
    }
    if (I == Result.Calls.size()) {
      break;
    }
    const SIM_CALL& Call = Result.Calls[I];
    std::string Args;
    unsigned Count = Call.Slot < RAID_PROTOCOL_SLOTS ? RaidSlotArguments(Call.Slot) : 4;
    for (unsigned A = 0; A < Count; A++) {
      char Text[24];
      std::snprintf(Text, sizeof(Text), "%s0x%llX", A == 0 ? "" : ", ", static_cast<unsigned long long>(Call.Args[A]));
      Args += Text;
    }
    std::fprintf(stderr, "%5zu [%u] %s(%s) = 0x%llX\n", I + 1, Call.Instance, RaidSlotName(Call.Slot), Args.c_str(),
                 static_cast<unsigned long long>(Call.Result));
  }
}

// Returns -1 when the options are good, else the exit code.
int ParseOptions(int Argc, char** Argv, OPTIONS& Options) {
  int I = 1;
  bool HaveScenario = false;
  for (; I < Argc; I++) {
    std::string Arg = Argv[I];
    bool TakesValue = Arg == "--scenario" || Arg == "--state" || Arg == "--keys";
    if (TakesValue && I + 1 == Argc) {
      return UsageError(Arg + " needs a value");
    }
    if (Arg == "--") {
      I++;
      break;
    } else if (Arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (Arg == "--scenario" || Arg == "--state") {
      if (HaveScenario) {
        return UsageError("give one of --scenario and --state, once");
      }
      HaveScenario = true;
      std::string Path = Argv[++I];
      // An empty name opens nothing, and --state would silently keep nothing.
      if (Path.empty()) {
        return UsageError(Arg + " needs a file name, not an empty one");
      }
      Options.Request.ScenarioName = Path;
      if (Arg == "--state") {
        Options.StateFile = Path;
      }
      std::string Reason;
      bool Missing = false;
      if (!ReadScenarioFile(Path, Options.Request.ScenarioText, Reason, Missing) && !(Arg == "--state" && Missing)) {
        std::fprintf(stderr, HOST_RUNNER ": cannot read %s: %s\n", Path.c_str(), Reason.c_str());
        return HOST_EXIT_HARNESS_ERROR;
      }
    } else if (Arg == "--keys") {
      Options.Request.Keys = Argv[++I];
    } else if (Arg == "--attrs") {
      Options.Request.Attrs = true;
    } else if (Arg == "--trace") {
      Options.Trace = true;
    } else if (Arg.rfind("--", 0) == 0) {
      return UsageError("unknown option " + Arg + " (put -- before the tool's arguments)");
    } else {
      break;  // the tool's command line begins here
    }
  }
  Options.Request.Args.assign(Argv + I, Argv + Argc);
  return -1;
}

}  // namespace

int main(int Argc, char** Argv) {
  OPTIONS Options;
  Options.Request.QueryOnly = HOST_QUERY_ONLY;
  Options.Request.Entry = HOST_IMAGE_ENTRY_POINT;
  int Exit = ParseOptions(Argc, Argv, Options);
  if (Exit >= 0) {
    return Exit;
  }
  HOST_RUN_RESULT Result = HostRun(Options.Request);
  std::fwrite(Result.Output.data(), 1, Result.Output.size(), stdout);
  std::fflush(stdout);
  if (Options.Trace) {
    PrintTrace(Result);
  }
  std::istringstream Errors(Result.Error);
  for (std::string Line; std::getline(Errors, Line);) {
    std::fprintf(stderr, HOST_RUNNER ": %s\n", Line.c_str());
  }
  if (Result.KeysLeft > 0 && Result.ExitCode != HOST_EXIT_HARNESS_ERROR) {
    std::fprintf(stderr, HOST_RUNNER ": warning: %u scripted key%s left unread\n", Result.KeysLeft,
                 Result.KeysLeft == 1 ? "" : "s");
  }
  if (!Options.StateFile.empty() && !Result.CommittedState.empty()) {
    if (!WriteFileAtomically(Options.StateFile, Result.CommittedState)) {
      std::fprintf(stderr, HOST_RUNNER ": cannot write %s: %s\n", Options.StateFile.c_str(), std::strerror(errno));
      return HOST_EXIT_HARNESS_ERROR;
    }
  }
  return Result.ExitCode;
}
