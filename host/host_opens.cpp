// OpenProtocol and CloseProtocol of the host firmware: an open count per
// handle, protocol, agent and controller, so that a run can be checked to
// have closed every protocol it opened, and a log of every call with its
// answer, in order.
#include "host_internal.h"

namespace {

struct OPEN_RECORD {
  EFI_HANDLE Handle;
  EFI_GUID Guid;
  EFI_HANDLE Agent;
  EFI_HANDLE Controller;
  unsigned Count;
  unsigned RefusedCloses;  // closes the firmware was made to refuse
};

std::vector<OPEN_RECORD> gOpens;
std::vector<HOST_PROTOCOL_CALL> gCalls;

OPEN_RECORD* FindOpen(EFI_HANDLE Handle, const EFI_GUID* Protocol, EFI_HANDLE Agent, EFI_HANDLE Controller) {
  for (OPEN_RECORD& Open : gOpens) {
    if (Open.Handle == Handle && EfiGuidEqual(&Open.Guid, Protocol) && Open.Agent == Agent &&
        Open.Controller == Controller) {
      return &Open;
    }
  }
  return nullptr;
}

EFI_STATUS Open(EFI_HANDLE Handle, const EFI_GUID* Protocol, VOID** Interface, EFI_HANDLE AgentHandle,
                EFI_HANDLE ControllerHandle, UINT32 Attributes) {
  if (HostServiceFails(SIM_FAULT_OPEN_PROTOCOL)) {
    return EFI_UNSUPPORTED;  // nothing is opened or handed out
  }
  if (Protocol == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (Interface == nullptr && Attributes != EFI_OPEN_PROTOCOL_TEST_PROTOCOL) {
    return EFI_INVALID_PARAMETER;
  }
  if (!HostIsHandle(Handle)) {
    return EFI_INVALID_PARAMETER;
  }
  if (Attributes != EFI_OPEN_PROTOCOL_BY_HANDLE_PROTOCOL && Attributes != EFI_OPEN_PROTOCOL_GET_PROTOCOL &&
      Attributes != EFI_OPEN_PROTOCOL_TEST_PROTOCOL) {
    // The driver-model opens (by driver, by child, exclusive) need a driver
    // binding that nothing here has.
    return EFI_UNSUPPORTED;
  }
  VOID* Found = nullptr;
  EFI_STATUS Status = HostHandleInterface(Handle, Protocol, &Found);
  if (EFI_ERROR(Status)) {
    if (Interface != nullptr) {
      *Interface = nullptr;
    }
    return Status;
  }
  if (Attributes == EFI_OPEN_PROTOCOL_TEST_PROTOCOL) {
    return EFI_SUCCESS;  // a test hands out nothing and leaves nothing to close
  }
  *Interface = Found;
  if (OPEN_RECORD* Record = FindOpen(Handle, Protocol, AgentHandle, ControllerHandle)) {
    Record->Count++;
  } else {
    gOpens.push_back(OPEN_RECORD{Handle, *Protocol, AgentHandle, ControllerHandle, 1, 0});
  }
  return EFI_SUCCESS;
}

// Every open is balanced by one close: a protocol opened twice by the same
// agent needs two closes before the run counts as clean.
EFI_STATUS Close(EFI_HANDLE Handle, const EFI_GUID* Protocol, EFI_HANDLE AgentHandle, EFI_HANDLE ControllerHandle) {
  if (HostServiceFails(SIM_FAULT_CLOSE_PROTOCOL)) {
    // The image asked; the firmware refused. The open stays, but it is no
    // fault of the image's: the check after the run passes over it.
    if (Protocol != nullptr) {
      if (OPEN_RECORD* Record = FindOpen(Handle, Protocol, AgentHandle, ControllerHandle)) {
        Record->RefusedCloses++;
      }
    }
    return EFI_NOT_FOUND;
  }
  if (Protocol == nullptr || !HostIsHandle(Handle) || !HostIsHandle(AgentHandle)) {
    return EFI_INVALID_PARAMETER;
  }
  if (ControllerHandle != nullptr && !HostIsHandle(ControllerHandle)) {
    return EFI_INVALID_PARAMETER;
  }
  VOID* Interface = nullptr;
  if (HostHandleInterface(Handle, Protocol, &Interface) == EFI_UNSUPPORTED) {
    return EFI_NOT_FOUND;
  }
  OPEN_RECORD* Record = FindOpen(Handle, Protocol, AgentHandle, ControllerHandle);
  if (Record == nullptr) {
    return EFI_NOT_FOUND;
  }
  if (--Record->Count == 0) {
    gOpens.erase(gOpens.begin() + (Record - gOpens.data()));
  }
  return EFI_SUCCESS;
}

HOST_PROTOCOL_CALL Logged(bool IsClose, const EFI_GUID* Protocol, EFI_HANDLE Handle, EFI_HANDLE Agent,
                          EFI_HANDLE Controller, UINT32 Attributes, EFI_STATUS Status) {
  HOST_PROTOCOL_CALL Call;
  Call.Close = IsClose;
  Call.Protocol = Protocol != nullptr ? *Protocol : EFI_GUID{};
  Call.Handle = Handle;
  Call.Agent = Agent;
  Call.Controller = Controller;
  Call.Attributes = Attributes;
  Call.Status = Status;
  return Call;
}

}  // namespace

void HostOpensReset() {
  gOpens.clear();
  gCalls.clear();
}

EFI_STATUS EFIAPI HostOpenProtocol(EFI_HANDLE Handle, const EFI_GUID* Protocol, VOID** Interface,
                                   EFI_HANDLE AgentHandle, EFI_HANDLE ControllerHandle, UINT32 Attributes) {
  EFI_STATUS Status = Open(Handle, Protocol, Interface, AgentHandle, ControllerHandle, Attributes);
  gCalls.push_back(Logged(false, Protocol, Handle, AgentHandle, ControllerHandle, Attributes, Status));
  return Status;
}

EFI_STATUS EFIAPI HostCloseProtocol(EFI_HANDLE Handle, const EFI_GUID* Protocol, EFI_HANDLE AgentHandle,
                                    EFI_HANDLE ControllerHandle) {
  EFI_STATUS Status = Close(Handle, Protocol, AgentHandle, ControllerHandle);
  gCalls.push_back(Logged(true, Protocol, Handle, AgentHandle, ControllerHandle, 0, Status));
  return Status;
}

const std::vector<HOST_PROTOCOL_CALL>& HostProtocolCalls() {
  return gCalls;
}

void HostOpensCheck(HOST_PROBLEMS& Problems) {
  for (const OPEN_RECORD& Open : gOpens) {
    if (Open.Count <= Open.RefusedCloses) {
      continue;  // every open left was asked to close
    }
    Problems.push_back(std::string(HostGuidName(&Open.Guid)) + " opened on " + HostHandleName(Open.Handle) +
                       " by " + HostHandleName(Open.Agent) + " and never closed (" + std::to_string(Open.Count) +
                       (Open.Count == 1 ? " open)" : " opens)"));
  }
}
