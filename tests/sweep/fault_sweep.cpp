// The fault sweeps: every command line of a group, run once as it is and
// then again under each fault alone (the n-th pool allocation failing, for
// every n the run reaches; each driver operation it calls left out, failing
// or answering badly). A faulted run may fail, but not crash and not break
// an invariant of the host firmware, which include no success and no commit
// after a changing operation failed or went missing. Every failing run is
// named with the shell line that reproduces it with tolvek-host.
//   fault_sweep --scenarios DIR --host TOLVEK-HOST GROUP...
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/host_image_runs.h"
#include "tests/case_file.h"
#include "sweep_faults.h"
#include "sweep_table.h"

// A sanitizer's report ends in abort(), so the handler below can name the
// run that was going on.
extern "C" const char* __asan_default_options() { return "abort_on_error=1"; }
extern "C" const char* __ubsan_default_options() { return "abort_on_error=1:print_stacktrace=1"; }

namespace {

// The firmware the allocation sweeps run each command line under: as the
// scenario says, then with the legacy shell interface alone and beside the
// parameters protocol, without a console, with a console of no size,
// without a keyboard, and without a PCI root bridge.
const char* const kFirmwareVariants[] = {
    "",
    "[firmware]\nshell = interface",
    "[firmware]\nshell = both",
    "[firmware]\nconsole = none",
    "[firmware]\nconsole = 0x0",
    "[firmware]\nkeyboard = none",
    "[firmware]\npci_device_id = none",
};

// The run going on, for the abort handler; written before every run.
char gCurrentRun[4096] = "";

// A run takes milliseconds, the longest (a write-back of 4 GiB in steps)
// about a second: one that goes on for this long hangs.
constexpr unsigned kRunSeconds = 60;

void NameRun(const char* Intro, size_t Length) {
  (void)!write(STDERR_FILENO, Intro, Length);
  (void)!write(STDERR_FILENO, gCurrentRun, strnlen(gCurrentRun, sizeof(gCurrentRun)));
  (void)!write(STDERR_FILENO, "\n", 1);
}

void NameRunOnAbort(int Signal) {
  const char Intro[] = "\nfault sweep: the process died in the run\n  ";
  NameRun(Intro, sizeof(Intro) - 1);
  std::signal(Signal, SIG_DFL);
  std::raise(Signal);
}

void NameRunOnHang(int Signal) {
  const char Intro[] = "\nfault sweep: this run did not end within a minute\n  ";
  NameRun(Intro, sizeof(Intro) - 1);
  std::signal(SIGABRT, SIG_DFL);
  std::abort();
}

struct SWEEP {
  std::string ScenariosDir;
  std::string Host;
  unsigned Runs = 0;
  unsigned AllocationRuns = 0;
  unsigned DriverRuns = 0;
  unsigned ServiceRuns = 0;
  unsigned KeysUsedUp = 0;
  unsigned Failures = 0;
};

// A host firmware error of one line per problem, each line indented.
std::string Indented(const std::string& Lines) {
  std::string Text;
  for (char Character : Lines.substr(0, Lines.find_last_not_of('\n') + 1)) {
    Text += Character == '\n' ? std::string("\n    ") : std::string(1, Character);
  }
  return Text;
}

std::vector<std::string> SplitLines(const char* Text) {
  std::vector<std::string> Lines;
  std::string Line;
  for (const char* At = Text; *At != '\0'; At++) {
    if (*At == '\n') {
      Lines.push_back(Line);
      Line.clear();
    } else {
      Line += *At;
    }
  }
  if (!Line.empty()) {
    Lines.push_back(Line);
  }
  return Lines;
}

// One argument for a POSIX shell.
std::string ShellWord(const std::string& Word) {
  bool Plain = !Word.empty();
  for (unsigned char Character : Word) {
    Plain = Plain && (std::isalnum(Character) || std::strchr("/:.,_+-=%", Character) != nullptr);
  }
  if (Plain) {
    return Word;
  }
  std::string Quoted = "'";
  for (char Character : Word) {
    Quoted += Character == '\'' ? std::string("'\\''") : std::string(1, Character);
  }
  return Quoted + "'";
}

// Lines as one printf format in single quotes: every byte that is not
// plain text as an octal escape, so the line can be pasted as it is.
std::string PrintfLines(const std::vector<std::string>& Lines) {
  std::string Format = "printf '";
  for (const std::string& Line : Lines) {
    for (unsigned char Character : Line) {
      if (Character == '\\' || Character == '%') {
        Format += Character == '%' ? "%%" : "\\\\";
      } else if (Character == '\'') {
        Format += "\\047";
      } else if (Character < 0x20 || Character >= 0x7F) {
        char Escape[8];
        std::snprintf(Escape, sizeof(Escape), "\\%03o", Character);
        Format += Escape;
      } else {
        Format += static_cast<char>(Character);
      }
    }
    Format += "\\n";
  }
  return Format + "'";
}

struct PREPARED_LINE {
  const SWEEP_LINE* Line;
  BEHAVIOUR_CASE Case;  // the scenario file, its own lines, the command line, the keys
  std::string Scenario;
  HOST_RUN_RESULT Unfaulted;
};

std::string CommandLineText(const PREPARED_LINE& Prepared) {
  std::string Text;
  for (const std::string& Arg : Prepared.Case.Args) {
    Text += (Text.empty() ? "" : " ") + ShellWord(Arg);
  }
  return Text.empty() ? "(no arguments)" : Text;
}

std::string Reproduction(const SWEEP& Sweep, const PREPARED_LINE& Prepared, const SWEEP_FAULT* Fault) {
  std::vector<std::string> Lines = Prepared.Case.ScenarioLines;
  if (Fault != nullptr) {
    Lines.insert(Lines.end(), Fault->ScenarioLines.begin(), Fault->ScenarioLines.end());
  }
  std::string Scenario = Sweep.ScenariosDir + "/" + Prepared.Case.Scenario;
  std::string Command = "{ cat " + ShellWord(Scenario) + "; " + PrintfLines(Lines) + "; } >fault.scn && " +
                        ShellWord(Sweep.Host) + " --scenario fault.scn";
  if (!Prepared.Case.Keys.empty()) {
    Command += " --keys " + ShellWord(Prepared.Case.Keys);
  }
  Command += " --";
  for (const std::string& Arg : Prepared.Case.Args) {
    Command += " " + ShellWord(Arg);
  }
  return Command;
}

HOST_RUN_RESULT RunLine(const PREPARED_LINE& Prepared, const SWEEP_FAULT* Fault) {
  alarm(kRunSeconds);
  HOST_RUN_REQUEST Request;
  Request.ScenarioText = Prepared.Scenario;
  if (Fault != nullptr) {
    for (const std::string& Line : Fault->ScenarioLines) {
      Request.ScenarioText += Line + "\n";
    }
  }
  Request.ScenarioName = "fault.scn";
  Request.Args = Prepared.Case.Args;
  Request.Keys = Prepared.Case.Keys;
  HOST_RUN_RESULT Result = HostRunTool(Request);
  alarm(0);
  return Result;
}

// A committed state without the firmware's fault settings, which it writes
// back with the rest: the fault itself is not part of the change.
std::string StateWithoutFaults(const std::string& State) {
  std::string Kept;
  size_t At = 0;
  while (At < State.size()) {
    size_t End = State.find('\n', At);
    End = End == std::string::npos ? State.size() : End + 1;
    if (State.compare(At, 5, "fail_") != 0) {
      Kept.append(State, At, End - At);
    }
    At = End;
  }
  return Kept;
}

// What is wrong with a faulted run, or empty.
std::string Verdict(const PREPARED_LINE& Prepared, const SWEEP_FAULT& Fault, const HOST_RUN_RESULT& Result,
                    SWEEP& Sweep) {
  if (Result.ExitCode == HOST_EXIT_INVARIANT_BROKEN) {
    return "an invariant broke:\n    " + Indented(Result.Error);
  }
  if (Result.ExitCode == HOST_EXIT_HARNESS_ERROR) {
    // A fault may well make the tool ask what it did not ask before.
    if (Result.Error.find("keys used up") != std::string::npos) {
      Sweep.KeysUsedUp++;
      return std::string();
    }
    return "harness error: " + Indented(Result.Error);
  }
  // A run may survive a failed allocation or service call (the help screen,
  // for one, says so and ends in success), but a success then keeps exactly
  // the change the unfaulted run kept: none of it lost, nothing else.
  bool Reached = (Fault.Allocation != 0 && Fault.Allocation <= Result.Allocations) ||
                 (Fault.Service < SIM_FAULT_COUNT && Fault.ServiceCall <= Result.ServiceCalls[Fault.Service]);
  if (Reached && Result.Status == EFI_SUCCESS &&
      StateWithoutFaults(Result.CommittedState) != StateWithoutFaults(Prepared.Unfaulted.CommittedState)) {
    return "exit 0 after the failure, with a committed state other than the unfaulted run's";
  }
  return std::string();
}

void RunFault(SWEEP& Sweep, const PREPARED_LINE& Prepared, const SWEEP_FAULT& Fault) {
  std::string Description = CommandLineText(Prepared) + " with " + Fault.Name + "\n  reproduce: " + Reproduction(Sweep, Prepared, &Fault);
  std::snprintf(gCurrentRun, sizeof(gCurrentRun), "%s", Description.c_str());
  HOST_RUN_RESULT Result = RunLine(Prepared, &Fault);
  Sweep.Runs++;
  std::string Wrong = Verdict(Prepared, Fault, Result, Sweep);
  if (!Wrong.empty()) {
    Sweep.Failures++;
    std::printf("FAIL: %s\n  %s\n", Description.c_str(), Wrong.c_str());
  }
}

// The unfaulted run must itself be sound: it decides what a fault changed.
bool Prepare(SWEEP& Sweep, const SWEEP_LINE& Line, const char* Firmware, PREPARED_LINE& Prepared) {
  Prepared.Line = &Line;
  Prepared.Case.Scenario = Line.Scenario;
  Prepared.Case.ScenarioLines = SplitLines(Line.Lines);
  for (const std::string& Extra : SplitLines(Firmware)) {
    Prepared.Case.ScenarioLines.push_back(Extra);
  }
  Prepared.Case.Args = SplitArgs(Line.Args);
  Prepared.Case.Keys = Line.Keys;
  if (!BuildCaseScenario(Sweep.ScenariosDir, Prepared.Case, Prepared.Scenario)) {
    std::printf("FAIL: no scenario %s in %s\n", Line.Scenario, Sweep.ScenariosDir.c_str());
    Sweep.Failures++;
    return false;
  }
  std::snprintf(gCurrentRun, sizeof(gCurrentRun), "%s unfaulted\n  reproduce: %s",
                CommandLineText(Prepared).c_str(), Reproduction(Sweep, Prepared, nullptr).c_str());
  Prepared.Unfaulted = RunLine(Prepared, nullptr);
  Sweep.Runs++;
  if (Prepared.Unfaulted.ExitCode >= HOST_EXIT_HARNESS_ERROR) {
    std::printf("FAIL: %s\n  %s\n", gCurrentRun, Indented(Prepared.Unfaulted.Error).c_str());
    Sweep.Failures++;
    return false;
  }
  return true;
}

void SweepLine(SWEEP& Sweep, const SWEEP_LINE& Line) {
  PREPARED_LINE Prepared;  // under the firmware the scenario gives
  for (const char* Firmware : kFirmwareVariants) {
    PREPARED_LINE Variant;
    if (!Prepare(Sweep, Line, Firmware, Variant)) {
      return;
    }
    for (UINT32 Number = 1; Number <= Variant.Unfaulted.Allocations; Number++) {
      RunFault(Sweep, Variant, AllocationFault(Number));
      Sweep.AllocationRuns++;
    }
    if (Firmware[0] == '\0') {
      Prepared = Variant;
    }
  }
  // The firmware services under the firmware the scenario gives: each call
  // the run makes failing alone, and all of them from the first on.
  for (UINT8 Service = 0; Service < SIM_FAULT_COUNT; Service++) {
    UINT32 Calls = Prepared.Unfaulted.ServiceCalls[Service];
    for (UINT32 Number = 1; Number <= Calls; Number++) {
      RunFault(Sweep, Prepared, ServiceFault(Service, Number, /*Onward*/ false));
      Sweep.ServiceRuns++;
    }
    if (Calls > 0) {
      RunFault(Sweep, Prepared, ServiceFault(Service, 1, /*Onward*/ true));
      Sweep.ServiceRuns++;
    }
  }
  // The driver faults under the firmware the scenario gives.
  std::vector<UINT8> Slots;
  for (const SIM_CALL& Call : Prepared.Unfaulted.Calls) {
    if (std::find(Slots.begin(), Slots.end(), Call.Slot) == Slots.end()) {
      Slots.push_back(Call.Slot);
    }
  }
  std::sort(Slots.begin(), Slots.end());
  for (UINT8 Slot : Slots) {
    for (const SWEEP_FAULT& Fault : OperationFaults(Line.Instance, Slot)) {
      RunFault(Sweep, Prepared, Fault);
      Sweep.DriverRuns++;
    }
  }
}

int Usage() {
  std::fprintf(stderr, "usage: fault_sweep --scenarios DIR --host TOLVEK-HOST GROUP...\n");
  return 2;
}

}  // namespace

