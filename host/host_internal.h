// What the pieces of the host firmware offer one another: pool, handle
// database, opens, console, keyboard, the platform's handles and the run.
// Each piece keeps its state in file-local storage that its reset function
// puts back to that of a freshly started firmware.
#pragma once

#include <string>
#include <vector>

#include "platform/efi_shell.h"
#include "host_firmware.h"

// Broken invariants and harness errors are collected as lines of text.
typedef std::vector<std::string> HOST_PROBLEMS;

// ---------------------------------------------------------------------------
// Service faults (host_faults.cpp): SIM_FAULT_OPEN_PROTOCOL, ...

void HostFaultsReset(const SIM_FIRMWARE& Firmware);
// Counts one call of the service; true when the scenario makes it fail.
bool HostServiceFails(UINT8 Service);
// True when the next call of the service will fail; counts nothing.
bool HostServiceWillFail(UINT8 Service);
// The calls of the service made so far in this run.
UINT32 HostServiceCallCount(UINT8 Service);

// ---------------------------------------------------------------------------
// Pool (host_pool.cpp)

void HostPoolReset(UINT32 FailAllocation);
EFI_STATUS EFIAPI HostAllocatePool(EFI_MEMORY_TYPE PoolType, UINTN Size, VOID** Buffer);
EFI_STATUS EFIAPI HostFreePool(VOID* Buffer);
unsigned HostPoolAllocationCount();
std::vector<HOST_POOL_BLOCK> HostPoolBlocks();
// Appends one line per block never freed, per bad FreePool and per
// allocation of another type than boot-services data.
void HostPoolCheck(HOST_PROBLEMS& Problems);
// Gives back every block, also those the image left behind.
void HostPoolRelease();

// ---------------------------------------------------------------------------
// Handle database (host_handles.cpp)

void HostHandlesReset();
// A new handle; Name appears in messages about it. Null when the database
// is full.
EFI_HANDLE HostCreateHandle(const std::string& Name);
void HostInstall(EFI_HANDLE Handle, const EFI_GUID* Protocol, VOID* Interface);
// Protocol on Handle, but nothing hands its interface out: it refuses every
// open with EFI_ACCESS_DENIED, as when a driver holds it exclusively.
void HostInstallRefused(EFI_HANDLE Handle, const EFI_GUID* Protocol);
bool HostIsHandle(EFI_HANDLE Handle);
// The interface of Protocol on Handle: EFI_INVALID_PARAMETER for no handle,
// EFI_UNSUPPORTED when it lacks the protocol, EFI_ACCESS_DENIED when it
// refuses it.
EFI_STATUS HostHandleInterface(EFI_HANDLE Handle, const EFI_GUID* Protocol, VOID** Interface);
const char* HostGuidName(const EFI_GUID* Guid);
const char* HostHandleName(EFI_HANDLE Handle);

EFI_STATUS EFIAPI HostInstallProtocolInterface(EFI_HANDLE* Handle, const EFI_GUID* Protocol,
                                               EFI_INTERFACE_TYPE InterfaceType, VOID* Interface);
EFI_STATUS EFIAPI HostHandleProtocol(EFI_HANDLE Handle, const EFI_GUID* Protocol, VOID** Interface);
EFI_STATUS EFIAPI HostLocateHandle(EFI_LOCATE_SEARCH_TYPE SearchType, const EFI_GUID* Protocol, VOID* SearchKey,
                                   UINTN* BufferSize, EFI_HANDLE* Buffer);
EFI_STATUS EFIAPI HostLocateHandleBuffer(EFI_LOCATE_SEARCH_TYPE SearchType, const EFI_GUID* Protocol,
                                         VOID* SearchKey, UINTN* NoHandles, EFI_HANDLE** Buffer);
// The handle with Protocol whose device path is the longest leading part
// of *DevicePath, which is moved past that part.
EFI_STATUS EFIAPI HostLocateDevicePath(const EFI_GUID* Protocol, EFI_DEVICE_PATH_PROTOCOL** DevicePath,
                                       EFI_HANDLE* Device);
