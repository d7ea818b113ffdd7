// The reader of behaviour case files: "key: value" lines (defaults before the
// first case), a "case:" line per case, and the exact output block, whose
// bytes are taken as they stand.
#include "case_file.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "sim/sim.h"

namespace {

const char kOutputStart[] = "--- output";
const char kOutputEnd[] = "--- end";

bool IsBlank(char Character) {
  return Character == ' ' || Character == '\t' || Character == '\r';
}

std::string Trim(const std::string& Text) {
  size_t Start = 0;
  size_t End = Text.size();
  while (Start < End && IsBlank(Text[Start])) {
    Start++;
  }
  while (End > Start && IsBlank(Text[End - 1])) {
    End--;
  }
  return Text.substr(Start, End - Start);
}

// A '#' at the start or after a blank, outside double quotes, begins a comment.
std::string StripComment(const std::string& Value) {
  bool Quoted = false;
  for (size_t I = 0; I < Value.size(); I++) {
    if (Value[I] == '"') {
      Quoted = !Quoted;
    } else if (Value[I] == '#' && !Quoted && (I == 0 || IsBlank(Value[I - 1]))) {
      return Trim(Value.substr(0, I));
    }
  }
  return Trim(Value);
}

std::string LineAt(const std::string& Text, size_t At) {
  size_t End = Text.find('\n', At);
  return Text.substr(At, End == std::string::npos ? std::string::npos : End - At);
}

size_t NextLine(const std::string& Text, size_t At) {
  size_t End = Text.find('\n', At);
  return End == std::string::npos ? Text.size() : End + 1;
}

// True when only blank and comment lines stand between At and the next
// "case:" line or the end of the file.
bool OnlyCommentsUntilNextCase(const std::string& Text, size_t At) {
  for (; At < Text.size(); At = NextLine(Text, At)) {
    std::string Line = Trim(LineAt(Text, At));
    if (Line.rfind("case:", 0) == 0) {
      return true;
    }
    if (!Line.empty() && Line[0] != '#') {
      return false;
    }
  }
  return true;
}

// A "--- end" line at At: it begins a line (after LF, or after the lone CR
// of an output that ends so); sets Next to the line after it.
bool IsEndLine(const std::string& Text, size_t From, size_t At, size_t& Next) {
  bool StartsLine = At == From || Text[At - 1] == '\n' || Text[At - 1] == '\r';
  size_t Rest = At + sizeof(kOutputEnd) - 1;
  while (Rest < Text.size() && IsBlank(Text[Rest])) {
    Rest++;
  }
  Next = Rest == Text.size() ? Rest : Rest + 1;
  return StartsLine && (Rest == Text.size() || Text[Rest] == '\n');
}

// Finds the "--- end" line that closes an output block starting at From:
// only comments follow it up to the next case. Sets End to its first byte
// and After to the line after it. Found tells whether an end line exists at
// all, for the message when none closes the block.
bool FindOutputEnd(const std::string& Text, size_t From, size_t& End, size_t& After, bool& Found) {
  Found = false;
  for (size_t At = Text.find(kOutputEnd, From); At != std::string::npos; At = Text.find(kOutputEnd, At + 1)) {
    size_t Next = 0;
    if (!IsEndLine(Text, From, At, Next)) {
      continue;
    }
    Found = true;
    if (OnlyCommentsUntilNextCase(Text, Next)) {
      End = At;
      After = Next;
      return true;
    }
  }
  return false;
}

bool ParseYesNo(const std::string& Value, bool& Flag) {
  if (Value == "yes" || Value == "no") {
    Flag = Value == "yes";
    return true;
  }
  return false;
}

bool ParseCount(const std::string& Value, unsigned& Count) {
  if (Value.empty() || Value.find_first_not_of("0123456789") != std::string::npos || Value.size() > 6) {
    return false;
  }
  Count = static_cast<unsigned>(std::strtoul(Value.c_str(), nullptr, 10));
  return true;
}

bool ParseCalls(const std::string& Value, std::vector<std::pair<std::string, unsigned>>& Calls) {
  for (const std::string& Item : SplitArgs(Value)) {
    size_t Equals = Item.find('=');
    unsigned Count = 0;
    if (Equals == std::string::npos || Equals == 0 || !ParseCount(Item.substr(Equals + 1), Count)) {
      return false;
    }
    Calls.emplace_back(Item.substr(0, Equals), Count);
  }
  return true;
}

// Applies one "key: value" line; an empty result means it was understood.
std::string ApplyKey(BEHAVIOUR_CASE& Case, const std::string& Key, const std::string& RawValue) {
  std::string Value = StripComment(RawValue);
  unsigned Count = 0;
  if (Key == "scenario") {
    Case.Scenario = Value;
  } else if (Key == "scenario+") {
    Case.ScenarioLines.push_back(Value);
  } else if (Key == "args") {
    Case.Args = SplitArgs(Value);
  } else if (Key == "keys") {
    Case.Keys = Value;
  } else if (Key == "status") {
    if (!ParseCount(Value, Count) || Count > 255) {
      return "status: an exit code 0 to 255";
    }
    Case.Status = static_cast<int>(Count);
  } else if (Key == "calls") {
    Case.Calls.clear();
    if (!ParseCalls(Value, Case.Calls)) {
      return "calls: Operation=count pairs";
    }
  } else if (Key == "firmware") {
    if (!ParseYesNo(Value, Case.Firmware)) {
      return "firmware: yes or no";
    }
  } else if (Key == "attrs") {
    if (!ParseYesNo(Value, Case.Attrs)) {
      return "attrs: yes or no";
    }
  } else {
    return "unknown key \"" + Key + "\"";
  }
  return std::string();
}

}  // namespace