int main(int Argc, char** Argv) {
  SWEEP Sweep;
  std::vector<std::string> Groups;
  for (int I = 1; I < Argc; I++) {
    std::string Arg = Argv[I];
    if ((Arg == "--scenarios" || Arg == "--host") && I + 1 < Argc) {
      (Arg == "--host" ? Sweep.Host : Sweep.ScenariosDir) = Argv[++I];
    } else if (Arg.rfind("--", 0) == 0) {
      return Usage();
    } else {
      Groups.push_back(Arg);
    }
  }
  if (Sweep.ScenariosDir.empty() || Sweep.Host.empty() || Groups.empty()) {
    return Usage();
  }
  std::signal(SIGABRT, NameRunOnAbort);
  std::signal(SIGALRM, NameRunOnHang);
  auto Start = std::chrono::steady_clock::now();
  unsigned LineCount = 0;
  for (size_t I = 0; I < gSweepLineCount; I++) {
    if (std::find(Groups.begin(), Groups.end(), gSweepLines[I].Group) != Groups.end()) {
      SweepLine(Sweep, gSweepLines[I]);
      LineCount++;
    }
  }
  double Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
  if (LineCount == 0) {
    std::printf("FAIL: no command line in the groups asked for\n");
    return 1;
  }
  std::printf(
      "fault sweep: %u runs of %u command lines (%u with a failing allocation under %zu firmware, %u with a "
      "failing service call, %u with a driver fault; %u ran out of keys) in %.1f s: %u failed\n",
      Sweep.Runs, LineCount, Sweep.AllocationRuns, sizeof(kFirmwareVariants) / sizeof(kFirmwareVariants[0]),
      Sweep.ServiceRuns, Sweep.DriverRuns, Sweep.KeysUsedUp, Seconds, Sweep.Failures);
  return Sweep.Failures == 0 ? 0 : 1;
}
