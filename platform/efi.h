// Our own UEFI definitions: base types, status values, the system and
// boot-services tables and the protocols the tool and its test firmware use.
// Written from what the code needs; every table is declared whole and in order
// up to the last member anyone calls.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Every UEFI call uses the Microsoft x64 convention. The firmware target
// (a Windows triple) has it by default; the Linux host build asks for it, so
// the host firmware calls the tool and the simulated driver exactly as real
// firmware does.
#if defined(_WIN32)
#define EFIAPI
#else
// The convention is part of the function's type here, so a service or callback written without
// EFIAPI does not match a table slot. Called through a cast it would look for its first argument
// in RDI while the caller had put it in RCX.
#define EFIAPI __attribute__((ms_abi))
#endif

typedef unsigned char UINT8;
typedef unsigned short UINT16;
typedef unsigned int UINT32;
// The type is long long because long has 32 bits on a Windows target and 64 on Linux. On Linux
// uint64_t is usually unsigned long, a distinct type of the same size, so a pointer to one does
// not convert to a pointer to the other.
typedef unsigned long long UINT64;
typedef signed char INT8;
typedef short INT16;
typedef int INT32;
typedef long long INT64;
// Firmware's natural word, fixed at 64 bits. The assertion on the pointer size below keeps this
// true: on a 32-bit target every table offset in this header would be wrong.
typedef UINT64 UINTN;
typedef INT64 INTN;
typedef char CHAR8;
// With char16_t, u"" literals match on both targets; wchar_t has 4 bytes on Linux and would not
// fit the firmware's 16-bit strings.
typedef char16_t CHAR16;
// One byte, not the C++ bool: it may hold any value from 0 to 255, so test it against zero and do
// not compare it with 1.
typedef UINT8 BOOLEAN;
typedef void VOID;

static_assert(sizeof(void*) == 8, "64-bit targets only");

typedef UINTN EFI_STATUS;
typedef VOID* EFI_HANDLE;
typedef VOID* EFI_EVENT;
typedef UINTN EFI_TPL;
typedef UINT64 EFI_PHYSICAL_ADDRESS;

// The top bit marks an error, so a status must stay 64 bits wide. Cut to 32 bits,
// EFI_INVALID_PARAMETER (0x8000000000000002) becomes plain 2 and no longer counts as an error.
#define EFI_ERROR_BIT 0x8000000000000000ULL
#define EFIERR(n) (EFI_ERROR_BIT | (n))
// Tests only the top bit: zero and the warning codes, which are small positive numbers, both count
// as not failed. Code that must tell a warning from success has to compare with EFI_SUCCESS.
#define EFI_ERROR(status) (((EFI_STATUS)(status) & EFI_ERROR_BIT) != 0)

#define EFI_SUCCESS 0ULL
#define EFI_LOAD_ERROR EFIERR(1)
// The low byte of a status keeps its number without the error bit, which is how the host runner
// comes to exit with 2 for this one and 9 for EFI_OUT_OF_RESOURCES.
#define EFI_INVALID_PARAMETER EFIERR(2)
#define EFI_UNSUPPORTED EFIERR(3)
#define EFI_BAD_BUFFER_SIZE EFIERR(4)
#define EFI_BUFFER_TOO_SMALL EFIERR(5)
#define EFI_NOT_READY EFIERR(6)
#define EFI_DEVICE_ERROR EFIERR(7)
#define EFI_WRITE_PROTECTED EFIERR(8)
#define EFI_OUT_OF_RESOURCES EFIERR(9)
#define EFI_VOLUME_CORRUPTED EFIERR(10)
#define EFI_VOLUME_FULL EFIERR(11)
#define EFI_NO_MEDIA EFIERR(12)
#define EFI_MEDIA_CHANGED EFIERR(13)
#define EFI_NOT_FOUND EFIERR(14)
#define EFI_ACCESS_DENIED EFIERR(15)
#define EFI_NO_RESPONSE EFIERR(16)
#define EFI_NO_MAPPING EFIERR(17)
#define EFI_TIMEOUT EFIERR(18)
#define EFI_NOT_STARTED EFIERR(19)
#define EFI_ALREADY_STARTED EFIERR(20)
#define EFI_ABORTED EFIERR(21)

