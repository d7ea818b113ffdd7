// What the host firmware offers an image, as the scenario's firmware side
// asks: the shell protocols and their arguments, the console and its size,
// the PCI root bridge, pool failures, the driver instances (a test's own
// too), Exit, the attribute markers and the log of the console's calls.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "host/host_image_runs.h"

namespace {

// The images here report what they find as console text, which the tests then compare whole. Each
// byte of Text becomes one UTF-16 unit, so Text must be ASCII.
void Print(EFI_SYSTEM_TABLE* St, const std::string& Text) {
  std::u16string Wide(Text.begin(), Text.end());
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* Out = St->ConOut;
  // A scenario with "console = none" leaves ConOut null while the text output protocol can still
  // be located, so an image can report even then. Calling through ConOut directly would
  // dereference null in that case.
  if (Out == nullptr) {
    VOID* Found = nullptr;
    St->BootServices->LocateProtocol(&gEfiSimpleTextOutProtocolGuid, nullptr, &Found);
    Out = static_cast<EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL*>(Found);
  }
  Out->OutputString(Out, Wide.c_str());
}

// Upper-case digits without prefix or leading zeros, so success prints as "0" and an EFI error
// shows its high bit: EFI_UNSUPPORTED gives "8000000000000003". The buffer has room for the 16
// digits of a 64-bit value and the end.
std::string Hex(UINT64 Value) {
  char Text[24];
  std::snprintf(Text, sizeof(Text), "%llX", static_cast<unsigned long long>(Value));
  return Text;
}

// Units of 0x80 and above turn into '?', so this suits ASCII arguments only; WideArgImage prints
// the units in hex instead.
std::string Narrow(const CHAR16* Text) {
  std::string Out;
  for (; *Text != 0; Text++) {
    Out += *Text < 0x80 ? static_cast<char>(*Text) : '?';
  }
  return Out;
}

// Runs Entry under the default scenario with ScenarioLines added after it. The added lines can
// change what the default sets up: "[instance 0]" with "present = no" removes the SATA instance
// that an empty ScenarioLines leaves in place.
HOST_RUN_RESULT RunWith(HOST_IMAGE_ENTRY Entry, const std::string& ScenarioLines,
                        std::vector<std::string> Args = {}) {
  HOST_RUN_REQUEST Request;
  Request.Entry = Entry;
  Request.ScenarioText = std::string(gSimDefaultScenario) + "\n" + ScenarioLines;
  Request.Args = std::move(Args);
  return HostRunTool(Request);
}

// Prints which shell protocol opens and the arguments it carries.
EFI_STATUS EFIAPI ShellImage(EFI_HANDLE Image, EFI_SYSTEM_TABLE* St) {
  EFI_BOOT_SERVICES* Bs = St->BootServices;
  VOID* Found = nullptr;
  // Failing here is an ordinary outcome and prints nothing; the expected text of the "parameters"
  // and "none" cases therefore has no "interface" line.
  if (Bs->OpenProtocol(Image, &gEfiShellInterfaceGuid, &Found, Image, nullptr,
                       EFI_OPEN_PROTOCOL_BY_HANDLE_PROTOCOL) == EFI_SUCCESS) {
    auto* Shell = static_cast<EFI_SHELL_INTERFACE*>(Found);
    std::string Line = "interface";
    for (UINTN I = 0; I < Shell->Argc; I++) {
      Line += " " + Narrow(Shell->Argv[I]);
    }
    Print(St, Line + "\r\n");
    Bs->CloseProtocol(Image, &gEfiShellInterfaceGuid, Image, nullptr);
  }
  // Found is deliberately not reset before this second open. When only the interface protocol is
  // offered, it still holds that pointer, so the "null" printed below shows that the failed open
  // cleared it.
  EFI_STATUS Status = Bs->OpenProtocol(Image, &gEfiShellParametersProtocolGuid, &Found, Image, nullptr,
                                       EFI_OPEN_PROTOCOL_BY_HANDLE_PROTOCOL);
  if (Status == EFI_SUCCESS) {
    auto* Params = static_cast<EFI_SHELL_PARAMETERS_PROTOCOL*>(Found);
    std::string Line = "parameters";
    for (UINTN I = 0; I < Params->Argc; I++) {
      Line += " " + Narrow(Params->Argv[I]);
    }
    Print(St, Line + "\r\n");
    Bs->CloseProtocol(Image, &gEfiShellParametersProtocolGuid, Image, nullptr);
  } else {
    Print(St, "parameters " + Hex(Status) + (Found == nullptr ? " null" : " set") + "\r\n");
  }
  return EFI_SUCCESS;
}

TEST(HostPlatform, ShellProtocolsAsTheScenarioOffers) {
  struct SHELL_CASE {
    const char* Shell;
    const char* Output;
  };
  // Argument 0 is the image's own name, followed by the two that the test passes. The status
  // 8000000000000003 is EFI_UNSUPPORTED, what OpenProtocol answers for a protocol the handle does
  // not carry.
  const SHELL_CASE Cases[] = {
      {"parameters", "parameters TolvekSata.efi /I x\r\n"},
      {"interface", "interface TolvekSata.efi /I x\r\nparameters 8000000000000003 null\r\n"},
      {"both", "interface TolvekSata.efi /I x\r\nparameters TolvekSata.efi /I x\r\n"},
      {"none", "parameters 8000000000000003 null\r\n"},
  };
  for (const SHELL_CASE& Case : Cases) {
    HOST_RUN_RESULT Result = RunWith(ShellImage, std::string("[firmware]\nshell = ") + Case.Shell + "\n", {"/I", "x"});
    EXPECT_EQ(Result.Error, "") << Case.Shell;
    EXPECT_EQ(Result.Output, Case.Output) << Case.Shell;
  }
}

EFI_STATUS EFIAPI WideArgImage(EFI_HANDLE Image, EFI_SYSTEM_TABLE* St) {
  VOID* Found = nullptr;
  St->BootServices->OpenProtocol(Image, &gEfiShellParametersProtocolGuid, &Found, Image, nullptr,
                                 EFI_OPEN_PROTOCOL_BY_HANDLE_PROTOCOL);
  auto* Params = static_cast<EFI_SHELL_PARAMETERS_PROTOCOL*>(Found);
  // Reads two units of argument 1, so the image must be run with an argument of at least one
  // character; for a single character the second unit is the terminating zero.
  Print(St, std::to_string(Params->Argc) + " " + Hex(Params->Argv[1][0]) + " " + Hex(Params->Argv[1][1]) + "\r\n");
  St->BootServices->CloseProtocol(Image, &gEfiShellParametersProtocolGuid, Image, nullptr);
  return EFI_SUCCESS;
}

// U+0141 does not fit in a byte, so it would be lost if the argument passed through a narrow
// string on its way. Expected are a count of 2 (image name and argument), then the units 0x141 and
// 0x41.
TEST(HostPlatform, WideArgumentsArriveAsGiven) {
  HOST_RUN_REQUEST Request;
  Request.Entry = WideArgImage;
  Request.WideArgs = {u"\u0141A"};
  HOST_RUN_RESULT Result = HostRunTool(Request);
  EXPECT_EQ(Result.Output, "2 141 41\r\n");
}

EFI_STATUS EFIAPI ConsoleImage(EFI_HANDLE Image, EFI_SYSTEM_TABLE* St) {
  std::string Line = St->ConOut == nullptr ? "no ConOut" : "ConOut";
  VOID* Found = nullptr;
  // The size is asked of the located protocol, not of ConOut, so that the query also works where
  // ConOut is null.
  St->BootServices->LocateProtocol(&gEfiSimpleTextOutProtocolGuid, nullptr, &Found);
  auto* Out = static_cast<EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL*>(Found);
  // 99 is in none of the expected sizes, so a QueryMode that succeeds without writing them would
  // show up as 99x99.
  UINTN Columns = 99;
  UINTN Rows = 99;
  EFI_STATUS Status = Out->QueryMode(Out, static_cast<UINTN>(Out->Mode->Mode), &Columns, &Rows);
  Line += " " + Hex(Status) + " " + std::to_string(Columns) + "x" + std::to_string(Rows);
  // Reuses Columns and Rows, which is fine only because the current mode's size has already gone
  // into Line.
  Line += " mode1 " + Hex(Out->QueryMode(Out, 1, &Columns, &Rows));
  Print(St, Line + "\r\n");
  return EFI_SUCCESS;
}

TEST(HostPlatform, ConsoleOfTheScenariosSize) {
  struct CONSOLE_CASE {
    const char* Console;
    const char* Output;
  };
  // A size of 0x0 is reported with success, not turned into an error or a default. With "none"
  // only ConOut goes away: the located output still answers 80x25.
  const CONSOLE_CASE Cases[] = {
      {"80x25", "ConOut 0 80x25 mode1 8000000000000003\r\n"},
      {"0x0", "ConOut 0 0x0 mode1 8000000000000003\r\n"},
      {"132x50", "ConOut 0 132x50 mode1 8000000000000003\r\n"},
      {"none", "no ConOut 0 80x25 mode1 8000000000000003\r\n"},
  };
  for (const CONSOLE_CASE& Case : Cases) {
    HOST_RUN_RESULT Result = RunWith(ConsoleImage, std::string("[firmware]\nconsole = ") + Case.Console + "\n");
    EXPECT_EQ(Result.Error, "") << Case.Console;
    EXPECT_EQ(Result.Output, Case.Output) << Case.Console;
  }
}

// In a current mode other than 0, the scenario's size is that mode's, and
// mode 0 is still 80 x 25; the modes between are not there.
EFI_STATUS EFIAPI ModesImage(EFI_HANDLE Image, EFI_SYSTEM_TABLE* St) {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* Out = St->ConOut;
  std::string Line = "mode " + std::to_string(Out->Mode->Mode) + " of " + std::to_string(Out->Mode->MaxMode);
  // Goes up to mode 3 to ask for one past the end as well: with the current mode 2, MaxMode is 3
  // and the valid numbers stop at 2.
  for (UINTN Mode = 0; Mode < 4; Mode++) {
    UINTN Columns = 99;
    UINTN Rows = 99;
    EFI_STATUS Status = Out->QueryMode(Out, Mode, &Columns, &Rows);
    Line += Status == EFI_SUCCESS ? " " + std::to_string(Columns) + "x" + std::to_string(Rows) : " -";
  }
  // Selecting the mode already in force succeeds, while a change to another is refused. In mode 2
  // this gives 8000000000000003 for mode 0, although QueryMode knows its size, and 0 for mode 2.
  Line += " set " + Hex(Out->SetMode(Out, 0)) + " " + Hex(Out->SetMode(Out, static_cast<UINTN>(Out->Mode->Mode)));
  Print(St, Line + "\r\n");
  return EFI_SUCCESS;
}

TEST(HostPlatform, ConsoleInAModeOtherThanZero) {
  HOST_RUN_REQUEST Request;
  Request.Entry = ModesImage;
  Request.ScenarioText = std::string(gSimDefaultScenario) + "\n[firmware]\nconsole = 132x50\n";
  EXPECT_EQ(HostRunTool(Request).Output, "mode 0 of 1 132x50 - - - set 0 0\r\n");
  Request.ConsoleMode = 2;
  EXPECT_EQ(HostRunTool(Request).Output, "mode 2 of 3 80x25 - 132x50 - set 8000000000000003 0\r\n");
}

// Prints what the system table's console handle holds, as the shell's own
// way of telling a redirected output apart shows it: the protocols on the
// handle, whether ConOut is the text output there, and whether standard
// error stayed on the screen.
EFI_STATUS EFIAPI ConsoleHandleImage(EFI_HANDLE Image, EFI_SYSTEM_TABLE* St) {
  EFI_BOOT_SERVICES* Bs = St->BootServices;
  EFI_GUID** Protocols = nullptr;
  UINTN Count = 0;
  // Count starts at 0 and stays so when the call fails, so the loop below then lists nothing.
  std::string Line = Hex(Bs->ProtocolsPerHandle(St->ConsoleOutHandle, &Protocols, &Count));
  for (UINTN I = 0; I < Count; I++) {
    // The first field of each GUID is enough to tell the protocols on this handle apart.
    Line += " " + Hex(Protocols[I]->Data1);
  }
  Bs->FreePool(Protocols);
  VOID* Found = nullptr;
  Bs->HandleProtocol(St->ConsoleOutHandle, &gEfiSimpleTextOutProtocolGuid, &Found);
  Line += Found == St->ConOut ? " ConOut" : " another";
  Line += St->StandardErrorHandle == St->ConsoleOutHandle ? " stderr-same" : " stderr-apart";
  VOID* Screen = nullptr;
  // Looks for a text output on the input handle. On a screen it is the same object as ConOut; with
  // the output sent to a file the two differ, which gives the test a second sign of redirection
  // besides standard error.
  Bs->HandleProtocol(St->ConsoleInHandle, &gEfiSimpleTextOutProtocolGuid, &Screen);
  Line += Screen == St->ConOut ? " screen" : " shell's own";
  Print(St, Line + "\r\n");
  return EFI_SUCCESS;
}

TEST(HostPlatform, ConsoleHandleOfAScreenAndOfAFile) {
  HOST_RUN_RESULT Screen = RunWith(ConsoleHandleImage, "");
  EXPECT_EQ(Screen.Error, "");
  EXPECT_EQ(Screen.Output, "0 387477C2 387477C1 ConOut stderr-same screen\r\n");
  HOST_RUN_RESULT File = RunWith(ConsoleHandleImage, "[firmware]\nconsole_output = file\n");
  EXPECT_EQ(File.Error, "");
  EXPECT_EQ(File.Output, "0 387477C2 ConOut stderr-apart shell's own\r\n");
  // The list is pool memory: asked for while the pool fails, there is none.
  HOST_RUN_RESULT NoPool = RunWith(ConsoleHandleImage, "[firmware]\nfail_allocation = 1\n");
  // 8000000000000009 is EFI_OUT_OF_RESOURCES. No GUIDs follow it, but the rest of the line is as
  // on a screen, because the protocol lookups after the failed call still succeed.
  EXPECT_EQ(NoPool.Output, "8000000000000009 ConOut stderr-same screen\r\n");
}

EFI_STATUS EFIAPI PciImage(EFI_HANDLE Image, EFI_SYSTEM_TABLE* St) {
  VOID* Found = nullptr;
  EFI_STATUS Status = St->BootServices->LocateProtocol(&gEfiPciRootBridgeIoProtocolGuid, nullptr, &Found);
  if (Status != EFI_SUCCESS) {
    Print(St, "no bridge " + Hex(Status) + (Found == nullptr ? " null" : " set") + "\r\n");
    return EFI_SUCCESS;
  }
  auto* Bridge = static_cast<EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL*>(Found);
  UINT16 DeviceId = 0;
  // Offset 2 of a PCI function's configuration space is its device ID. The 32-bit read at offset 0
  // below covers vendor and device ID together, which checks that both widths see the same
  // register.
  Status = Bridge->Pci.Read(Bridge, EfiPciWidthUint16, EFI_PCI_ADDRESS(0, 0x1F, 0, 2), 1, &DeviceId);
  UINT32 Ids = 0;
  Bridge->Pci.Read(Bridge, EfiPciWidthUint32, EFI_PCI_ADDRESS(0, 0x1F, 0, 0), 1, &Ids);
  UINT16 Other = 0;
  Bridge->Pci.Read(Bridge, EfiPciWidthUint16, EFI_PCI_ADDRESS(0, 0x1E, 0, 2), 1, &Other);
  Print(St, Hex(Status) + " " + Hex(DeviceId) + " " + Hex(Ids) + " " + Hex(Other) + "\r\n");
  return EFI_SUCCESS;
}

TEST(HostPlatform, PciRootBridgeAnswersTheDeviceId) {
  // With 0x2822 the 16-bit read gives 2822 and the 32-bit read 28220000: the device ID is the
  // upper half and the vendor ID below it reads as zero. FFFF is what a read of an absent PCI
  // device returns, here device 0x1E.
  EXPECT_EQ(RunWith(PciImage, "[firmware]\npci_device_id = 0x2822\n").Output, "0 2822 28220000 FFFF\r\n");
  EXPECT_EQ(RunWith(PciImage, "[firmware]\npci_device_id = none\n").Output, "no bridge 800000000000000E null\r\n");
}

// Allocates four blocks and prints which ones failed.
EFI_STATUS EFIAPI FourBlocksImage(EFI_HANDLE Image, EFI_SYSTEM_TABLE* St) {
  std::string Line;
  for (int I = 0; I < 4; I++) {
    // A value that is neither null nor a real block, so that "fail-null" proves that the failing
    // call wrote null and "fail-set" would show a pointer left alone.
    VOID* Block = reinterpret_cast<VOID*>(1);
    EFI_STATUS Status = St->BootServices->AllocatePool(EfiBootServicesData, 8, &Block);
    Line += Status == EFI_SUCCESS ? "ok " : (Block == nullptr ? "fail-null " : "fail-set ");
    if (Status == EFI_SUCCESS) {
      St->BootServices->FreePool(Block);
    }
  }
  Print(St, Line + "\r\n");
  return EFI_SUCCESS;
}

TEST(HostPlatform, TheNthAllocationFails) {
  // Just the chosen call fails; the third and fourth succeed again. Each block is freed before the
  // next request, so the setting counts calls, not blocks in use.
  EXPECT_EQ(RunWith(FourBlocksImage, "[firmware]\nfail_allocation = 2\n").Output, "ok fail-null ok ok \r\n");
  HOST_RUN_REQUEST Request;
  Request.Entry = FourBlocksImage;
  Request.ScenarioText = std::string(gSimDefaultScenario) + "\n[firmware]\nfail_allocation = 2\n";
  Request.FailAllocation = 4;  // the request's own count wins
  HOST_RUN_RESULT Result = HostRunTool(Request);
  EXPECT_EQ(Result.Output, "ok ok ok fail-null \r\n");
  // The refused request counts too: three blocks were handed out, yet the total is 4.
  EXPECT_EQ(Result.Allocations, 4u);
  EXPECT_EQ(Result.Error, "");
}

EFI_STATUS EFIAPI InstancesImage(EFI_HANDLE Image, EFI_SYSTEM_TABLE* St) {
  EFI_BOOT_SERVICES* Bs = St->BootServices;
  // The loop below runs on Count even when the lookup fails, while Handles is null, so it relies
  // on the firmware setting Count to 0. Starting from 99 makes that visible in the output.
  UINTN Count = 99;
  EFI_HANDLE* Handles = nullptr;
  EFI_STATUS Status = Bs->LocateHandleBuffer(ByProtocol, &gRaidConfigProtocolGuid, nullptr, &Count, &Handles);
  std::string Line = Hex(Status) + " " + std::to_string(Count);
  for (UINTN I = 0; I < Count; I++) {
    VOID* Found = nullptr;
    EFI_STATUS Open = Bs->OpenProtocol(Handles[I], &gRaidConfigProtocolGuid, &Found, Image, nullptr,
                                       EFI_OPEN_PROTOCOL_BY_HANDLE_PROTOCOL);
    if (Open != EFI_SUCCESS) {
      Line += " refused-" + Hex(Open) + (Found == nullptr ? "-null" : "-set");
      continue;
    }
    Line += std::string(" ") + static_cast<RAID_CONFIG_PROTOCOL*>(Found)->Name;
    Bs->CloseProtocol(Handles[I], &gRaidConfigProtocolGuid, Image, nullptr);
    // A second close finds nothing open.
    if (Bs->CloseProtocol(Handles[I], &gRaidConfigProtocolGuid, Image, nullptr) != EFI_NOT_FOUND) {
      Line += " closed-twice";
    }
  }
  Line += Handles == nullptr ? " null" : "";
  if (Handles != nullptr) {
    // The handle buffer is pool memory that belongs to the caller of LocateHandleBuffer.
    Bs->FreePool(Handles);
  }
  Print(St, Line + "\r\n");
  return EFI_SUCCESS;
}

TEST(HostPlatform, DriverInstancesOnHandlesOfTheirOwn) {
  EXPECT_EQ(RunWith(InstancesImage, "").Output, "0 1 SATA\r\n");
  EXPECT_EQ(RunWith(InstancesImage, "[instance 1]\nname = SATA2\n").Output, "0 2 SATA SATA2\r\n");
  HOST_RUN_RESULT None = RunWith(InstancesImage, "[instance 0]\npresent = no\n");
  EXPECT_EQ(None.Output, "800000000000000E 0 null\r\n");
  // A lookup that matches nothing must not take pool memory, not even for an empty list.
  EXPECT_EQ(None.Allocations, 0u);
}

// A test's own instances come after the simulated ones, or instead of them;
// a null one is a handle whose open is refused.
TEST(HostPlatform, DriverInstancesOfATestsOwn) {
  RAID_CONFIG_PROTOCOL Own{};
  Own.Name = "OWN";
  HOST_RUN_REQUEST Request;
  Request.Entry = InstancesImage;
  Request.DriverInstances = {&Own, nullptr};
  // The null instance still counts as a handle, hence 3. Its open answers EFI_ACCESS_DENIED
  // (800000000000000F) and clears the pointer, and the image goes on without closing it.
  EXPECT_EQ(HostRunTool(Request).Output, "0 3 SATA OWN refused-800000000000000F-null\r\n");
  Request.ScenarioText = std::string(gSimDefaultScenario) + "\n[instance 0]\npresent = no\n";
  Request.DriverInstances = {&Own};
  HOST_RUN_RESULT Alone = HostRunTool(Request);
  EXPECT_EQ(Alone.Output, "0 1 OWN\r\n");
  EXPECT_EQ(Alone.Error, "");
}

// The most instances a test may add: one more than an 8-bit count holds.
TEST(HostPlatform, TwoHundredFiftySixInstancesOfATestsOwn) {
  RAID_CONFIG_PROTOCOL Own{};
  // With an empty name each instance adds just its separating space to the line, so the expected
  // text is "0 256" and 256 spaces.
  Own.Name = "";
  HOST_RUN_REQUEST Request;
  Request.Entry = InstancesImage;
  Request.ScenarioText = std::string(gSimDefaultScenario) + "\n[instance 0]\npresent = no\n";
  // The same protocol pointer sits on all 256 handles. The image opens and closes it on each, so
  // the open state has to be kept per handle, not per protocol.
  Request.DriverInstances.assign(256, &Own);
  HOST_RUN_RESULT Result = HostRunTool(Request);
  EXPECT_EQ(Result.Output, "0 256" + std::string(256, ' ') + "\r\n");
  EXPECT_EQ(Result.Error, "");
}

EFI_STATUS EFIAPI ExitImage(EFI_HANDLE Image, EFI_SYSTEM_TABLE* St) {
  Print(St, "before\r\n");
  // Exit does not return to the image: the line after it must not be printed, and the status that
  // counts is the one given here, not the EFI_SUCCESS below.
  St->BootServices->Exit(Image, EFI_INVALID_PARAMETER, 0, nullptr);
  Print(St, "after\r\n");
  return EFI_SUCCESS;
}

TEST(HostPlatform, ExitEndsTheImageWithItsStatus) {
  HOST_RUN_RESULT Result = RunWith(ExitImage, "");
  EXPECT_EQ(Result.Status, EFI_INVALID_PARAMETER);
  // EFI_INVALID_PARAMETER is 8000000000000002, so the exit code here is the error's number without
  // its high bit.
  EXPECT_EQ(Result.ExitCode, 2);
  EXPECT_EQ(Result.Output, "before\r\n");
}

EFI_STATUS EFIAPI TablesImage(EFI_HANDLE Image, EFI_SYSTEM_TABLE* St) {
  EFI_BOOT_SERVICES* Bs = St->BootServices;
  // The CRC32 field lies inside the bytes it covers and counts as zero there, so it is cleared for
  // the calculation and then put back, leaving the table as it was. HeaderSize takes in the whole
  // table, not just the header.
  auto CrcHolds = [Bs](EFI_TABLE_HEADER* Header) {
    UINT32 Stored = Header->CRC32;
    Header->CRC32 = 0;
    UINT32 Computed = 0;
    Bs->CalculateCrc32(Header, Header->HeaderSize, &Computed);
    Header->CRC32 = Stored;
    return Computed == Stored;
  };
  bool Good = St->Hdr.Signature == EFI_SYSTEM_TABLE_SIGNATURE && Bs->Hdr.Signature == EFI_BOOT_SERVICES_SIGNATURE &&
              CrcHolds(&St->Hdr) && CrcHolds(&Bs->Hdr) && St->ConIn != nullptr && St->RuntimeServices != nullptr;
  EFI_EVENT Event = nullptr;
  // Both calls have to answer EFI_UNSUPPORTED for the word to be printed; AllocatePages is not
  // tried if CreateEvent answers anything else.
  bool Unsupported = Bs->CreateEvent(0, 0, nullptr, nullptr, &Event) == EFI_UNSUPPORTED &&
                     Bs->AllocatePages(0, EfiBootServicesData, 1, nullptr) == EFI_UNSUPPORTED;
  Print(St, std::string(Good ? "tables good" : "tables bad") + (Unsupported ? " unsupported" : "") + "\r\n");
  return EFI_SUCCESS;
}

TEST(HostPlatform, TablesCarryTheirSignaturesAndChecksums) {
  EXPECT_EQ(RunWith(TablesImage, "").Output, "tables good unsupported\r\n");
}

EFI_STATUS EFIAPI ColoursImage(EFI_HANDLE Image, EFI_SYSTEM_TABLE* St) {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* Out = St->ConOut;
  Print(St, "a");
  Out->SetAttribute(Out, 0x0C);
  Print(St, "b");
  Out->SetAttribute(Out, 0x07);
  Out->SetAttribute(Out, 0x1E);
  Print(St, "");  // nothing written in 0x1E: no marker
  Out->SetAttribute(Out, 0x07);
  Print(St, "c");
  // Firmware refuses an attribute above 0x7F and keeps the one in force.
  EFI_STATUS Refused = Out->SetAttribute(Out, 0xF4);
  // The attribute is read back from Mode after the refusal: 7 shows that 0xF4 was not stored.
  Print(St, Hex(Refused) + " " + Hex(static_cast<UINT64>(Out->Mode->Attribute)));
  return EFI_SUCCESS;
}

TEST(HostPlatform, AttributeMarkersShowWhereTheColourChanges) {
  HOST_RUN_REQUEST Request;
  Request.Entry = ColoursImage;
  Request.Attrs = true;
  // A marker comes with the next text written in a changed colour, not with SetAttribute itself.
  // "a" has none, as it is in the starting colour; "b" brings {0C} and "c" {07}. The detour
  // through 0x1E leaves no trace, and the refused 0xF4 adds no marker before the last text.
  EXPECT_EQ(HostRunTool(Request).Output, "a{0C}b{07}c8000000000000003 7");
  Request.Attrs = false;
  EXPECT_EQ(HostRunTool(Request).Output, "abc8000000000000003 7");
}

// Every call in order, empty writes and refused attributes too.
TEST(HostPlatform, ConsoleCallsLogEverySetAttributeAndOutputString) {
  HOST_RUN_REQUEST Request;
  Request.Entry = ColoursImage;
  Request.ConsoleCalls = true;
  Request.Attrs = true;  // the log wins
  // Here each OutputString appears as its text in brackets and each SetAttribute as "@" and the
  // value asked for, so the empty write shows as "[]" and the refused 0xF4 as "@F4".
  EXPECT_EQ(HostRunTool(Request).Output, "[a]@0C[b]@07@1E[]@07[c]@F4[8000000000000003 7]");
}

}  // namespace
