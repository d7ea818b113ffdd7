// A small firmware for the frame's tests: a console that records every
// SetAttribute and OutputString, a keyboard that types a script, and boot
// services with pool accounting, protocol open counts and injectable faults.
// Each fake carries the real table as its first member, so the code under
// test sees exactly the layout of platform/efi.h.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "platform/efi.h"

// A console. Log holds the calls in order: "@17" for SetAttribute(0x17),
// "[text]" for OutputString (characters above 0xFF as '?').
struct FAKE_CONOUT {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL Protocol;
  SIMPLE_TEXT_OUTPUT_MODE Mode;
  UINTN Columns;
  UINTN Rows;
  EFI_STATUS QueryStatus;
  UINTN QueriedMode;
  unsigned Queries;
  std::string Log;
  std::string Text;  // what OutputString showed, without the attributes
};
static_assert(offsetof(FAKE_CONOUT, Protocol) == 0);
static_assert(offsetof(FAKE_CONOUT, Protocol.SetAttribute) == offsetof(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL, SetAttribute));

// One step of the keyboard script: a key, or a failing wait or read.
struct FAKE_KEY {
  UINT16 ScanCode;
  CHAR16 UnicodeChar;
  EFI_STATUS WaitStatus;
  EFI_STATUS ReadStatus;
};

struct FAKE_CONIN {
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL Protocol;
  std::vector<FAKE_KEY> Script;
  size_t Next;
  unsigned Waits;
  unsigned Reads;
  unsigned BadWaits;  // WaitForEvent not on exactly the key event
  // Set when the code asked for more keys than the script holds; it is then
  // given 'n' so that a question ends instead of waiting for ever.
  bool Overrun;
};
static_assert(offsetof(FAKE_CONIN, Protocol) == 0);
static_assert(offsetof(FAKE_CONIN, Protocol.WaitForKey) == 16);

// A protocol the fake installs on the image handle.
struct FAKE_INSTALLED {
  const EFI_GUID* Guid;
  VOID* Interface;
  int OpenCount;
};

struct FAKE_FIRMWARE {
  EFI_SYSTEM_TABLE System;
  EFI_BOOT_SERVICES Boot;
  EFI_RUNTIME_SERVICES Runtime;
  FAKE_CONOUT ConOut;
  FAKE_CONOUT LocatedConOut;  // what LocateProtocol finds
  FAKE_CONIN ConIn;
  EFI_HANDLE ImageHandle;

  // Pool: live allocations by address, with their sizes.
  std::map<VOID*, UINTN> Live;
  std::vector<UINTN> AllocationSizes;  // every successful allocation, in order
  std::vector<VOID*> Freed;            // every accepted FreePool, in order
  unsigned Allocations;                // attempts, failed ones included
  unsigned FailAllocation;             // 1-based attempt that fails; 0 none
  unsigned ForeignFrees;               // FreePool of memory not live

  // Protocols on the image handle; Opened lists every OpenProtocol attempt.
  std::vector<FAKE_INSTALLED> Installed;
  std::vector<const EFI_GUID*> Opened;
  EFI_STATUS MissingStatus;  // what OpenProtocol returns for a missing one
  unsigned BadOpens;         // wrong handle, agent, controller or attribute
  unsigned BadCloses;        // CloseProtocol of what is not open
  unsigned Locates;
  bool LocateFinds;
};

// The one fake of a test; its EFIAPI functions reach it through this.
extern FAKE_FIRMWARE* gFake;

// Builds a fresh firmware with an 80 x 25 console, an empty keyboard and
// no shell protocol, records its tables and resets the console state.
void FakeFirmwareStart(FAKE_FIRMWARE* Fake);
// Frees whatever the code under test left allocated.
void FakeFirmwareStop(FAKE_FIRMWARE* Fake);

void FakeInstall(FAKE_FIRMWARE* Fake, const EFI_GUID* Guid, VOID* Interface);
int FakeOpenCount(const FAKE_FIRMWARE* Fake, const EFI_GUID* Guid);
void FakeTypeKeys(FAKE_FIRMWARE* Fake, const std::vector<FAKE_KEY>& Keys);

// A printable key and a key with a scan code.
FAKE_KEY FakeChar(CHAR16 Character);
FAKE_KEY FakeScan(UINT16 ScanCode);

// A test that starts from a fresh fake firmware and leaves none behind.
class FakeFirmwareTest : public ::testing::Test {
 protected:
  void SetUp() override { FakeFirmwareStart(&Fake); }
  void TearDown() override { FakeFirmwareStop(&Fake); }
  FAKE_FIRMWARE Fake;
};