// The first three fields are integers and lie in memory with the low byte first, so a Data1 of
// 0x47C7B223 is stored as 23 B2 C7 47. Data4 is stored byte by byte as written.
struct EFI_GUID {
  UINT32 Data1;
  UINT16 Data2;
  UINT16 Data3;
  UINT8 Data4[8];
};
// The fields add up to 4 + 2 + 2 + 8 = 16 with no padding; EfiGuidEqual relies on this when it
// compares all the bytes.
static_assert(sizeof(EFI_GUID) == 16);

// Memory types (only the one the tool allocates from, and the driver's).
typedef UINT32 EFI_MEMORY_TYPE;
// The memory types are macros over a UINT32 and not an enum, so the argument's width is fixed by
// the typedef and does not depend on the compiler.
#define EfiLoaderData 2u
#define EfiBootServicesCode 3u
#define EfiBootServicesData 4u

// LocateHandle search types.
typedef UINT32 EFI_LOCATE_SEARCH_TYPE;
#define AllHandles 0u
#define ByRegisterNotify 1u
#define ByProtocol 2u

typedef UINT32 EFI_INTERFACE_TYPE;
#define EFI_NATIVE_INTERFACE 0u

// Each open mode is a bit of its own, passed in the Attributes argument of OpenProtocol.
#define EFI_OPEN_PROTOCOL_BY_HANDLE_PROTOCOL 0x00000001u
#define EFI_OPEN_PROTOCOL_GET_PROTOCOL 0x00000002u
#define EFI_OPEN_PROTOCOL_TEST_PROTOCOL 0x00000004u
#define EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER 0x00000008u
#define EFI_OPEN_PROTOCOL_BY_DRIVER 0x00000010u
#define EFI_OPEN_PROTOCOL_EXCLUSIVE 0x00000020u

// HeaderSize covers the whole table and not just these 24 bytes. The host computes CRC32 over the
// full table while the field itself still holds 0, so any later change to a table makes its stored
// sum stale.
struct EFI_TABLE_HEADER {
  UINT64 Signature;
  UINT32 Revision;
  UINT32 HeaderSize;
  UINT32 CRC32;
  UINT32 Reserved;
};
static_assert(sizeof(EFI_TABLE_HEADER) == 24);

// A device path is a chain of such nodes, each followed directly by its own data. A walker adds
// Length to reach the next node and stops at the end type, so one wrong Length derails the rest of
// the path.
struct EFI_DEVICE_PATH_PROTOCOL {
  UINT8 Type;
  UINT8 SubType;
  // Low byte first, and the 4 header bytes are counted. A file node for "x" has 4 + 2 * 2 = 8
  // bytes with the terminating zero, so it holds {8, 0}. Two bytes in place of a UINT16 keep the
  // alignment at 1, since nodes may start at odd addresses.
  UINT8 Length[2];
};

// ---------------------------------------------------------------------------
// Console

struct EFI_INPUT_KEY {
  // Only one of the two fields tells the key: special keys such as the arrows set ScanCode and
  // leave UnicodeChar 0, while a typed character comes with SCAN_NULL.
  UINT16 ScanCode;
  CHAR16 UnicodeChar;
};
static_assert(sizeof(EFI_INPUT_KEY) == 4);

#define SCAN_NULL 0x00
#define SCAN_UP 0x01
#define SCAN_DOWN 0x02
#define SCAN_ESC 0x17

// Declared ahead because the function types below take a pointer to the structure that in turn
// holds them.
struct EFI_SIMPLE_TEXT_INPUT_PROTOCOL;
typedef EFI_STATUS(EFIAPI* EFI_INPUT_RESET)(EFI_SIMPLE_TEXT_INPUT_PROTOCOL* This, BOOLEAN ExtendedVerification);
typedef EFI_STATUS(EFIAPI* EFI_INPUT_READ_KEY)(EFI_SIMPLE_TEXT_INPUT_PROTOCOL* This, EFI_INPUT_KEY* Key);