EFI_STATUS EFIAPI HostLocateProtocol(const EFI_GUID* Protocol, VOID* Registration, VOID** Interface);
EFI_STATUS EFIAPI HostProtocolsPerHandle(EFI_HANDLE Handle, EFI_GUID*** ProtocolBuffer, UINTN* ProtocolBufferCount);

// ---------------------------------------------------------------------------
// Opens of protocols (host_opens.cpp)

void HostOpensReset();
EFI_STATUS EFIAPI HostOpenProtocol(EFI_HANDLE Handle, const EFI_GUID* Protocol, VOID** Interface,
                                   EFI_HANDLE AgentHandle, EFI_HANDLE ControllerHandle, UINT32 Attributes);
EFI_STATUS EFIAPI HostCloseProtocol(EFI_HANDLE Handle, const EFI_GUID* Protocol, EFI_HANDLE AgentHandle,
                                    EFI_HANDLE ControllerHandle);
const std::vector<HOST_PROTOCOL_CALL>& HostProtocolCalls();
// Appends one line per open that was never closed.
void HostOpensCheck(HOST_PROBLEMS& Problems);

// ---------------------------------------------------------------------------
// Console output (host_console.cpp)

// How the output records what the image wrote.
enum HOST_CONSOLE_RECORD { HOST_CONSOLE_TEXT, HOST_CONSOLE_MARKED, HOST_CONSOLE_CALLS };

void HostConsoleReset(UINT16 Columns, UINT16 Rows, UINT8 Mode, HOST_CONSOLE_RECORD Record);
// The screen's text output.
EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* HostConOut();
// The shell's own text output over a file (console_output = file): an
// interface of its own, writing into the same output.
EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* HostRedirectedConOut();
// The output since the last take, taken out.
std::string HostConsoleTake();
// Closes the output (a last attribute marker when asked for) and returns
// what was not taken.
std::string HostConsoleFinish();
UINTN HostConsoleAttribute();

// ---------------------------------------------------------------------------
// Keyboard (host_keyboard.cpp)

// One step of the key script: a key, or a wait or read that fails there.
struct HOST_KEY {
  EFI_INPUT_KEY Key;
  std::string Name;
  EFI_STATUS WaitStatus;  // an error: the wait at this step fails and takes it
  EFI_STATUS ReadStatus;  // an error: the read of this step fails and takes it
};

// Splits a key script; false with Error set for an unknown "{name}".
bool HostParseKeys(const std::string& Script, std::vector<HOST_KEY>& Keys, std::string& Error);
void HostKeyboardReset(const std::vector<HOST_KEY>& Keys);
EFI_SIMPLE_TEXT_INPUT_PROTOCOL* HostConIn();
EFI_STATUS EFIAPI HostWaitForEvent(UINTN NumberOfEvents, EFI_EVENT* Event, UINTN* Index);
const std::vector<HOST_KEY_READ>& HostKeysRead();
unsigned HostKeysLeft();
// True for a key that answers a question with no: 'n', 'N', Esc.
bool HostIsNoKey(const std::string& Name);
// Appends a line when the image waited on something else than the key event.
void HostKeyboardCheck(HOST_PROBLEMS& Problems);

// ---------------------------------------------------------------------------
// Boot services and system table (host_services.cpp)

EFI_SYSTEM_TABLE* HostBuildSystemTable(bool WithConsole, bool WithKeyboard);

// The machine's identity in the system table (host_machine.cpp): firmware
// vendor and revision, the clock, the SMBIOS table, from the loaded scenario
// or, where the request gives them, from its own bytes (HostMachineReset).
void HostMachineReset(const HOST_MACHINE_INPUT& Input);
void HostInstallMachine(EFI_SYSTEM_TABLE* SystemTable);
UINT32 HostCrc32(const VOID* Data, UINTN Size);

// ---------------------------------------------------------------------------
// The platform's handles (host_platform.cpp): the image with its loaded-image
// and shell protocols, the consoles, the PCI root bridge and the driver
// instances, the simulated ones and the request's own.

EFI_HANDLE HostInstallPlatform(const SIM_FIRMWARE& Firmware, const std::vector<std::u16string>& Argv,
                               EFI_SYSTEM_TABLE* SystemTable);
