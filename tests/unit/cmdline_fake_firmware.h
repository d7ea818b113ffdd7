// A small firmware for the command-line unit tests: a console that records
// what is written, scripted keys, pool with accounting and an n-th failure,
// and a handle database of fake RAID_CONFIG_PROTOCOL instances with open and
// close counts. One instance is current at a time (the functions it hands
// out have no context of their own).
#pragma once

#include <cstdlib>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include "platform/efi.h"
#include "protocol/raid_protocol.h"
#include "tool/tool_entry.h"

struct CMDLINE_FAKE_FIRMWARE;
inline CMDLINE_FAKE_FIRMWARE* gCmdlineFake = nullptr;

struct CMDLINE_FAKE_FIRMWARE {
  EFI_SYSTEM_TABLE SystemTable{};
  EFI_BOOT_SERVICES BootServices{};
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL ConOut{};
  SIMPLE_TEXT_OUTPUT_MODE Mode{};
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL ConIn{};
  int ImageHandleTag = 0;

  std::string Output;
  UINTN Columns = 80;
  UINTN Rows = 25;
  std::deque<EFI_INPUT_KEY> Keys;
  unsigned KeyWaitsPastEnd = 0;

  std::set<void*> Pool;
  unsigned Allocations = 0;
  unsigned FailAllocation = 0;  // 1-based; 0 none
  unsigned BadFrees = 0;

  // One handle per entry; a null entry is a handle whose open fails.
  std::vector<RAID_CONFIG_PROTOCOL*> Instances;
  std::vector<int> HandleTags;
  EFI_STATUS SearchStatus = EFI_SUCCESS;  // forced result of the handle search
  unsigned Opens = 0;
  unsigned Closes = 0;
  std::vector<int> OpenCount;  // per handle

  CMDLINE_FAKE_FIRMWARE() {
    gCmdlineFake = this;
    SystemTable.Hdr.Signature = EFI_SYSTEM_TABLE_SIGNATURE;
    SystemTable.ConOut = &ConOut;
    SystemTable.ConIn = &ConIn;
    SystemTable.BootServices = &BootServices;
    ConOut.OutputString = OutputStringFake;
    ConOut.SetAttribute = SetAttributeFake;
    ConOut.QueryMode = QueryModeFake;
    ConOut.Mode = &Mode;
    ConIn.ReadKeyStroke = ReadKeyStrokeFake;
    BootServices.Hdr.Signature = EFI_BOOT_SERVICES_SIGNATURE;
    BootServices.AllocatePool = AllocatePoolFake;
    BootServices.FreePool = FreePoolFake;
    BootServices.WaitForEvent = WaitForEventFake;
    BootServices.LocateHandleBuffer = LocateHandleBufferFake;
    BootServices.OpenProtocol = OpenProtocolFake;
    BootServices.CloseProtocol = CloseProtocolFake;
    EfiRecordTables(&ImageHandleTag, &SystemTable);
  }
  ~CMDLINE_FAKE_FIRMWARE() {
    for (void* Buffer : Pool) {
      std::free(Buffer);
    }
    EfiRecordTables(nullptr, nullptr);
    gCmdlineFake = nullptr;
  }
  CMDLINE_FAKE_FIRMWARE(const CMDLINE_FAKE_FIRMWARE&) = delete;
  CMDLINE_FAKE_FIRMWARE& operator=(const CMDLINE_FAKE_FIRMWARE&) = delete;

  void AddInstance(RAID_CONFIG_PROTOCOL* Instance) {
    Instances.push_back(Instance);
    HandleTags.push_back(0);
    OpenCount.push_back(0);
  }
  void TypeKeys(const std::string& Text) {
    for (char Character : Text) {
      Keys.push_back(EFI_INPUT_KEY{0, static_cast<CHAR16>(static_cast<unsigned char>(Character))});
    }
  }
  bool AllOpensClosed() const {
    for (int Count : OpenCount) {
      if (Count != 0) {
        return false;
      }
    }
    return true;
  }