struct EFI_SIMPLE_TEXT_INPUT_PROTOCOL {
  EFI_INPUT_RESET Reset;
  EFI_INPUT_READ_KEY ReadKeyStroke;
  // An event to hand to WaitForEvent, not a function; once it is signalled the key is still to be
  // fetched with ReadKeyStroke.
  EFI_EVENT WaitForKey;
};
static_assert(sizeof(EFI_SIMPLE_TEXT_INPUT_PROTOCOL) == 24);
static_assert(offsetof(EFI_SIMPLE_TEXT_INPUT_PROTOCOL, WaitForKey) == 16);

struct SIMPLE_TEXT_OUTPUT_MODE {
  INT32 MaxMode;
  INT32 Mode;
  // The foreground colour is in the low four bits and the background above them: 0x0C is
  // foreground 12 on background 0.
  INT32 Attribute;
  INT32 CursorColumn;
  INT32 CursorRow;
  BOOLEAN CursorVisible;
};
// Five 4-byte fields and one byte make 21, which the compiler pads to 24.
static_assert(sizeof(SIMPLE_TEXT_OUTPUT_MODE) == 24);
static_assert(offsetof(SIMPLE_TEXT_OUTPUT_MODE, Mode) == 4);

struct EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL;
typedef EFI_STATUS(EFIAPI* EFI_TEXT_RESET)(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, BOOLEAN ExtendedVerification);
typedef EFI_STATUS(EFIAPI* EFI_TEXT_STRING)(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, const CHAR16* String);
typedef EFI_STATUS(EFIAPI* EFI_TEXT_TEST_STRING)(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, const CHAR16* String);
typedef EFI_STATUS(EFIAPI* EFI_TEXT_QUERY_MODE)(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, UINTN ModeNumber, UINTN* Columns,
                                                UINTN* Rows);
typedef EFI_STATUS(EFIAPI* EFI_TEXT_SET_MODE)(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, UINTN ModeNumber);
typedef EFI_STATUS(EFIAPI* EFI_TEXT_SET_ATTRIBUTE)(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, UINTN Attribute);
typedef EFI_STATUS(EFIAPI* EFI_TEXT_CLEAR_SCREEN)(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This);
typedef EFI_STATUS(EFIAPI* EFI_TEXT_SET_CURSOR_POSITION)(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, UINTN Column,
                                                         UINTN Row);
typedef EFI_STATUS(EFIAPI* EFI_TEXT_ENABLE_CURSOR)(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, BOOLEAN Visible);

struct EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL {
  EFI_TEXT_RESET Reset;
  EFI_TEXT_STRING OutputString;
  EFI_TEXT_TEST_STRING TestString;
  EFI_TEXT_QUERY_MODE QueryMode;
  EFI_TEXT_SET_MODE SetMode;
  EFI_TEXT_SET_ATTRIBUTE SetAttribute;
  EFI_TEXT_CLEAR_SCREEN ClearScreen;
  EFI_TEXT_SET_CURSOR_POSITION SetCursorPosition;
  EFI_TEXT_ENABLE_CURSOR EnableCursor;
  // The one member that is data. It follows nine function slots, hence the offset 9 * 8 = 72
  // asserted below.
  SIMPLE_TEXT_OUTPUT_MODE* Mode;
};
static_assert(sizeof(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL) == 80);
static_assert(offsetof(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL, QueryMode) == 24);
static_assert(offsetof(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL, SetAttribute) == 40);
static_assert(offsetof(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL, Mode) == 72);

// ---------------------------------------------------------------------------
// Boot services (the whole table, in order)

typedef UINT32 EFI_ALLOCATE_TYPE;
// Left incomplete, since only a pointer to it is passed. Code that needs to read a memory map has
// to define it first.
struct EFI_MEMORY_DESCRIPTOR;
struct EFI_OPEN_PROTOCOL_INFORMATION_ENTRY {
  EFI_HANDLE AgentHandle;
  EFI_HANDLE ControllerHandle;
  UINT32 Attributes;
  UINT32 OpenCount;
};
typedef VOID(EFIAPI* EFI_EVENT_NOTIFY)(EFI_EVENT Event, VOID* Context);
typedef UINT32 EFI_TIMER_DELAY;