// The request's own driver instances, after the simulated ones.
void HostInstallTestInstances(const std::vector<RAID_CONFIG_PROTOCOL*>& Instances);

// ---------------------------------------------------------------------------
// The volume the image is started from (host_files.cpp): its root is the
// host's root folder, the image lies in the host's current folder.

#define HOST_VOLUME_COUNT 2

// The request's Volume... fields: the image's volume read-only, the free
// bytes, renames refused, GetInfo and Write failing.
void HostFilesReset(const HOST_RUN_REQUEST& Request);
// The volume's handle; *ImagePath receives the image's file path on it.
EFI_HANDLE HostInstallVolume(const char* ImageName, EFI_DEVICE_PATH_PROTOCOL** ImagePath);
// A second volume whose root is the host folder Root.
void HostInstallSecondVolume(const std::string& Root, bool ReadOnly);
// The device path of volume Index (0 the image's), or null.
const EFI_DEVICE_PATH_PROTOCOL* HostVolumeDevicePath(unsigned Index);

// ---------------------------------------------------------------------------
// The shell's protocol (host_shell.cpp): its current folder and the names
// of its file systems, FS0: the image's volume and FS1: the second one.

// CurrentFolder "FS1:\dir"; empty: no current folder.
void HostShellReset(const std::string& CurrentFolder);
EFI_SHELL_PROTOCOL* HostShellProtocol();
// Appends one line per file handle the image left open.
void HostFilesCheck(HOST_PROBLEMS& Problems);
void HostFilesRelease();

// ---------------------------------------------------------------------------
// The invariants of the driver calls (host_invariants.cpp)

// When the dispatcher commits after a command, as the host judges it.
enum HOST_COMMIT : UINT8 {
  HOST_COMMIT_NEVER,
  HOST_COMMIT_AFTER_SUCCESS,
  HOST_COMMIT_ALWAYS,  // whatever the command returned: /SP
};

// One command as the host judges it: its option's name in upper case, its
// commit, and the changing operations it cannot succeed without (0 ends the
// list). The rows follow the dispatcher's order; a unit test holds them equal
// to the tool's own command table, row for row.
struct HOST_COMMAND_ROW {
  const char16_t* Option;
  UINT8 Commit;
  UINT8 Slots[4];
};
extern const HOST_COMMAND_ROW kHostCommandRows[];
extern const size_t kHostCommandRowCount;

// The option an argument names, as the tool's parser cuts it, in upper case;
// a unit test holds this cut equal to the parser's.
std::u16string HostOptionName(const std::u16string& Argument);

// True when the command line names, in any of the tool's spellings, a
// command the dispatcher commits after whatever it returned (/SP).
bool HostHoldsSpareOption(const std::vector<std::u16string>& Argv);
// Appends one line per broken rule of the driver calls of a finished run:
// a changing call after the first no, more than one commit, a commit after a
// failed run (unless /SP), and a commit (unless /SP) or a success after a
// changing call that failed or after a run whose command needs a slot that
// EmptySlots (bit n for slot n) marks as null; the last two only when
// JudgeFailedChanges.
void HostCheckDriverCalls(const HOST_RUN_RESULT& Result, const std::vector<std::u16string>& Argv,
                          UINT64 EmptySlots, bool JudgeFailedChanges, HOST_PROBLEMS& Problems);
// Appends one line per call of an operation that changes the controller or
// prepares a change, in any form: for a run that may only ask.
void HostCheckQueriesOnly(const HOST_RUN_RESULT& Result, HOST_PROBLEMS& Problems);

// ---------------------------------------------------------------------------
// The run (host_run.cpp)

// A harness error during the run (keys used up): it ends a running image at
// once by longjmp, with Status (the caller's frame must hold nothing with a
// destructor); without one (a fixture's code in its place) it is kept for the
// finish and the call returns.
void HostHarnessError(EFI_STATUS Status, const char* Reason);
EFI_STATUS EFIAPI HostExit(EFI_HANDLE ImageHandle, EFI_STATUS ExitStatus, UINTN ExitDataSize, CHAR16* ExitData);