bool ReadWholeFile(const std::string& Path, std::string& Text) {
  std::ifstream In(Path, std::ios::binary);
  if (!In) {
    return false;
  }
  std::ostringstream Content;
  Content << In.rdbuf();
  Text = Content.str();
  return true;
}

bool BuildCaseScenario(const std::string& ScenariosDir, const BEHAVIOUR_CASE& Case, std::string& Text) {
  if (!ReadWholeFile(ScenariosDir + "/" + Case.Scenario, Text)) {
    if (Case.Scenario != "default.scn") {
      return false;
    }
    Text = gSimDefaultScenario;
  }
  if (!Text.empty() && Text.back() != '\n') {
    Text += '\n';
  }
  for (const std::string& Line : Case.ScenarioLines) {
    Text += Line + "\n";
  }
  return true;
}

std::vector<std::string> SplitArgs(const std::string& Line) {
  std::vector<std::string> Args;
  std::string Current;
  bool InArg = false;
  bool Quoted = false;
  for (char Character : Line) {
    if (Character == '"') {
      Quoted = !Quoted;
      InArg = true;  // "" is an empty argument
    } else if ((Character == ' ' || Character == '\t') && !Quoted) {
      if (InArg) {
        Args.push_back(Current);
      }
      Current.clear();
      InArg = false;
    } else {
      Current += Character;
      InArg = true;
    }
  }
  if (InArg) {
    Args.push_back(Current);
  }
  return Args;
}

CASE_FILE ParseCaseFile(const std::string& FileName, const std::string& Text) {
  CASE_FILE File;
  BEHAVIOUR_CASE Defaults;
  BEHAVIOUR_CASE* Current = nullptr;
  unsigned LineNumber = 1;
  auto Fail = [&](unsigned Line, const std::string& Reason) {
    File.Cases.clear();
    File.Error = FileName + ":" + std::to_string(Line) + ": " + Reason;
    return File;
  };
  for (size_t At = 0; At < Text.size(); LineNumber++) {
    size_t Next = NextLine(Text, At);
    std::string Line = Trim(LineAt(Text, At));
    if (Line.empty() || Line[0] == '#') {
      At = Next;
      continue;
    }
    if (Line == kOutputStart) {
      if (Current == nullptr) {
        return Fail(LineNumber, "an output block outside a case");
      }
      size_t End = 0;
      size_t After = 0;
      bool EndLineFound = false;
      if (!FindOutputEnd(Text, Next, End, After, EndLineFound)) {
        return Fail(LineNumber, EndLineFound ? "keys after the output block's \"--- end\" line: the output comes "
                                               "last in a case"
                                             : "an output block without its \"--- end\" line");
      }
      Current->Output = Text.substr(Next, End - Next);
      // The line break before "--- end" belongs to the file, unless it is the
      // LF of the tool's own CR LF.
      size_t Size = Current->Output.size();
      if (Size > 0 && Current->Output[Size - 1] == '\n' && (Size < 2 || Current->Output[Size - 2] != '\r')) {
        Current->Output.pop_back();
      }
      Current->HasOutput = true;
      for (size_t I = At; I < After; I++) {
        LineNumber += Text[I] == '\n' ? 1 : 0;
      }
      LineNumber--;  // the loop counts the last line
      At = After;
      continue;
    }
    size_t Colon = Line.find(':');
    if (Colon == std::string::npos) {
      return Fail(LineNumber, "expected \"key: value\"");
    }
    std::string Key = Trim(Line.substr(0, Colon));
    std::string Value = Line.substr(Colon + 1);
    if (Key == "case") {
      std::string Name = StripComment(Value);
      if (Name.empty()) {
        return Fail(LineNumber, "a case without a name");
      }
      for (const BEHAVIOUR_CASE& Earlier : File.Cases) {
        if (Earlier.Name == Name) {
          return Fail(LineNumber, "a second case named \"" + Name + "\"");
        }
      }
      File.Cases.push_back(Defaults);
      Current = &File.Cases.back();
      Current->Name = Name;
      Current->Line = LineNumber;
    } else {
      std::string Problem = ApplyKey(Current != nullptr ? *Current : Defaults, Key, Value);
      if (!Problem.empty()) {
        return Fail(LineNumber, Problem);
      }
    }
    At = Next;
  }
  for (const BEHAVIOUR_CASE& Case : File.Cases) {
    if (!Case.HasOutput) {
      return Fail(Case.Line, "case \"" + Case.Name + "\" has no \"--- output\" block");
    }
  }
  return File;
}
