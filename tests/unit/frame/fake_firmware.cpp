// The frame tests' firmware: console, keyboard and the boot services the
// frame calls, each honest about what it was asked and able to fail.
#include "fake_firmware.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frame/console.h"

// Stands in for the firmware by filling real UEFI tables with functions that record each call and
// return scripted results. The console and key reading functions find their state from the
// protocol pointer they are given; the boot services get no such pointer and go through this
// global, so one fake can be active at a time. FakeFirmwareStart must run before the code under
// test and sets everything back to defaults; a test then adds keys, protocols or faults, and reads
// the logs and counters before FakeFirmwareStop.
FAKE_FIRMWARE* gFake = nullptr;

// The cast holds because Protocol is at offset 0 of FAKE_CONOUT. It also keeps the logs of ConOut
// and LocatedConOut apart, as each call reaches the console it was made on.
static FAKE_CONOUT* ConsoleOf(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This) {
  return reinterpret_cast<FAKE_CONOUT*>(This);
}

static EFI_STATUS EFIAPI FakeOutputString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, const CHAR16* String) {
  FAKE_CONOUT* Console = ConsoleOf(This);
  std::string Shown;
  for (const CHAR16* Next = String; *Next != u'\0'; Next++) {
    // Characters up to 0xFF stay one byte each, so 0xE9 is logged as "\xE9", while 0x2588 becomes
    // '?'.
    Shown += (*Next > 0xFF) ? '?' : static_cast<char>(*Next);
  }
  Console->Log += "[" + Shown + "]";
  Console->Text += Shown;
  return EFI_SUCCESS;
}

static EFI_STATUS EFIAPI FakeSetAttribute(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, UINTN Attribute) {
  FAKE_CONOUT* Console = ConsoleOf(This);
  char Entry[24];
  // Two digits at least, so 7 is logged as "@07". The longest entry is '@', 16 digits and the NUL,
  // 18 bytes of the 24.
  std::snprintf(Entry, sizeof(Entry), "@%02llX", static_cast<unsigned long long>(Attribute));
  Console->Log += Entry;
  // Kept as a real console would, so a test can see which colour it was left in.
  Console->Mode.Attribute = static_cast<INT32>(Attribute);
  return EFI_SUCCESS;
}

static EFI_STATUS EFIAPI FakeQueryMode(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, UINTN ModeNumber, UINTN* Columns,
                                       UINTN* Rows) {
  FAKE_CONOUT* Console = ConsoleOf(This);
  Console->Queries++;
  Console->QueriedMode = ModeNumber;
  // The call is already counted here, and on failure Columns and Rows stay unwritten, so the
  // caller has just the status to go by.
  if (EFI_ERROR(Console->QueryStatus)) {
    return Console->QueryStatus;
  }
  *Columns = Console->Columns;
  *Rows = Console->Rows;
  return EFI_SUCCESS;
}

static void StartConsole(FAKE_CONOUT* Console) {
  Console->Protocol = {};
  Console->Protocol.OutputString = FakeOutputString;
  Console->Protocol.SetAttribute = FakeSetAttribute;
  Console->Protocol.QueryMode = FakeQueryMode;
  Console->Mode = {};
  Console->Mode.MaxMode = 2;
  // The current mode differs from the 0 that QueriedMode starts with, so asking for the wrong mode
  // shows.
  Console->Mode.Mode = 1;
  Console->Mode.Attribute = 0x07;
  // This points into the same object, so a started console must not be copied or moved: the copy
  // would still refer to the old Mode.
  Console->Protocol.Mode = &Console->Mode;
  Console->Columns = 80;
  Console->Rows = 25;
  Console->QueryStatus = EFI_SUCCESS;
  Console->QueriedMode = 0;
  Console->Queries = 0;
  Console->Log.clear();
  Console->Text.clear();
}

// The key event: any address that is not null and is the console's own.
static UINT8 gFakeKeyEvent;

static EFI_STATUS EFIAPI FakeReadKeyStroke(EFI_SIMPLE_TEXT_INPUT_PROTOCOL* This, EFI_INPUT_KEY* Key) {
  FAKE_CONIN* Input = reinterpret_cast<FAKE_CONIN*>(This);
  Input->Reads++;
  // Past the end of the script the read still succeeds, with 'n', and Overrun tells the test that
  // a key too many was asked for.
  if (Input->Next >= Input->Script.size()) {
    Input->Overrun = true;
    *Key = {0, u'n'};
    return EFI_SUCCESS;
  }
  // The step is used up even when its read fails, so a retry gets the next key.
  const FAKE_KEY Step = Input->Script[Input->Next++];
  if (EFI_ERROR(Step.ReadStatus)) {
    *Key = {0x55, u'y'};  // a failed read's key must not be believed
    return Step.ReadStatus;
  }
  *Key = {Step.ScanCode, Step.UnicodeChar};
  return EFI_SUCCESS;
}