// Callers reach a service by its offset, so the order and number of the slots are a binary
// contract with the firmware. A member may not be added, dropped or moved, even when nothing calls
// it.
struct EFI_BOOT_SERVICES {
  EFI_TABLE_HEADER Hdr;
  // Returns the level that was in force before, which the caller hands to RestoreTPL. The host
  // does not track levels and answers 4 every time.
  EFI_TPL(EFIAPI* RaiseTPL)(EFI_TPL NewTpl);
  VOID(EFIAPI* RestoreTPL)(EFI_TPL OldTpl);
  EFI_STATUS(EFIAPI* AllocatePages)(EFI_ALLOCATE_TYPE Type, EFI_MEMORY_TYPE MemoryType, UINTN Pages,
                                    EFI_PHYSICAL_ADDRESS* Memory);
  EFI_STATUS(EFIAPI* FreePages)(EFI_PHYSICAL_ADDRESS Memory, UINTN Pages);
  EFI_STATUS(EFIAPI* GetMemoryMap)(UINTN* MemoryMapSize, EFI_MEMORY_DESCRIPTOR* MemoryMap, UINTN* MapKey,
                                   UINTN* DescriptorSize, UINT32* DescriptorVersion);
  // The memory comes back through Buffer and the return value is only the status. The caller owns
  // the block and gives it back with FreePool.
  EFI_STATUS(EFIAPI* AllocatePool)(EFI_MEMORY_TYPE PoolType, UINTN Size, VOID** Buffer);
  EFI_STATUS(EFIAPI* FreePool)(VOID* Buffer);
  EFI_STATUS(EFIAPI* CreateEvent)(UINT32 Type, EFI_TPL NotifyTpl, EFI_EVENT_NOTIFY NotifyFunction, VOID* NotifyContext,
                                  EFI_EVENT* Event);
  EFI_STATUS(EFIAPI* SetTimer)(EFI_EVENT Event, EFI_TIMER_DELAY Type, UINT64 TriggerTime);
  EFI_STATUS(EFIAPI* WaitForEvent)(UINTN NumberOfEvents, EFI_EVENT* Event, UINTN* Index);
  EFI_STATUS(EFIAPI* SignalEvent)(EFI_EVENT Event);
  EFI_STATUS(EFIAPI* CloseEvent)(EFI_EVENT Event);
  EFI_STATUS(EFIAPI* CheckEvent)(EFI_EVENT Event);
  EFI_STATUS(EFIAPI* InstallProtocolInterface)(EFI_HANDLE* Handle, const EFI_GUID* Protocol,
                                               EFI_INTERFACE_TYPE InterfaceType, VOID* Interface);
  EFI_STATUS(EFIAPI* ReinstallProtocolInterface)(EFI_HANDLE Handle, const EFI_GUID* Protocol, VOID* OldInterface,
                                                 VOID* NewInterface);
  EFI_STATUS(EFIAPI* UninstallProtocolInterface)(EFI_HANDLE Handle, const EFI_GUID* Protocol, VOID* Interface);
  EFI_STATUS(EFIAPI* HandleProtocol)(EFI_HANDLE Handle, const EFI_GUID* Protocol, VOID** Interface);
  // Has to stay although unused: it fills offset 0xA0, and without it every later service would be
  // called one slot, or 8 bytes, off.
  VOID* Reserved;
  EFI_STATUS(EFIAPI* RegisterProtocolNotify)(const EFI_GUID* Protocol, EFI_EVENT Event, VOID** Registration);
  // BufferSize is in bytes, so room for 3 handles is 24. LocateHandleBuffer below reports a count
  // of handles instead.
  EFI_STATUS(EFIAPI* LocateHandle)(EFI_LOCATE_SEARCH_TYPE SearchType, const EFI_GUID* Protocol, VOID* SearchKey,
                                   UINTN* BufferSize, EFI_HANDLE* Buffer);
  EFI_STATUS(EFIAPI* LocateDevicePath)(const EFI_GUID* Protocol, EFI_DEVICE_PATH_PROTOCOL** DevicePath,
                                       EFI_HANDLE* Device);
  EFI_STATUS(EFIAPI* InstallConfigurationTable)(const EFI_GUID* Guid, VOID* Table);
  EFI_STATUS(EFIAPI* LoadImage)(BOOLEAN BootPolicy, EFI_HANDLE ParentImageHandle, EFI_DEVICE_PATH_PROTOCOL* DevicePath,
                                VOID* SourceBuffer, UINTN SourceSize, EFI_HANDLE* ImageHandle);
  EFI_STATUS(EFIAPI* StartImage)(EFI_HANDLE ImageHandle, UINTN* ExitDataSize, CHAR16** ExitData);
  EFI_STATUS(EFIAPI* Exit)(EFI_HANDLE ImageHandle, EFI_STATUS ExitStatus, UINTN ExitDataSize, CHAR16* ExitData);
  EFI_STATUS(EFIAPI* UnloadImage)(EFI_HANDLE ImageHandle);
  EFI_STATUS(EFIAPI* ExitBootServices)(EFI_HANDLE ImageHandle, UINTN MapKey);
  EFI_STATUS(EFIAPI* GetNextMonotonicCount)(UINT64* Count);
  EFI_STATUS(EFIAPI* Stall)(UINTN Microseconds);
  EFI_STATUS(EFIAPI* SetWatchdogTimer)(UINTN Timeout, UINT64 WatchdogCode, UINTN DataSize, CHAR16* WatchdogData);
  EFI_STATUS(EFIAPI* ConnectController)(EFI_HANDLE ControllerHandle, EFI_HANDLE* DriverImageHandle,
                                        EFI_DEVICE_PATH_PROTOCOL* RemainingDevicePath, BOOLEAN Recursive);
  EFI_STATUS(EFIAPI* DisconnectController)(EFI_HANDLE ControllerHandle, EFI_HANDLE DriverImageHandle,
                                           EFI_HANDLE ChildHandle);
  // Six arguments: the first four travel in registers and the last two on the stack, so a wrong
  // calling convention would garble this call.
  EFI_STATUS(EFIAPI* OpenProtocol)(EFI_HANDLE Handle, const EFI_GUID* Protocol, VOID** Interface,
                                   EFI_HANDLE AgentHandle, EFI_HANDLE ControllerHandle, UINT32 Attributes);
  EFI_STATUS(EFIAPI* CloseProtocol)(EFI_HANDLE Handle, const EFI_GUID* Protocol, EFI_HANDLE AgentHandle,
                                    EFI_HANDLE ControllerHandle);
  EFI_STATUS(EFIAPI* OpenProtocolInformation)(EFI_HANDLE Handle, const EFI_GUID* Protocol,
                                              EFI_OPEN_PROTOCOL_INFORMATION_ENTRY** EntryBuffer, UINTN* EntryCount);
  EFI_STATUS(EFIAPI* ProtocolsPerHandle)(EFI_HANDLE Handle, EFI_GUID*** ProtocolBuffer, UINTN* ProtocolBufferCount);
  // The service allocates the array itself, and the caller releases it with FreePool.
  EFI_STATUS(EFIAPI* LocateHandleBuffer)(EFI_LOCATE_SEARCH_TYPE SearchType, const EFI_GUID* Protocol,
                                         VOID* SearchKey, UINTN* NoHandles, EFI_HANDLE** Buffer);
  EFI_STATUS(EFIAPI* LocateProtocol)(const EFI_GUID* Protocol, VOID* Registration, VOID** Interface);
  // The two multiple-interface services are variadic in the UEFI convention;
  // nothing here calls them, so they are declared as plain slots.
  VOID* InstallMultipleProtocolInterfaces;
  // A data pointer is as wide as a function pointer here, so both slots keep their place. The host
  // leaves them null.
  VOID* UninstallMultipleProtocolInterfaces;
  EFI_STATUS(EFIAPI* CalculateCrc32)(VOID* Data, UINTN DataSize, UINT32* Crc32);
  // The host carries this out with memmove, so overlapping ranges are copied correctly.
  VOID(EFIAPI* CopyMem)(VOID* Destination, const VOID* Source, UINTN Length);
  // Size comes before Value, the reverse of memset. Swapped arguments still compile, because both
  // are integers.
  VOID(EFIAPI* SetMem)(VOID* Buffer, UINTN Size, UINT8 Value);
  EFI_STATUS(EFIAPI* CreateEventEx)(UINT32 Type, EFI_TPL NotifyTpl, EFI_EVENT_NOTIFY NotifyFunction,
                                    const VOID* NotifyContext, const EFI_GUID* EventGroup, EFI_EVENT* Event);
};
// The 24-byte header and 44 slots of 8 bytes make 376. This catches an added or lost slot, while
// the offset checks below catch slots moved among the others.
static_assert(sizeof(EFI_BOOT_SERVICES) == 24 + 44 * 8);
// Five slots stand before this one: 24 + 5 * 8 = 64 = 0x40.
static_assert(offsetof(EFI_BOOT_SERVICES, AllocatePool) == 0x40);
static_assert(offsetof(EFI_BOOT_SERVICES, FreePool) == 0x48);
static_assert(offsetof(EFI_BOOT_SERVICES, WaitForEvent) == 0x60);
static_assert(offsetof(EFI_BOOT_SERVICES, InstallProtocolInterface) == 0x80);
static_assert(offsetof(EFI_BOOT_SERVICES, HandleProtocol) == 0x98);
// This slot lies behind Reserved, so the check also fails if that placeholder is removed: 24 + 32
// * 8 = 280 = 0x118.
static_assert(offsetof(EFI_BOOT_SERVICES, OpenProtocol) == 0x118);
static_assert(offsetof(EFI_BOOT_SERVICES, CloseProtocol) == 0x120);
static_assert(offsetof(EFI_BOOT_SERVICES, LocateHandleBuffer) == 0x138);
static_assert(offsetof(EFI_BOOT_SERVICES, LocateProtocol) == 0x140);
static_assert(offsetof(EFI_BOOT_SERVICES, CreateEventEx) == 0x170);

