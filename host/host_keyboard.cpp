// The scripted keyboard of the host firmware: the console input protocol
// and its key event. Each read takes the next scripted key and notes how many
// driver calls had been made by then; a read or a wait after the last key
// ends the run as a harness error, since in firmware it would wait forever.
#include <cctype>
#include <cstdio>

#include "host_internal.h"

namespace {

struct KEY_NAME {
  const char* Name;
  EFI_INPUT_KEY Key;
};

const KEY_NAME kKeyNames[] = {
    {"esc", {SCAN_ESC, 0}},
    {"enter", {SCAN_NULL, 0x0D}},
    {"up", {SCAN_UP, 0}},
    {"down", {SCAN_DOWN, 0}},
};

EFI_SIMPLE_TEXT_INPUT_PROTOCOL gConIn;
// Only its address matters: it is the one event an image can wait for.
char gWaitForKeyEvent;
std::vector<HOST_KEY> gKeys;
size_t gNextKey = 0;
std::vector<HOST_KEY_READ> gKeysRead;

// Leaves the image by longjmp: nothing with a destructor may be alive here.
[[noreturn]] void KeysUsedUp() {
  char Reason[128];
  std::snprintf(Reason, sizeof(Reason), "keys used up: the image asked for key %zu, but %zu %s scripted",
                gNextKey + 1, gKeys.size(), gKeys.size() == 1 ? "was" : "were");
  HostEndImage(EFI_NOT_READY, Reason);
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
    KeysUsedUp();
  }
  const HOST_KEY& Next = gKeys[gNextKey++];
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

}  // namespace

bool HostParseKeys(const std::string& Script, std::vector<HOST_KEY>& Keys, std::string& Error) {
  Keys.clear();
  for (size_t At = 0; At < Script.size(); At++) {
    if (Script[At] != '{') {
      CHAR16 Character = static_cast<unsigned char>(Script[At]);
      Keys.push_back(HOST_KEY{EFI_INPUT_KEY{SCAN_NULL, Character}, std::string(1, Script[At])});
      continue;
    }
    size_t Close = Script.find('}', At);
    std::string Name = Close == std::string::npos ? Script.substr(At) : Script.substr(At + 1, Close - At - 1);
    const KEY_NAME* Known = nullptr;
    for (const KEY_NAME& Candidate : kKeyNames) {
      if (Close != std::string::npos && Lower(Name) == Candidate.Name) {
        Known = &Candidate;
      }
    }
    if (Known == nullptr) {
      Error = "bad key \"" + Script.substr(At, Close == std::string::npos ? std::string::npos : Close - At + 1) +
              "\" in \"" + Script + "\" (named keys: {esc} {enter} {up} {down})";
      return false;
    }
    Keys.push_back(HOST_KEY{Known->Key, std::string("{") + Known->Name + "}"});
    At = Close;
  }
  return true;
}

void HostKeyboardReset(const std::vector<HOST_KEY>& Keys) {
  gConIn = EFI_SIMPLE_TEXT_INPUT_PROTOCOL{InReset, InReadKeyStroke, &gWaitForKeyEvent};
  gKeys = Keys;
  gNextKey = 0;
  gKeysRead.clear();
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
  if (NumberOfEvents == 0 || Event == nullptr || Index == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  for (UINTN I = 0; I < NumberOfEvents; I++) {
    if (Event[I] != &gWaitForKeyEvent) {
      return EFI_INVALID_PARAMETER;
    }
  }
  // A keyboard whose next read fails signals all the same: the wait needs
  // no scripted key then.
  if (gNextKey == gKeys.size() && !HostServiceWillFail(SIM_FAULT_READ_KEY_STROKE)) {
    KeysUsedUp();
  }
  *Index = 0;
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