static EFI_STATUS EFIAPI FakeWaitForEvent(UINTN NumberOfEvents, EFI_EVENT* Event, UINTN* Index) {
  FAKE_CONIN* Input = &gFake->ConIn;
  Input->Waits++;
  // A wrong call is counted, not failed: a failure would make a question
  // wait for ever instead of letting the test see the fault.
  if (NumberOfEvents != 1 || Event == nullptr || Event[0] != Input->Protocol.WaitForKey || Index == nullptr) {
    Input->BadWaits++;
  } else {
    *Index = 0;
  }
  // A failing wait uses up its whole step, and that step's key is not delivered. A successful wait
  // leaves Next alone, because the read that follows takes the step.
  if (Input->Next < Input->Script.size() && EFI_ERROR(Input->Script[Input->Next].WaitStatus)) {
    return Input->Script[Input->Next++].WaitStatus;
  }
  return EFI_SUCCESS;
}

static EFI_STATUS EFIAPI FakeAllocatePool(EFI_MEMORY_TYPE PoolType, UINTN Size, VOID** Buffer) {
  gFake->Allocations++;
  // The counter was raised just before, so FailAllocation 1 fails the first attempt and 0 matches
  // none. Any pool type but EfiBootServicesData is refused in the same way.
  if (gFake->Allocations == gFake->FailAllocation || PoolType != EfiBootServicesData) {
    *Buffer = reinterpret_cast<VOID*>(0x1);  // never to be used after a failure
    return EFI_OUT_OF_RESOURCES;
  }
  // A request for 0 bytes still gets a block of its own, because malloc(0) may return null, which
  // could not serve as a distinct key in Live. The size recorded is the one asked for.
  VOID* Memory = std::malloc(Size == 0 ? 1 : Size);
  // Pool memory is not cleared: the code must not count on zeros.
  std::memset(Memory, 0xA5, Size);
  gFake->Live[Memory] = Size;
  gFake->AllocationSizes.push_back(Size);
  *Buffer = Memory;
  return EFI_SUCCESS;
}

static EFI_STATUS EFIAPI FakeFreePool(VOID* Buffer) {
  auto Found = gFake->Live.find(Buffer);
  // A null pointer, a second free or a foreign address ends up here and is counted, not handed to
  // free, which could bring the test program down.
  if (Found == gFake->Live.end()) {
    gFake->ForeignFrees++;
    return EFI_INVALID_PARAMETER;
  }
  gFake->Live.erase(Found);
  // The address is kept for comparison only; the block behind it is gone after the next line.
  gFake->Freed.push_back(Buffer);
  std::free(Buffer);
  return EFI_SUCCESS;
}

// GUIDs are compared by value, so the caller may use its own copy. If one GUID is installed twice,
// the first entry is found and the second stays hidden.
static FAKE_INSTALLED* FindInstalled(const EFI_GUID* Guid) {
  for (FAKE_INSTALLED& Entry : gFake->Installed) {
    if (EfiGuidEqual(Entry.Guid, Guid)) {
      return &Entry;
    }
  }
  return nullptr;
}

static EFI_STATUS EFIAPI FakeOpenProtocol(EFI_HANDLE Handle, const EFI_GUID* Protocol, VOID** Interface,
                                          EFI_HANDLE AgentHandle, EFI_HANDLE ControllerHandle, UINT32 Attributes) {
  // Recorded before any check, so refused and missing protocols appear in Opened too.
  gFake->Opened.push_back(Protocol);
  if (Handle != gFake->ImageHandle || AgentHandle != gFake->ImageHandle || ControllerHandle != nullptr ||
      Attributes != EFI_OPEN_PROTOCOL_BY_HANDLE_PROTOCOL) {
    gFake->BadOpens++;
    return EFI_INVALID_PARAMETER;
  }
  FAKE_INSTALLED* Entry = FindInstalled(Protocol);
  if (Entry == nullptr) {
    // Interface is left untouched here, and the status can be set by a test to try other failures
    // than the default EFI_UNSUPPORTED.
    return gFake->MissingStatus;
  }
  // Each open adds one and each accepted close takes one away, so a count of 0 at the end means
  // they were balanced.
  Entry->OpenCount++;
  *Interface = Entry->Interface;
  return EFI_SUCCESS;
}

static EFI_STATUS EFIAPI FakeCloseProtocol(EFI_HANDLE Handle, const EFI_GUID* Protocol, EFI_HANDLE AgentHandle,
                                           EFI_HANDLE ControllerHandle) {
  FAKE_INSTALLED* Entry = FindInstalled(Protocol);
  // The null test on Entry must stand before OpenCount is read. A close beyond the last open
  // counts as bad and does not push the count below 0.
  if (Handle != gFake->ImageHandle || AgentHandle != gFake->ImageHandle || ControllerHandle != nullptr ||
      Entry == nullptr || Entry->OpenCount == 0) {
    gFake->BadCloses++;
    return EFI_NOT_FOUND;
  }
  Entry->OpenCount--;
  return EFI_SUCCESS;
}

