// Behaviour case files (tests/cases/*.case, format in tests/cases/README.md):
// the cases one file holds, each a command line with its world and the exact
// outcome expected of it.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct BEHAVIOUR_CASE {
  std::string Name;
  unsigned Line = 0;  // of its "case:" line
  std::string Scenario = "default.scn";
  std::vector<std::string> ScenarioLines;  // appended to the scenario, in order
  std::vector<std::string> Args;
  std::string Keys;
  int Status = 0;
  std::vector<std::pair<std::string, unsigned>> Calls;  // operation name, count
  bool Firmware = true;
  bool Attrs = false;
  bool HasOutput = false;
  std::string Output;
};

struct CASE_FILE {
  std::vector<BEHAVIOUR_CASE> Cases;
  std::string Error;  // "FILE:LINE: what is wrong"; empty when the file is good
};

CASE_FILE ParseCaseFile(const std::string& FileName, const std::string& Text);

// Reads a whole file as bytes.
bool ReadWholeFile(const std::string& Path, std::string& Text);

// The scenario of a case as every runner builds it: the file of the
// scenarios folder (the simulator's built-in default when default.scn is
// missing), then the case's own lines. False when the file is missing.
bool BuildCaseScenario(const std::string& ScenariosDir, const BEHAVIOUR_CASE& Case, std::string& Text);

// Splits a command line at blanks; "double quotes" keep blanks and are removed.
std::vector<std::string> SplitArgs(const std::string& Line);