// ---------------------------------------------------------------------------
// Runtime services, as far as the clock

// A time of the clock, also a file's times in its information.
struct EFI_TIME {
  UINT16 Year;  // 1900 - 9999
  UINT8 Month;  // 1 - 12
  UINT8 Day;    // 1 - 31
  UINT8 Hour;   // 0 - 23
  UINT8 Minute;
  UINT8 Second;
  // Spelt-out padding: the fields before it take 7 bytes, and Nanosecond has to start at offset 8.
  UINT8 Pad1;
  UINT32 Nanosecond;
  INT16 TimeZone;  // minutes from UTC, or EFI_UNSPECIFIED_TIMEZONE
  UINT8 Daylight;
  UINT8 Pad2;
};
static_assert(sizeof(EFI_TIME) == 16);
static_assert(offsetof(EFI_TIME, Second) == 6);
static_assert(offsetof(EFI_TIME, TimeZone) == 12);

struct EFI_TIME_CAPABILITIES {
  UINT32 Resolution;
  UINT32 Accuracy;
  BOOLEAN SetsToZero;
};

// Only the clock is called; the table's other services follow it.
struct EFI_RUNTIME_SERVICES {
  EFI_TABLE_HEADER Hdr;
  EFI_STATUS(EFIAPI* GetTime)(EFI_TIME* Time, EFI_TIME_CAPABILITIES* Capabilities);
};
// The structure ends after the first service, so its sizeof is 24 + 8 = 32 and not the length of a
// real firmware's table. Do not use it to copy such a table or to check its sum.
static_assert(offsetof(EFI_RUNTIME_SERVICES, GetTime) == 24);

