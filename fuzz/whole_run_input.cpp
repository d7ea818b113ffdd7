// Reading the input of a whole-run fuzz target into a run of the host firmware.
#include "whole_run_input.h"

namespace {

// Leaves At just past the newline, or at Text.size() when there is none, so a further call gives
// an empty line.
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
    // Drops empty pieces: "a  b " gives "a" and "b". Tabs stay inside an argument.
    if (End > At) {
      Args.push_back(Line.substr(At, End - At));
    }
    At = End + 1;
  }
  return Args;
}

}  // namespace

HOST_RUN_REQUEST WholeRunRequest(const std::string& Input) {
  size_t At = 0;
  HOST_RUN_REQUEST Request;
  // Must come before the keys and scenario text, as each step reads on from At.
  Request.Args = SplitAtBlanks(NextLine(Input, At));
  Request.Keys = NextLine(Input, At);
  // At never exceeds Input.size(), so substr cannot throw on short input.
  Request.ScenarioText = std::string(gSimDefaultScenario) + "\n" + Input.substr(At);
  Request.ScenarioName = "fuzz.scn";
  return Request;
}
