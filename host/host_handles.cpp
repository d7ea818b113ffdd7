// The handle database of the host firmware: handles with their protocol
// interfaces and the searches over them (the opens are host_opens.cpp's).
#include <cstring>

#include "host_internal.h"

namespace {

// Enough for the platform's handles and the 256 driver instances a test may
// add, one more than the tool's count can address.
constexpr unsigned kMaxHandles = 288;

// The GUID is a copy, so the caller's need not outlive the install, while Interface is kept just
// as given and is neither copied nor freed here. A refused entry carries a null Interface.
struct PROTOCOL_ENTRY {
  EFI_GUID Guid;
  VOID* Interface;
  bool Refused;  // on the handle, but never handed out
};

// Protocols stays in the order of installation. Adding to it may move its entries, so pointers
// into it must not be kept across an install.
struct HOST_HANDLE {
  bool InUse;
  std::string Name;
  std::vector<PROTOCOL_ENTRY> Protocols;
};

// Fixed storage: a handle is the address of its entry, valid for the whole
// process, so a handle kept from an earlier run is merely unknown, never
// dangling.
HOST_HANDLE gHandles[kMaxHandles];
// Slots below this count have been handed out since the last reset, and searches look no further.
// It drops only in HostHandlesReset.
unsigned gHandleCount = 0;

struct GUID_NAME {
  const EFI_GUID* Guid;
  const char* Name;
};

// Serves only HostGuidName: a protocol left out here installs and is found as usual, but is named
// "an unknown protocol".
const GUID_NAME kGuidNames[] = {
    {&gEfiShellInterfaceGuid, "EFI_SHELL_INTERFACE"},
    {&gEfiShellParametersProtocolGuid, "EFI_SHELL_PARAMETERS_PROTOCOL"},
    {&gEfiSimpleTextOutProtocolGuid, "EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL"},
    {&gEfiSimpleTextInProtocolGuid, "EFI_SIMPLE_TEXT_INPUT_PROTOCOL"},
    {&gEfiPciRootBridgeIoProtocolGuid, "EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL"},
    {&gEfiLoadedImageProtocolGuid, "EFI_LOADED_IMAGE_PROTOCOL"},
    {&gRaidConfigProtocolGuid, "RAID_CONFIG_PROTOCOL"},
    {&gEfiShellProtocolGuid, "EFI_SHELL_PROTOCOL"},
    {&gEfiSimpleFileSystemProtocolGuid, "EFI_SIMPLE_FILE_SYSTEM_PROTOCOL"},
    {&gEfiDevicePathProtocolGuid, "EFI_DEVICE_PATH_PROTOCOL"},
};

// Compares addresses and never reads through Handle, so a null or foreign pointer from the image
// yields null instead of a stray read.
HOST_HANDLE* FindHandle(EFI_HANDLE Handle) {
  for (unsigned I = 0; I < gHandleCount; I++) {
    if (Handle == &gHandles[I] && gHandles[I].InUse) {
      return &gHandles[I];
    }
  }
  return nullptr;
}

// Handle must not be null. Refused entries are found too; handing out an interface therefore needs
// the Refused check in HostHandleInterface. The installers look here first, which keeps each GUID
// to one entry per handle.
PROTOCOL_ENTRY* FindProtocol(HOST_HANDLE* Handle, const EFI_GUID* Protocol) {
  for (PROTOCOL_ENTRY& Entry : Handle->Protocols) {
    if (EfiGuidEqual(&Entry.Guid, Protocol)) {
      return &Entry;
    }
  }
  return nullptr;
}

// The handles a search finds, in the order they were created (the order of
// installation, as firmware keeps it).
std::vector<EFI_HANDLE> Search(EFI_LOCATE_SEARCH_TYPE SearchType, const EFI_GUID* Protocol) {
  std::vector<EFI_HANDLE> Found;
  for (unsigned I = 0; I < gHandleCount; I++) {
    HOST_HANDLE* Handle = &gHandles[I];
    // The test for AllHandles comes first, so Protocol may be null in that search. A handle that
    // refuses the protocol still counts as a match: the caller learns of the refusal when it asks
    // for the interface.
    if (Handle->InUse && (SearchType == AllHandles || FindProtocol(Handle, Protocol) != nullptr)) {
      Found.push_back(Handle);
    }
  }
  return Found;
}

// A search type this firmware serves, with the protocol it needs.
bool IsValidSearch(EFI_LOCATE_SEARCH_TYPE SearchType, const EFI_GUID* Protocol) {
  return SearchType == AllHandles || (SearchType == ByProtocol && Protocol != nullptr);
}

}  // namespace

