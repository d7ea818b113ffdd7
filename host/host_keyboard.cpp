// The scripted keyboard of the host firmware: the console input protocol
// and its key event. Each read takes the next scripted key and notes how many
// driver calls had been made by then; a step of the script can also make the
// wait or the read there fail. A read or a wait after the last step ends the
// run as a harness error, since in firmware it would wait forever.
#include <cctype>
#include <cstdio>

#include "host_internal.h"

namespace {

struct KEY_NAME {
  const char* Name;
  EFI_INPUT_KEY Key;
};

// The keys with a scan code come first: a scan key can also carry a
// character ("{up+y}").
const KEY_NAME kKeyNames[] = {
    {"esc", {SCAN_ESC, 0}},
    {"up", {SCAN_UP, 0}},
    {"down", {SCAN_DOWN, 0}},
    {"enter", {SCAN_NULL, 0x0D}},
};
constexpr size_t kScanKeyNames = 3;

// The steps at which a wait or a read fails, taking the step.
struct FAILING_STEP {
  const char* Name;
  EFI_STATUS WaitStatus;
  EFI_STATUS ReadStatus;
};

const FAILING_STEP kFailingSteps[] = {
    {"wait-error", EFI_DEVICE_ERROR, EFI_SUCCESS},
    {"no-key", EFI_SUCCESS, EFI_NOT_READY},
    {"read-error", EFI_SUCCESS, EFI_DEVICE_ERROR},
};

EFI_SIMPLE_TEXT_INPUT_PROTOCOL gConIn;
// Only its address matters: it is the one event an image can wait for.
char gWaitForKeyEvent;
std::vector<HOST_KEY> gKeys;
size_t gNextKey = 0;
std::vector<HOST_KEY_READ> gKeysRead;
unsigned gBadWaits = 0;

// Ends a running image by longjmp: nothing with a destructor may be alive
// here. Without one it returns, and the caller answers Answer.
EFI_STATUS KeysUsedUp(EFI_STATUS Answer) {
  char Reason[128];
  std::snprintf(Reason, sizeof(Reason), "keys used up: the image asked for key %zu, but %zu %s scripted",
                gNextKey + 1, gKeys.size(), gKeys.size() == 1 ? "was" : "were");
  HostHarnessError(EFI_NOT_READY, Reason);
  return Answer;
}

EFI_STATUS EFIAPI InReset(EFI_SIMPLE_TEXT_INPUT_PROTOCOL* This, BOOLEAN ExtendedVerification) {
  return EFI_SUCCESS;  // scripted keys are typed when asked for, never buffered ahead
}

EFI_STATUS EFIAPI InReadKeyStroke(EFI_SIMPLE_TEXT_INPUT_PROTOCOL* This, EFI_INPUT_KEY* Key) {
  if (HostServiceFails(SIM_FAULT_READ_KEY_STROKE)) {
    return EFI_DEVICE_ERROR;  // no key is taken from the script
  }
  if (Key == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (gNextKey == gKeys.size()) {
    return KeysUsedUp(EFI_NOT_READY);
  }
  const HOST_KEY& Next = gKeys[gNextKey++];
  // A failing wait read past is a moment without a key.
  if (EFI_ERROR(Next.WaitStatus) || EFI_ERROR(Next.ReadStatus)) {
    return EFI_ERROR(Next.ReadStatus) ? Next.ReadStatus : EFI_NOT_READY;
  }
  *Key = Next.Key;
  gKeysRead.push_back(HOST_KEY_READ{Next.Name, SimCallCount()});
  return EFI_SUCCESS;
}

std::string Lower(std::string Text) {
  for (char& Character : Text) {
    Character = static_cast<char>(std::tolower(static_cast<unsigned char>(Character)));
  }
  return Text;
}

HOST_KEY Typed(EFI_INPUT_KEY Key, const std::string& Name) {
  return HOST_KEY{Key, Name, EFI_SUCCESS, EFI_SUCCESS};
}

// The step a "{name}" stands for: a named key, a scan key with a character
// ("up+y"), a character by its code ("U+0179"), or a failing step; false
// for none of them.
bool NamedStep(const std::string& Name, HOST_KEY& Step) {
  const std::string Lowered = Lower(Name);
  for (size_t I = 0; I < sizeof(kKeyNames) / sizeof(kKeyNames[0]); I++) {
    const std::string Known = kKeyNames[I].Name;
    if (Lowered == Known) {
      Step = Typed(kKeyNames[I].Key, "{" + Known + "}");
      return true;
    }
    if (I < kScanKeyNames && Name.size() == Known.size() + 2 && Lowered.compare(0, Known.size() + 1, Known + "+") == 0) {
      CHAR16 Character = static_cast<unsigned char>(Name.back());
      Step = Typed(EFI_INPUT_KEY{kKeyNames[I].Key.ScanCode, Character}, "{" + Known + "+" + Name.back() + "}");
      return true;
    }
  }
  for (const FAILING_STEP& Failing : kFailingSteps) {
    if (Lowered == Failing.Name) {
      Step = HOST_KEY{EFI_INPUT_KEY{}, "{" + Lowered + "}", Failing.WaitStatus, Failing.ReadStatus};
      return true;
    }
  }
  // "U+" and 1 to 4 hexadecimal digits.
  if (Name.size() >= 3 && Name.size() <= 6 && Lowered.compare(0, 2, "u+") == 0 &&
      Name.find_first_not_of("0123456789abcdefABCDEF", 2) == std::string::npos) {
    CHAR16 Character = static_cast<CHAR16>(std::stoul(Name.substr(2), nullptr, 16));
    Step = Typed(EFI_INPUT_KEY{SCAN_NULL, Character}, "{U+" + Name.substr(2) + "}");
    return true;
  }
  return false;
}

}  // namespace

bool HostParseKeys(const std::string& Script, std::vector<HOST_KEY>& Keys, std::string& Error) {
  Keys.clear();
  for (size_t At = 0; At < Script.size(); At++) {
    if (Script[At] != '{') {
      CHAR16 Character = static_cast<unsigned char>(Script[At]);
      Keys.push_back(Typed(EFI_INPUT_KEY{SCAN_NULL, Character}, std::string(1, Script[At])));
      continue;
    }
    size_t Close = Script.find('}', At);
    HOST_KEY Step;
    if (Close == std::string::npos || !NamedStep(Script.substr(At + 1, Close - At - 1), Step)) {
      Error = "bad key \"" + Script.substr(At, Close == std::string::npos ? std::string::npos : Close - At + 1) +
              "\" in \"" + Script +
              "\" (named keys: {esc} {enter} {up} {down}, {up+y}, {U+0179}, {wait-error} {no-key} {read-error})";
      return false;
    }
    Keys.push_back(Step);
    At = Close;
  }
  return true;
}

void HostKeyboardReset(const std::vector<HOST_KEY>& Keys) {
  gConIn = EFI_SIMPLE_TEXT_INPUT_PROTOCOL{InReset, InReadKeyStroke, &gWaitForKeyEvent};
  gKeys = Keys;
  gNextKey = 0;
  gKeysRead.clear();
  gBadWaits = 0;
}

EFI_SIMPLE_TEXT_INPUT_PROTOCOL* HostConIn() {
  return &gConIn;
}

// The key event is the only event there is; it is signalled while a
// scripted key is left.
EFI_STATUS EFIAPI HostWaitForEvent(UINTN NumberOfEvents, EFI_EVENT* Event, UINTN* Index) {
  if (HostServiceFails(SIM_FAULT_WAIT_FOR_EVENT)) {
    return EFI_UNSUPPORTED;
  }
  bool KeyEventOnly = NumberOfEvents != 0 && Event != nullptr && Index != nullptr;
  for (UINTN I = 0; KeyEventOnly && I < NumberOfEvents; I++) {
    KeyEventOnly = Event[I] == &gWaitForKeyEvent;
  }
  if (!KeyEventOnly) {
    gBadWaits++;
    return EFI_INVALID_PARAMETER;
  }
  // A keyboard whose next read fails signals all the same: the wait needs
  // no scripted key then.
  if (gNextKey == gKeys.size() && !HostServiceWillFail(SIM_FAULT_READ_KEY_STROKE)) {
    return KeysUsedUp(EFI_DEVICE_ERROR);
  }
  *Index = 0;
  if (gNextKey < gKeys.size() && EFI_ERROR(gKeys[gNextKey].WaitStatus)) {
    return gKeys[gNextKey++].WaitStatus;
  }
  return EFI_SUCCESS;
}

const std::vector<HOST_KEY_READ>& HostKeysRead() {
  return gKeysRead;
}

unsigned HostKeysLeft() {
  return static_cast<unsigned>(gKeys.size() - gNextKey);
}

bool HostIsNoKey(const std::string& Name) {
  return Name == "n" || Name == "N" || Name == "{esc}";
}

void HostKeyboardCheck(HOST_PROBLEMS& Problems) {
  if (gBadWaits > 0) {
    Problems.push_back("WaitForEvent called " + std::to_string(gBadWaits) +
                       (gBadWaits == 1 ? " time" : " times") + " on something else than the key event alone");
  }
}
