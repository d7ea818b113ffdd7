// Fuzz target: the command-line parser and the option rules on their own,
// without a driver. The input is the arguments after the program name,
// separated by NUL bytes. Each argument lies in an allocation of exactly its
// bytes and its NUL, and the vector in one of exactly its elements (the
// shell's vector holds more behind them), so a read outside either is an
// AddressSanitizer report. The console is a text output of the system table
// that records every character with the attribute it was written in.
//
// A find is also a result other than done or refused; a parse that differs
// from the same line parsed again into a record that held garbage, in its
// results, what it found or its console text; an option given that the line
// does not name, or one named and not given; a parameter or free argument
// outside the arguments; a refused parse that wrote no message, a taken one
// that printed more than the repeated options' warnings; a rule's refusal
// that is not one message, or a pass that printed anything.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cmdline/options.h"
#include "cmdline/rules.h"
#include "frame/console.h"

namespace {

constexpr size_t kMaxInput = 4096;
constexpr UINT16 kFreeArguments = OPTION_TABLE_SIZE - OPTION_NAMED_COUNT;

// Every character written, each with its attribute in the byte after it,
// and the count of writes (a text of markup alone is written as empty runs).
std::string gConsole;
UINTN gAttribute = 0x07;
size_t gWrites = 0;

EFI_STATUS EFIAPI RecordString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL*, const CHAR16* Text) {
  gWrites++;
  for (; *Text != 0; Text++) {
    gConsole.push_back(static_cast<char>(*Text & 0xFF));
    gConsole.push_back(static_cast<char>(gAttribute));
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI RecordAttribute(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL*, UINTN Attribute) {
  gAttribute = Attribute;
  return EFI_SUCCESS;
}

EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL gConOut;
EFI_SYSTEM_TABLE gSystemTable;

// The console text alone, without the attributes.
std::string TextOf(const std::string& Console) {
  std::string Text;
  for (size_t I = 0; I < Console.size(); I += 2) {
    Text.push_back(Console[I]);
  }
  return Text;
}

// One command line as the shell entry hands it over: the program name, then
// the arguments, each a block of its own that the parser may cut and move.
struct LINE {
  std::vector<std::string> Given;  // as the input gives them, for the checks
  std::vector<CHAR8*> Texts;       // the blocks, for the bounds and to free them
  CHAR8** Argv = nullptr;
  UINT16 Argc = 0;

  explicit LINE(const std::vector<std::string>& Arguments) : Given(Arguments) {
    Argc = static_cast<UINT16>(Arguments.size());
    Argv = static_cast<CHAR8**>(std::malloc(Argc * sizeof(CHAR8*)));
    for (UINT16 I = 0; I < Argc; I++) {
      CHAR8* Text = static_cast<CHAR8*>(std::malloc(Arguments[I].size() + 1));
      std::memcpy(Text, Arguments[I].c_str(), Arguments[I].size() + 1);
      Texts.push_back(Text);
      Argv[I] = Text;
    }
  }
  ~LINE() {
    for (CHAR8* Text : Texts) {
      std::free(Text);
    }
    std::free(Argv);
  }
  LINE(const LINE&) = delete;
  LINE& operator=(const LINE&) = delete;

  // True when Text points into one of the argument blocks, at or before
  // its NUL.
  bool Holds(const CHAR8* Text) const {
    for (size_t I = 0; I < Texts.size(); I++) {
      if (Text >= Texts[I] && Text <= Texts[I] + Given[I].size()) {
        return true;
      }
    }
    return false;
  }
  bool HoldsElement(CHAR8* const* Element) const { return Element >= Argv + 1 && Element < Argv + Argc; }
};

// What one run of the parser and the rules gave, as texts and results only,
// so two runs over different blocks compare.
struct OUTCOME {
  RUN_RESULT Parse;
  RUN_RESULT Rules;  // RUN_FAILED when the parse refused and the rules did not run
  std::string ParseConsole;
  std::string RulesConsole;
  std::string Found;  // every option given with its parameters, the free arguments

  bool operator==(const OUTCOME& Other) const {
    return Parse == Other.Parse && Rules == Other.Rules && ParseConsole == Other.ParseConsole &&
           RulesConsole == Other.RulesConsole && Found == Other.Found;
  }
};

[[noreturn]] void Find(const char* What, const LINE& Line, const std::string& Console) {
  std::fprintf(stderr, "%s\n--- line\n", What);
  for (const std::string& Each : Line.Given) {
    std::fprintf(stderr, "[%s]\n", Each.c_str());
  }
  std::fprintf(stderr, "--- console\n%s--- end\n", TextOf(Console).c_str());
  std::abort();
}

bool IsOptionCharacter(char C) { return C == '/' || C == '-' || C == '+'; }

char Folded(char C) { return C >= 'a' && C <= 'z' ? static_cast<char>(C - 'a' + 'A') : C; }

bool SameName(const std::string& Name, const CHAR8* TableName) {
  size_t I = 0;
  for (; I < Name.size() && TableName[I] != '\0'; I++) {
    if (Folded(Name[I]) != Folded(TableName[I])) {
      return false;
    }
  }
  return I == Name.size() && TableName[I] == '\0';
}

// The option an element names, as the parser reads it: after its option
// character, up to the first '+', '-' or ':'; -1 when it names none.
INT32 NamedOption(const std::string& Element) {
  if (Element.empty() || !IsOptionCharacter(Element[0])) {
    return -1;
  }
  std::string Name = Element.substr(1, Element.find_first_of("+-:", 1) - 1);
  for (UINT16 Id = 0; Id < OPTION_NAMED_COUNT; Id++) {
    if (SameName(Name, gOptionTable[Id].Name)) {
      return Id;
    }
  }
  return -1;
}

// How many warnings that a named option was given again Text is made of, or
// -1 when it holds anything else.
int RepeatWarnings(const std::string& Text) {
  int Count = 0;
  for (size_t At = 0; At < Text.size(); Count++) {
    bool Known = false;
    for (UINT16 Id = 0; Id < OPTION_NAMED_COUNT && !Known; Id++) {
      std::string Warning = std::string("Warning: Option /") + gOptionTable[Id].Name +
                            " has already been specified and will be ignored.\r\n";
      if (Text.compare(At, Warning.size(), Warning) == 0) {
        Known = true;
        At += Warning.size();
      }
    }
    if (!Known) {
      return -1;
    }
  }
  return Count;
}

// The parse of a line that the parser took: each option given is named by
// an element, each named one given; its parameters and the free arguments
// lie in the line's blocks.
std::string CheckParsed(const LINE& Line, const PARSED_OPTIONS* Options, const std::string& Console) {
  std::vector<bool> Named(OPTION_NAMED_COUNT, false);
  for (UINT16 I = 1; I < Line.Argc; I++) {
    INT32 Id = NamedOption(Line.Given[I]);
    if (Id >= 0) {
      Named[static_cast<size_t>(Id)] = true;
    }
  }
  std::string Found;
  for (UINT16 Index = 0; Index < OPTION_NAMED_COUNT; Index++) {
    OPTION_ID Id = static_cast<OPTION_ID>(Index);
    if (IsOptionGiven(Options, Id) != Named[Index]) {
      Find(Named[Index] ? "an option the line names is not given" : "an option is given the line does not name",
           Line, Console);
    }
    // The most parameters an option takes; a find if the table grows past it.
    CHAR8* Params[3] = {};
    UINT16 Count = gOptionTable[Id].ParamCount;
    if (Count > sizeof(Params) / sizeof(Params[0])) {
      Find("an option takes more parameters than the target reads", Line, Console);
    }
    if (!GetOptionParams(Options, Id, Count, Params)) {
      continue;
    }
    Found += std::string("/") + gOptionTable[Id].Name;
    if (Count > 0 && (!Line.HoldsElement(Options->States[Id].Params) ||
                      !Line.HoldsElement(Options->States[Id].Params + Count - 1))) {
      Find("an option's parameters lie outside the vector", Line, Console);
    }
    for (UINT16 P = 0; P < Count; P++) {
      if (Params[P] == nullptr || !Line.Holds(Params[P])) {
        Find("a parameter lies outside the arguments", Line, Console);
      }
      Found += std::string(" ") + Params[P];
    }
    // Asked as the dispatcher asks it, for a defined answer.
    RUN_RESULT Alone = CheckOptionArgCount(Options, Id, Line.Argc);
    if (Alone != RUN_DONE && Alone != RUN_REFUSED) {
      Find("the argument count check gave no defined result", Line, Console);
    }
    Found += Alone == RUN_DONE ? " (alone)\n" : "\n";
  }
  CHAR8* Free[kFreeArguments];
  GetFreeArguments(Options, kFreeArguments, Free);
  for (UINT16 I = 0; I < kFreeArguments && Free[I] != nullptr; I++) {
    if (!Line.HoldsElement(Options->States[OPTION_NAMED_COUNT + I].Params) || !Line.Holds(Free[I])) {
      Find("a free argument lies outside the arguments", Line, Console);
    }
    Found += std::string("free ") + Free[I] + "\n";
  }
  return Found;
}

// One run: a fresh console, the parse into Options (whatever it held), and
// the rules when the parse took the line.
OUTCOME Run(const std::vector<std::string>& Arguments, PARSED_OPTIONS* Options) {
  LINE Line(Arguments);
  OUTCOME Outcome{};
  ResetConsoleState();
  gConsole.clear();
  gAttribute = 0x07;
  gWrites = 0;
  Outcome.Parse = ParseCommandLine(Line.Argc, Line.Argv, Options);
  Outcome.ParseConsole = gConsole;
  if (Outcome.Parse != RUN_DONE && Outcome.Parse != RUN_REFUSED) {
    Find("the parse gave no defined result", Line, gConsole);
  }
  std::string Text = TextOf(gConsole);
  if (Outcome.Parse == RUN_REFUSED) {
    // The message names the argument, which may hold anything: line ends,
    // markup that colours what follows and is not shown, more than one
    // message takes. Only that the message was written is sure: one write
    // more than each warning's.
    int Warnings = RepeatWarnings(Text);
    if (Warnings >= 0 && gWrites <= static_cast<size_t>(Warnings)) {
      Find("a refused parse that did not say why", Line, gConsole);
    }
    Outcome.Rules = RUN_FAILED;
    return Outcome;
  }
  if (RepeatWarnings(Text) < 0) {
    Find("a parse that took the line wrote more than the repeated options' warnings", Line, gConsole);
  }
  Outcome.Found = CheckParsed(Line, Options, gConsole);
  gConsole.clear();
  Outcome.Rules = CheckOptionRules(Options);
  Outcome.RulesConsole = gConsole;
  Text = TextOf(gConsole);
  size_t FirstEnd = Text.find("\r\n");
  bool OneMessage = FirstEnd != std::string::npos && FirstEnd + 2 == Text.size() && Text.rfind("ERROR: ", 0) == 0;
  if (Outcome.Rules == RUN_REFUSED ? !OneMessage : Outcome.Rules != RUN_DONE || !Text.empty()) {
    Find("the rules gave no defined result, or not one message with a refusal and none with a pass", Line,
         gConsole);
  }
  return Outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size > kMaxInput) {
    return -1;
  }
  std::vector<std::string> Arguments = {"TolvekSata.efi"};
  std::string Input(reinterpret_cast<const char*>(Data), Size);
  for (size_t Start = 0; Size != 0 && Start <= Size;) {
    size_t End = Input.find('\0', Start);
    End = End == std::string::npos ? Size : End;
    Arguments.push_back(Input.substr(Start, End - Start));
    Start = End + 1;
  }
  gConOut = EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL{};
  gConOut.OutputString = RecordString;
  gConOut.SetAttribute = RecordAttribute;
  gSystemTable = EFI_SYSTEM_TABLE{};
  gSystemTable.ConOut = &gConOut;
  EfiRecordTables(nullptr, &gSystemTable);
  // The first parse fills a record that held garbage, the second a clean
  // one: the parser clears what it fills, so both read the same.
  PARSED_OPTIONS* Dirty = static_cast<PARSED_OPTIONS*>(std::malloc(sizeof(PARSED_OPTIONS)));
  std::memset(Dirty, 0xA5, sizeof(PARSED_OPTIONS));
  PARSED_OPTIONS Clean{};
  OUTCOME First = Run(Arguments, Dirty);
  OUTCOME Second = Run(Arguments, &Clean);
  std::free(Dirty);
  EfiRecordTables(nullptr, nullptr);
  if (!(First == Second)) {
    std::fprintf(stderr, "first:\n%s%s\nsecond:\n%s%s\n", TextOf(First.ParseConsole).c_str(), First.Found.c_str(),
                 TextOf(Second.ParseConsole).c_str(), Second.Found.c_str());
    std::abort();
  }
  return 0;
}