void HostHandlesReset() {
  // Walks the whole array, not just the slots in use. Clearing Protocols drops the entries but
  // leaves the interfaces they point at alone.
  for (HOST_HANDLE& Handle : gHandles) {
    Handle.InUse = false;
    Handle.Name.clear();
    Handle.Protocols.clear();
  }
  gHandleCount = 0;
}

EFI_HANDLE HostCreateHandle(const std::string& Name) {
  // With 288 slots, a count of 287 still gives out gHandles[287]; the next call finds the count at
  // 288 and gets null.
  if (gHandleCount == kMaxHandles) {
    return nullptr;
  }
  HOST_HANDLE* Handle = &gHandles[gHandleCount++];
  Handle->InUse = true;
  Handle->Name = Name;
  return Handle;
}

void HostInstall(EFI_HANDLE Handle, const EFI_GUID* Protocol, VOID* Interface) {
  HOST_HANDLE* Entry = FindHandle(Handle);
  // An unknown handle or a second install of the same protocol is ignored without notice and the
  // first interface stays, whereas HostInstallProtocolInterface reports both cases as
  // EFI_INVALID_PARAMETER.
  if (Entry != nullptr && FindProtocol(Entry, Protocol) == nullptr) {
    Entry->Protocols.push_back(PROTOCOL_ENTRY{*Protocol, Interface, false});
  }
}

void HostInstallRefused(EFI_HANDLE Handle, const EFI_GUID* Protocol) {
  HOST_HANDLE* Entry = FindHandle(Handle);
  if (Entry != nullptr && FindProtocol(Entry, Protocol) == nullptr) {
    Entry->Protocols.push_back(PROTOCOL_ENTRY{*Protocol, nullptr, true});
  }
}

bool HostIsHandle(EFI_HANDLE Handle) {
  return FindHandle(Handle) != nullptr;
}