struct EFI_CONFIGURATION_TABLE {
  EFI_GUID VendorGuid;
  VOID* VendorTable;
};

struct EFI_SYSTEM_TABLE {
  EFI_TABLE_HEADER Hdr;
  CHAR16* FirmwareVendor;
  // Four bytes of padding follow, so ConsoleInHandle starts at 40 and ConIn at 48.
  UINT32 FirmwareRevision;
  EFI_HANDLE ConsoleInHandle;
  // May be null: the host leaves it so in a run without a keyboard, and code has to test it before
  // reading keys.
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL* ConIn;
  EFI_HANDLE ConsoleOutHandle;
  // Null in a host run without a console, and StdErr is then null as well because the host copies
  // this pointer into it. Such a run can still find the output protocol with LocateProtocol.
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* ConOut;
  EFI_HANDLE StandardErrorHandle;
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* StdErr;
  EFI_RUNTIME_SERVICES* RuntimeServices;
  EFI_BOOT_SERVICES* BootServices;
  UINTN NumberOfTableEntries;
  EFI_CONFIGURATION_TABLE* ConfigurationTable;
};
static_assert(sizeof(EFI_SYSTEM_TABLE) == 120);
static_assert(offsetof(EFI_SYSTEM_TABLE, ConIn) == 48);
static_assert(offsetof(EFI_SYSTEM_TABLE, ConOut) == 64);
static_assert(offsetof(EFI_SYSTEM_TABLE, BootServices) == 96);