  static EFI_STATUS EFIAPI OutputStringFake(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL*, const CHAR16* Text) {
    for (; *Text != 0; Text++) {
      gCmdlineFake->Output.push_back(static_cast<char>(*Text & 0xFF));
    }
    return EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI SetAttributeFake(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL*, UINTN) { return EFI_SUCCESS; }
  static EFI_STATUS EFIAPI QueryModeFake(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL*, UINTN, UINTN* Columns, UINTN* Rows) {
    *Columns = gCmdlineFake->Columns;
    *Rows = gCmdlineFake->Rows;
    return EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI WaitForEventFake(UINTN, EFI_EVENT*, UINTN* Index) {
    *Index = 0;
    if (gCmdlineFake->Keys.empty()) {
      // A test that runs out of keys fails instead of hanging.
      gCmdlineFake->KeyWaitsPastEnd++;
      return EFI_DEVICE_ERROR;
    }
    return EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI ReadKeyStrokeFake(EFI_SIMPLE_TEXT_INPUT_PROTOCOL*, EFI_INPUT_KEY* Key) {
    if (gCmdlineFake->Keys.empty()) {
      return EFI_NOT_READY;
    }
    *Key = gCmdlineFake->Keys.front();
    gCmdlineFake->Keys.pop_front();
    return EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI AllocatePoolFake(EFI_MEMORY_TYPE, UINTN Size, VOID** Buffer) {
    gCmdlineFake->Allocations++;
    if (gCmdlineFake->Allocations == gCmdlineFake->FailAllocation) {
      *Buffer = nullptr;
      return EFI_OUT_OF_RESOURCES;
    }
    *Buffer = std::malloc(Size > 0 ? Size : 1);
    gCmdlineFake->Pool.insert(*Buffer);
    return EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI FreePoolFake(VOID* Buffer) {
    if (gCmdlineFake->Pool.erase(Buffer) == 0) {
      gCmdlineFake->BadFrees++;
      return EFI_INVALID_PARAMETER;
    }
    std::free(Buffer);
    return EFI_SUCCESS;
  }
  // The handle buffer is pool memory, but not one of the tool's allocations.
  static EFI_STATUS EFIAPI LocateHandleBufferFake(EFI_LOCATE_SEARCH_TYPE Type, const EFI_GUID* Protocol, VOID*,
                                                  UINTN* Count, EFI_HANDLE** Buffer) {
    CMDLINE_FAKE_FIRMWARE* Fake = gCmdlineFake;
    *Count = 0;
    *Buffer = nullptr;
    if (Type != ByProtocol || !EfiGuidEqual(Protocol, &gRaidConfigProtocolGuid)) {
      return EFI_INVALID_PARAMETER;
    }
    if (EFI_ERROR(Fake->SearchStatus)) {
      return Fake->SearchStatus;
    }
    if (Fake->Instances.empty()) {
      return EFI_NOT_FOUND;
    }
    EFI_HANDLE* Handles = static_cast<EFI_HANDLE*>(std::malloc(Fake->Instances.size() * sizeof(EFI_HANDLE)));
    for (size_t Index = 0; Index < Fake->Instances.size(); Index++) {
      Handles[Index] = &Fake->HandleTags[Index];
    }
    Fake->Pool.insert(Handles);
    *Count = Fake->Instances.size();
    *Buffer = Handles;
    return EFI_SUCCESS;
  }
  static int HandleIndex(EFI_HANDLE Handle) {
    for (size_t Index = 0; Index < gCmdlineFake->HandleTags.size(); Index++) {
      if (Handle == &gCmdlineFake->HandleTags[Index]) {
        return static_cast<int>(Index);
      }
    }
    return -1;
  }
  static EFI_STATUS EFIAPI OpenProtocolFake(EFI_HANDLE Handle, const EFI_GUID* Protocol, VOID** Interface,
                                            EFI_HANDLE Agent, EFI_HANDLE Controller, UINT32 Attributes) {
    int Index = HandleIndex(Handle);
    if (Index < 0 || !EfiGuidEqual(Protocol, &gRaidConfigProtocolGuid) || Agent != gImageHandle ||
        Controller != nullptr || Attributes != EFI_OPEN_PROTOCOL_BY_HANDLE_PROTOCOL ||
        gCmdlineFake->Instances[Index] == nullptr) {
      return EFI_UNSUPPORTED;
    }
    *Interface = gCmdlineFake->Instances[Index];
    gCmdlineFake->Opens++;
    gCmdlineFake->OpenCount[Index]++;
    return EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI CloseProtocolFake(EFI_HANDLE Handle, const EFI_GUID* Protocol, EFI_HANDLE Agent,
                                             EFI_HANDLE Controller) {
    int Index = HandleIndex(Handle);
    if (Index < 0 || !EfiGuidEqual(Protocol, &gRaidConfigProtocolGuid) || Agent != gImageHandle ||
        Controller != nullptr || gCmdlineFake->OpenCount[Index] == 0) {
      return EFI_NOT_FOUND;
    }
    gCmdlineFake->Closes++;
    gCmdlineFake->OpenCount[Index]--;
    return EFI_SUCCESS;
  }
};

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