static EFI_STATUS EFIAPI FakeLocateProtocol(const EFI_GUID* Protocol, VOID* Registration, VOID** Interface) {
  gFake->Locates++;
  // Locates has already been raised, so failed searches count as well. The text output protocol is
  // the one thing that can be found.
  if (!gFake->LocateFinds || !EfiGuidEqual(Protocol, &gEfiSimpleTextOutProtocolGuid)) {
    return EFI_NOT_FOUND;
  }
  *Interface = &gFake->LocatedConOut.Protocol;
  return EFI_SUCCESS;
}

void FakeFirmwareStart(FAKE_FIRMWARE* Fake) {
  gFake = Fake;
  StartConsole(&Fake->ConOut);
  StartConsole(&Fake->LocatedConOut);

  Fake->ConIn.Protocol = {};
  Fake->ConIn.Protocol.ReadKeyStroke = FakeReadKeyStroke;
  Fake->ConIn.Protocol.WaitForKey = &gFakeKeyEvent;
  Fake->ConIn.Script.clear();
  Fake->ConIn.Next = 0;
  Fake->ConIn.Waits = 0;
  Fake->ConIn.Reads = 0;
  Fake->ConIn.BadWaits = 0;
  Fake->ConIn.Overrun = false;

  // Services not assigned below stay null pointers, so code that starts using another boot service
  // needs a fake for it here.
  Fake->Boot = {};
  Fake->Boot.Hdr.Signature = EFI_BOOT_SERVICES_SIGNATURE;
  Fake->Boot.AllocatePool = FakeAllocatePool;
  Fake->Boot.FreePool = FakeFreePool;
  Fake->Boot.WaitForEvent = FakeWaitForEvent;
  Fake->Boot.OpenProtocol = FakeOpenProtocol;
  Fake->Boot.CloseProtocol = FakeCloseProtocol;
  Fake->Boot.LocateProtocol = FakeLocateProtocol;
  Fake->Runtime = {};

  Fake->System = {};
  Fake->System.Hdr.Signature = EFI_SYSTEM_TABLE_SIGNATURE;
  Fake->System.ConIn = &Fake->ConIn.Protocol;
  Fake->System.ConOut = &Fake->ConOut.Protocol;
  Fake->System.BootServices = &Fake->Boot;
  Fake->System.RuntimeServices = &Fake->Runtime;
  // The handle's own address serves as a unique value that is not null; the fakes compare it and
  // do not look behind it.
  Fake->ImageHandle = reinterpret_cast<EFI_HANDLE>(&Fake->ImageHandle);

  Fake->Live.clear();
  Fake->AllocationSizes.clear();
  Fake->Freed.clear();
  Fake->Allocations = 0;
  Fake->FailAllocation = 0;
  Fake->ForeignFrees = 0;
  Fake->Installed.clear();
  Fake->Opened.clear();
  Fake->MissingStatus = EFI_UNSUPPORTED;
  Fake->BadOpens = 0;
  Fake->BadCloses = 0;
  Fake->Locates = 0;
  Fake->LocateFinds = true;

  // The tables are recorded once they are filled in. The console reset then drops a cached console
  // pointer and colour left by an earlier test.
  EfiRecordTables(Fake->ImageHandle, &Fake->System);
  ResetConsoleState();
}

void FakeFirmwareStop(FAKE_FIRMWARE* Fake) {
  // Leaks are cleaned up here without a report, so a test that cares must check Live itself. The
  // entries are not erased inside the loop; the map is cleared after it.
  for (auto& Entry : Fake->Live) {
    std::free(Entry.first);
  }
  Fake->Live.clear();
  EfiRecordTables(nullptr, nullptr);
  ResetConsoleState();
  gFake = nullptr;
}

void FakeInstall(FAKE_FIRMWARE* Fake, const EFI_GUID* Guid, VOID* Interface) {
  // Only the pointer to the GUID is stored, so the GUID must outlive the fake's use of it.
  Fake->Installed.push_back({Guid, Interface, 0});
}

// The result 0 means either closed again or not installed at all; the two cannot be told apart
// here.
int FakeOpenCount(const FAKE_FIRMWARE* Fake, const EFI_GUID* Guid) {
  for (const FAKE_INSTALLED& Entry : Fake->Installed) {
    if (EfiGuidEqual(Entry.Guid, Guid)) {
      return Entry.OpenCount;
    }
  }
  return 0;
}

// Replaces the script and starts it from the beginning, but leaves Waits, Reads, BadWaits and
// Overrun as they are, so these add up over several scripts in one test.
void FakeTypeKeys(FAKE_FIRMWARE* Fake, const std::vector<FAKE_KEY>& Keys) {
  Fake->ConIn.Script = Keys;
  Fake->ConIn.Next = 0;
}

// Both statuses are success; for a failing step the test changes WaitStatus or ReadStatus in the
// returned key.
FAKE_KEY FakeChar(CHAR16 Character) {
  return {SCAN_NULL, Character, EFI_SUCCESS, EFI_SUCCESS};
}

FAKE_KEY FakeScan(UINT16 ScanCode) {
  return {ScanCode, u'\0', EFI_SUCCESS, EFI_SUCCESS};
}
