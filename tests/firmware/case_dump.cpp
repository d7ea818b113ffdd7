// case-dump: reads behaviour case files with the host runner's own reader and
// writes them as JSON, so the firmware runner sees exactly the cases, the
// scenarios and the expected outputs the host runner sees.
//
//   case-dump SCENARIOS_DIR FILE.case...
//
// One object per case: file, name, line, args, keys, status, firmware,
// attrs, scenario (the scenario file with the case's scenario+ lines) and
// output; texts are their bytes as \u00XX escapes where not plain ASCII.
// A file that cannot be read or parsed is {"file", "error"}. Exit 1 then.
#include <cstdio>
#include <string>

#include "sim/sim.h"
#include "tests/case_file.h"

namespace {

// Every byte stands for the character of the same value, so the reader gets
// the bytes back by encoding the text as latin-1.
std::string Json(const std::string& Text) {
  std::string Out = "\"";
  for (unsigned char Character : Text) {
    if (Character == '"' || Character == '\\') {
      Out += '\\';
      Out += static_cast<char>(Character);
    } else if (Character >= 0x20 && Character < 0x7F) {
      Out += static_cast<char>(Character);
    } else {
      char Escaped[8];
      std::snprintf(Escaped, sizeof(Escaped), "\\u%04x", Character);
      Out += Escaped;
    }
  }
  return Out + "\"";
}

std::string CaseJson(const std::string& Dir, const std::string& File, const BEHAVIOUR_CASE& Case) {
  std::string Scenario;
  std::string Out = "{\"file\": " + Json(File) + ", \"name\": " + Json(Case.Name) +
                    ", \"line\": " + std::to_string(Case.Line);
  if (!BuildCaseScenario(Dir, Case, Scenario)) {
    return Out + ", \"error\": " + Json("no scenario file " + Case.Scenario + " in " + Dir) + "}";
  }
  Out += ", \"args\": [";
  for (size_t I = 0; I < Case.Args.size(); I++) {
    Out += (I == 0 ? "" : ", ") + Json(Case.Args[I]);
  }
  Out += "], \"keys\": " + Json(Case.Keys) + ", \"status\": " + std::to_string(Case.Status) +
         ", \"firmware\": " + (Case.Firmware ? "true" : "false") + ", \"attrs\": " + (Case.Attrs ? "true" : "false") +
         ", \"scenario\": " + Json(Scenario) + ", \"output\": " + Json(Case.Output) + "}";
  return Out;
}

}  // namespace

int main(int Argc, char** Argv) {
  if (Argc < 2) {
    std::fprintf(stderr, "usage: case-dump SCENARIOS_DIR FILE.case...\n");
    return 2;
  }
  const std::string Dir = Argv[1];
  int Result = 0;
  std::string Out = "[";
  const char* Separator = "\n";
  for (int I = 2; I < Argc; I++) {
    const std::string Path = Argv[I];
    const std::string Name = Path.substr(Path.find_last_of('/') + 1);
    std::string Text;
    CASE_FILE File;
    if (!ReadWholeFile(Path, Text)) {
      File.Error = Path + ": cannot be read";
    } else {
      File = ParseCaseFile(Name, Text);
    }
    if (!File.Error.empty()) {
      Out += Separator + ("{\"file\": " + Json(Name) + ", \"error\": " + Json(File.Error) + "}");
      Separator = ",\n";
      Result = 1;
      continue;
    }
    for (const BEHAVIOUR_CASE& Case : File.Cases) {
      Out += Separator + CaseJson(Dir, Name, Case);
      Separator = ",\n";
    }
  }
  Out += "\n]\n";
  std::fwrite(Out.data(), 1, Out.size(), stdout);
  return Result;
}