#define EFI_SYSTEM_TABLE_SIGNATURE 0x5453595320494249ULL
#define EFI_BOOT_SERVICES_SIGNATURE 0x56524553544f4f42ULL

// ---------------------------------------------------------------------------
// Loaded image (the driver image sets its unload function through it)

typedef EFI_STATUS(EFIAPI* EFI_IMAGE_UNLOAD)(EFI_HANDLE ImageHandle);

struct EFI_LOADED_IMAGE_PROTOCOL {
  UINT32 Revision;
  EFI_HANDLE ParentHandle;
  EFI_SYSTEM_TABLE* SystemTable;
  EFI_HANDLE DeviceHandle;
  EFI_DEVICE_PATH_PROTOCOL* FilePath;
  VOID* Reserved;
  // Counted in bytes, not in 16-bit characters. Four bytes of padding follow it, as they do after
  // Revision.
  UINT32 LoadOptionsSize;
  VOID* LoadOptions;
  VOID* ImageBase;
  UINT64 ImageSize;
  EFI_MEMORY_TYPE ImageCodeType;
  EFI_MEMORY_TYPE ImageDataType;
  EFI_IMAGE_UNLOAD Unload;
};
static_assert(sizeof(EFI_LOADED_IMAGE_PROTOCOL) == 96);
static_assert(offsetof(EFI_LOADED_IMAGE_PROTOCOL, DeviceHandle) == 24);
static_assert(offsetof(EFI_LOADED_IMAGE_PROTOCOL, Unload) == 88);

// ---------------------------------------------------------------------------
// Shell protocols

typedef VOID* SHELL_FILE_HANDLE;

struct EFI_SHELL_PARAMETERS_PROTOCOL {
  // Argv stands before Argc, the other way round than in the parameters of main.
  CHAR16** Argv;
  UINTN Argc;
  SHELL_FILE_HANDLE StdIn;
  SHELL_FILE_HANDLE StdOut;
  SHELL_FILE_HANDLE StdErr;
};
static_assert(sizeof(EFI_SHELL_PARAMETERS_PROTOCOL) == 40);
static_assert(offsetof(EFI_SHELL_PARAMETERS_PROTOCOL, Argc) == 8);

struct EFI_SHELL_ARG_INFO {
  UINT32 Attributes;
};

// The legacy shell's interface, still tried first by the tool.
struct EFI_SHELL_INTERFACE {
  EFI_HANDLE ImageHandle;
  EFI_LOADED_IMAGE_PROTOCOL* Info;
  CHAR16** Argv;
  UINTN Argc;
  CHAR16** RedirArgv;
  UINTN RedirArgc;
  VOID* StdIn;
  VOID* StdOut;
  VOID* StdErr;
  EFI_SHELL_ARG_INFO* ArgInfo;
  BOOLEAN EchoOn;
};
// Ten pointer-sized members take 80 bytes; the single byte of EchoOn is padded to 8 more.
static_assert(sizeof(EFI_SHELL_INTERFACE) == 88);
static_assert(offsetof(EFI_SHELL_INTERFACE, Argv) == 16);
static_assert(offsetof(EFI_SHELL_INTERFACE, Argc) == 24);

