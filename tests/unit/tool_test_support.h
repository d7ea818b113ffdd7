// What the tool's unit tests share besides their firmware (the host
// firmware, tests/fixture/host_fixture.h): a command line as the shell entry
// hands it to the main routine, and the console text of a message.
#pragma once

#include <string>
#include <vector>

#include "platform/efi.h"

// A mutable argument vector, as the shell entry hands it over: element 0 is
// the program name, and the parser may cut and move the elements.
struct CMDLINE_ARGS {
  std::vector<std::string> Texts;
  std::vector<CHAR8*> Vector;

  explicit CMDLINE_ARGS(const std::vector<std::string>& Args) {
    Texts.push_back("TolvekSata.efi");
    Texts.insert(Texts.end(), Args.begin(), Args.end());
    for (std::string& Text : Texts) {
      Vector.push_back(Text.data());
    }
  }
  UINT16 Count() const { return static_cast<UINT16>(Vector.size()); }
  UINT32 FullCount() const { return static_cast<UINT32>(Vector.size()); }
  CHAR8** Argv() { return Vector.data(); }
};

// Turns CR and LF into visible marks, so a failed comparison shows them.
inline std::string ShowLineEnds(const std::string& Text) {
  std::string Shown;
  for (char Character : Text) {
    if (Character == '\r') {
      Shown += "\\r";
    } else if (Character == '\n') {
      Shown += "\\n\n";
    } else {
      Shown += Character;
    }
  }
  return Shown;
}

// The console text of a message written with "\n" line ends.
inline std::string WithCrLf(const std::string& Text) {
  std::string Converted;
  for (char Character : Text) {
    if (Character == '\n') {
      Converted += '\r';
    }
    Converted += Character;
  }
  return Converted;
}