EFI_STATUS HostHandleInterface(EFI_HANDLE Handle, const EFI_GUID* Protocol, VOID** Interface) {
  *Interface = nullptr;
  HOST_HANDLE* Entry = FindHandle(Handle);
  if (Entry == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  PROTOCOL_ENTRY* Found = FindProtocol(Entry, Protocol);
  if (Found == nullptr) {
    return EFI_UNSUPPORTED;
  }
  // Checked after the lookup, so that a refused protocol is told apart from a missing one.
  // *Interface is still null on this path.
  if (Found->Refused) {
    return EFI_ACCESS_DENIED;
  }
  *Interface = Found->Interface;
  return EFI_SUCCESS;
}

const char* HostGuidName(const EFI_GUID* Guid) {
  for (const GUID_NAME& Known : kGuidNames) {
    if (EfiGuidEqual(Known.Guid, Guid)) {
      return Known.Name;
    }
  }
  return "an unknown protocol";
}

// The text returned for a known handle belongs to its entry and is gone after a reset; copy it to
// keep it longer.
const char* HostHandleName(EFI_HANDLE Handle) {
  HOST_HANDLE* Entry = FindHandle(Handle);
  if (Entry != nullptr) {
    return Entry->Name.c_str();
  }
  return Handle == nullptr ? "no handle" : "an unknown handle";
}

EFI_STATUS EFIAPI HostInstallProtocolInterface(EFI_HANDLE* Handle, const EFI_GUID* Protocol,
                                               EFI_INTERFACE_TYPE InterfaceType, VOID* Interface) {
  if (Handle == nullptr || Protocol == nullptr || InterfaceType != EFI_NATIVE_INTERFACE) {
    return EFI_INVALID_PARAMETER;
  }
  // A null *Handle asks for a new handle, which is written back only once it exists. A handle
  // passed in must be known and must not hold the protocol yet.
  if (*Handle == nullptr) {
    EFI_HANDLE Created = HostCreateHandle("a handle of the image");
    if (Created == nullptr) {
      return EFI_OUT_OF_RESOURCES;
    }
    *Handle = Created;
  }
  HOST_HANDLE* Entry = FindHandle(*Handle);
  if (Entry == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (FindProtocol(Entry, Protocol) != nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  Entry->Protocols.push_back(PROTOCOL_ENTRY{*Protocol, Interface, false});
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI HostHandleProtocol(EFI_HANDLE Handle, const EFI_GUID* Protocol, VOID** Interface) {
  // Must come first, because HostHandleInterface clears *Interface before it checks anything.
  if (Protocol == nullptr || Interface == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  return HostHandleInterface(Handle, Protocol, Interface);
}

EFI_STATUS EFIAPI HostLocateHandle(EFI_LOCATE_SEARCH_TYPE SearchType, const EFI_GUID* Protocol, VOID* SearchKey,
                                   UINTN* BufferSize, EFI_HANDLE* Buffer) {
  if (BufferSize == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (SearchType == ByRegisterNotify) {
    return EFI_UNSUPPORTED;  // no protocol notifications here
  }
  if (!IsValidSearch(SearchType, Protocol)) {
    return EFI_INVALID_PARAMETER;
  }
  std::vector<EFI_HANDLE> Found = Search(SearchType, Protocol);
  if (Found.empty()) {
    return EFI_NOT_FOUND;
  }
  UINTN Needed = Found.size() * sizeof(EFI_HANDLE);
  // Sizes are in bytes: three handles of 8 bytes need 24, so a caller offering 16 gets 24 back and
  // can retry. The size is tested before Buffer, which lets a sizing call pass size 0 with a null
  // Buffer.
  if (*BufferSize < Needed) {
    *BufferSize = Needed;
    return EFI_BUFFER_TOO_SMALL;
  }
  if (Buffer == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *BufferSize = Needed;
  std::memcpy(Buffer, Found.data(), Needed);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI HostLocateHandleBuffer(EFI_LOCATE_SEARCH_TYPE SearchType, const EFI_GUID* Protocol,
                                         VOID* SearchKey, UINTN* NoHandles, EFI_HANDLE** Buffer) {
  if (NoHandles == nullptr || Buffer == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *NoHandles = 0;
  *Buffer = nullptr;
  // Asked after the pointer checks, so a call with null outputs is not counted as a service call,
  // but before the search type is judged, so an unsupported search is. The outputs are already 0
  // and null if it fails.
  if (HostServiceFails(SIM_FAULT_LOCATE_HANDLE_BUFFER)) {
    return EFI_DEVICE_ERROR;
  }
  if (SearchType == ByRegisterNotify) {
    return EFI_UNSUPPORTED;
  }
  if (!IsValidSearch(SearchType, Protocol)) {
    return EFI_INVALID_PARAMETER;
  }
  std::vector<EFI_HANDLE> Found = Search(SearchType, Protocol);
  if (Found.empty()) {
    return EFI_NOT_FOUND;
  }
  // The buffer is pool memory that the caller frees: it counts like every
  // other allocation, and can be the one made to fail.
  VOID* Memory = nullptr;
  if (EFI_ERROR(HostAllocatePool(EfiBootServicesData, Found.size() * sizeof(EFI_HANDLE), &Memory))) {
    return EFI_OUT_OF_RESOURCES;
  }
  std::memcpy(Memory, Found.data(), Found.size() * sizeof(EFI_HANDLE));
  *NoHandles = Found.size();
  *Buffer = static_cast<EFI_HANDLE*>(Memory);
  return EFI_SUCCESS;
}

// The list is pool memory the caller frees: it counts like every other
// allocation, and can be the one made to fail. Its entries point at the
// handle's own GUIDs, valid until the next install.
EFI_STATUS EFIAPI HostProtocolsPerHandle(EFI_HANDLE Handle, EFI_GUID*** ProtocolBuffer, UINTN* ProtocolBufferCount) {
  HOST_HANDLE* Entry = FindHandle(Handle);
  if (Entry == nullptr || ProtocolBuffer == nullptr || ProtocolBufferCount == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  VOID* Memory = nullptr;
  UINTN Count = Entry->Protocols.size();
  // A handle without protocols still gets a block, sized for one pointer, so the request is never
  // for zero bytes; the count reported stays 0.
  if (EFI_ERROR(HostAllocatePool(EfiBootServicesData, (Count > 0 ? Count : 1) * sizeof(EFI_GUID*), &Memory))) {
    return EFI_OUT_OF_RESOURCES;
  }
  EFI_GUID** List = static_cast<EFI_GUID**>(Memory);
  for (UINTN I = 0; I < Count; I++) {
    List[I] = &Entry->Protocols[I].Guid;
  }
  *ProtocolBuffer = List;
  *ProtocolBufferCount = Count;
  return EFI_SUCCESS;
}

namespace {

// The length is stored low byte first and includes the node's header: bytes 0x2C, 0x01 give 300.
UINTN NodeLength(const EFI_DEVICE_PATH_PROTOCOL* Node) {
  return Node->Length[0] | (static_cast<UINTN>(Node->Length[1]) << 8);
}

// How many bytes of Path the whole of Prefix (without its end node) matches
// node for node; 0 when it does not lead Path.
UINTN MatchedBytes(const EFI_DEVICE_PATH_PROTOCOL* Prefix, const EFI_DEVICE_PATH_PROTOCOL* Path) {
  const UINT8* P = reinterpret_cast<const UINT8*>(Prefix);
  const UINT8* Q = reinterpret_cast<const UINT8*>(Path);
  UINTN Matched = 0;
  // One offset serves both paths, since everything before it matched byte for byte. Nodes of 12
  // and 6 bytes that both match give 18; a prefix that is only an end node gives 0.
  while (reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(P + Matched)->Type != DEVICE_PATH_TYPE_END) {
    const EFI_DEVICE_PATH_PROTOCOL* Node = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(P + Matched);
    UINTN Length = NodeLength(Node);
    // A length below the header size is rejected because a zero length would never advance the
    // loop. The comparison covers the header, so nodes differing in type or length do not match.
    if (Length < sizeof(EFI_DEVICE_PATH_PROTOCOL) || std::memcmp(P + Matched, Q + Matched, Length) != 0) {
      return 0;
    }
    Matched += Length;
  }
  return Matched;
}

}  // namespace

EFI_STATUS EFIAPI HostLocateDevicePath(const EFI_GUID* Protocol, EFI_DEVICE_PATH_PROTOCOL** DevicePath,
                                       EFI_HANDLE* Device) {
  if (Protocol == nullptr || DevicePath == nullptr || *DevicePath == nullptr || Device == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // Starting at 0 with a strict comparison means a handle without a device path, or with one that
  // does not lead the path, never wins, and the earliest handle wins a tie. If two handles match
  // 12 and 18 bytes, the second is returned and *DevicePath moves on 18 bytes within the caller's
  // own path.
  UINTN Best = 0;
  EFI_HANDLE Found = nullptr;
  for (EFI_HANDLE Handle : Search(ByProtocol, Protocol)) {
    PROTOCOL_ENTRY* Path = FindProtocol(FindHandle(Handle), &gEfiDevicePathProtocolGuid);
    UINTN Matched =
        Path != nullptr ? MatchedBytes(static_cast<const EFI_DEVICE_PATH_PROTOCOL*>(Path->Interface), *DevicePath) : 0;
    if (Matched > Best) {
      Best = Matched;
      Found = Handle;
    }
  }
  // Both *Device and *DevicePath are left as they were when nothing matches.
  if (Found == nullptr) {
    return EFI_NOT_FOUND;
  }
  *Device = Found;
  *DevicePath = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(reinterpret_cast<UINT8*>(*DevicePath) + Best);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI HostLocateProtocol(const EFI_GUID* Protocol, VOID* Registration, VOID** Interface) {
  if (Protocol == nullptr || Interface == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *Interface = nullptr;
  // The injected failure gives the same status as a protocol that no handle has.
  if (HostServiceFails(SIM_FAULT_LOCATE_PROTOCOL)) {
    return EFI_NOT_FOUND;
  }
  std::vector<EFI_HANDLE> Found = Search(ByProtocol, Protocol);
  if (Found.empty()) {
    return EFI_NOT_FOUND;
  }
  // Only the earliest handle is asked: if it refuses the protocol, the answer is EFI_ACCESS_DENIED
  // even when a later one would hand it out.
  return HostHandleInterface(Found.front(), Protocol, Interface);
}