// ---------------------------------------------------------------------------
// PCI root bridge I/O, as far as configuration reads

typedef UINT32 EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH;
// The width codes are powers of two: an element has 1 << Width bytes, so code 2 means 4 bytes.
#define EfiPciWidthUint8 0u
#define EfiPciWidthUint16 1u
#define EfiPciWidthUint32 2u

// Configuration-space address: bus, device, function and register packed
// as the protocol expects them.
#define EFI_PCI_ADDRESS(bus, dev, func, reg) \
  ((((UINT64)(bus)) << 24) | (((UINT64)(dev)) << 16) | (((UINT64)(func)) << 8) | ((UINT64)(reg)))

struct EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL;
// Count is a number of elements of the given width, not of bytes. For Pci, Address comes from
// EFI_PCI_ADDRESS: bus 0, device 31, function 2, register 0 gives 0x1F0200. That macro masks
// nothing, so a register must stay below 0x100 or it runs into the function's byte.
typedef EFI_STATUS(EFIAPI* EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_IO_MEM)(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* This,
                                                                   EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH Width,
                                                                   UINT64 Address, UINTN Count, VOID* Buffer);

struct EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_ACCESS {
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_IO_MEM Read;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_IO_MEM Write;
};

struct EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL {
  EFI_HANDLE ParentHandle;
  // The two poll services are kept as plain pointers just to hold their places.
  VOID* PollMem;
  VOID* PollIo;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_ACCESS Mem;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_ACCESS Io;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_ACCESS Pci;
};
// Three pointers and two Read/Write pairs come before it: 3 * 8 + 2 * 16 = 56.
static_assert(offsetof(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL, Pci) == 56);

// ---------------------------------------------------------------------------
// Protocol GUIDs

inline constexpr EFI_GUID gEfiShellInterfaceGuid = {
    0x47C7B223, 0xC42A, 0x11D2, {0x8E, 0x57, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x3B}};
// Being inline, each GUID is one object for the whole program, however many sources include this
// header.
inline constexpr EFI_GUID gEfiShellParametersProtocolGuid = {
    0x752F3136, 0x4E16, 0x4FDC, {0xA2, 0x2A, 0xE5, 0xF4, 0x68, 0x12, 0xF4, 0xCA}};
inline constexpr EFI_GUID gEfiSimpleTextOutProtocolGuid = {
    0x387477C2, 0x69C7, 0x11D2, {0x8E, 0x39, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x3B}};
// Differs from the text-output GUID only in the last digit of Data1, C1 against C2, so the two are
// easily mixed up.
inline constexpr EFI_GUID gEfiSimpleTextInProtocolGuid = {
    0x387477C1, 0x69C7, 0x11D2, {0x8E, 0x39, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x3B}};
inline constexpr EFI_GUID gEfiPciRootBridgeIoProtocolGuid = {
    0x2F707EBB, 0x4A1A, 0x11D4, {0x9A, 0x38, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D}};
inline constexpr EFI_GUID gEfiLoadedImageProtocolGuid = {
    0x5B1B31A1, 0x9562, 0x11D2, {0x8E, 0x3F, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x3B}};

// Compares the contents and not the addresses, since a caller may hold its own copy of a GUID.
// Both pointers are read without a check and must not be null.
inline bool EfiGuidEqual(const EFI_GUID* A, const EFI_GUID* B) {
  const UINT8* X = reinterpret_cast<const UINT8*>(A);
  const UINT8* Y = reinterpret_cast<const UINT8*>(B);
  for (UINTN I = 0; I < sizeof(EFI_GUID); I++) {
    if (X[I] != Y[I]) {
      return false;
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// The tables every image records at entry (efi_tables.cpp).

extern EFI_HANDLE gImageHandle;
// This pointer and the two below are set by EfiRecordTables, so nothing may call a service through
// them before it has run, and that includes constructors of global objects.
extern EFI_SYSTEM_TABLE* gST;
extern EFI_BOOT_SERVICES* gBS;
extern EFI_RUNTIME_SERVICES* gRT;

// Records the image handle and the three tables; every image entry calls it
// first (it stands in for the table-library constructors of a firmware SDK).
void EfiRecordTables(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);
