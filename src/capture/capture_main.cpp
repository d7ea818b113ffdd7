// The capture application's main routine: reads its command line, finds
// every RAID_CONFIG_PROTOCOL instance as the tool does, captures each with
// query operations only, says what the tool would make of the driver, and
// writes the scenario file. Never commits, never changes a disk.
#include "frame/console.h"
#include "frame/platform_id.h"
#include "frame/pool_memory.h"
#include "frame/text.h"
#include "driver/raid_handshake.h"
#include "driver/tool_identity.h"
#include "frame/shell_entry.h"
#include "capture.h"
#include "capture_entry.h"

#define CAPTURE_FAILED 1

// What the command line asks for, and the name the capture takes.
struct CAPTURE_REQUEST {
  const CHAR8* Path;
  UINT8 Overwrite;
  UINT8 Help;
  UINT8 BesideImage;  // no name given: the default lies beside the image
  CHAR8 Default[CAPTURE_DEFAULT_NAME_SIZE];
  CHAR8 InFolder[CAPTURE_PATH_MAX];  // a folder's name and the default name in it
};

static VOID PrintHelp() {
  ConsolePrint("%s RAID Configuration Capture - v%s\n\n\n", kProductName, kToolVersion);
  ConsolePrint("%s [/?] [/O] [file_name]\n\n", kCaptureFileName);
  ConsolePrint("/?         Displays Help Screen.  Other options ignored.\n");
  ConsolePrint("/O         Overwrite file_name if it exists.\n");
  ConsolePrint("file_name  The scenario file to write. Default: SERIAL.scn (the machine's\n");
  ConsolePrint("           serial number) or else %s, beside %s.\n", kCaptureDefaultOutput, kCaptureFileName);
  ConsolePrint("           Names are read as the shell reads them: FS1:\\dir\\file, or from the\n");
  ConsolePrint("           current folder (under an old shell: the folder of %s).\n", kCaptureFileName);
  ConsolePrint("           - writes it to the console between two framing lines, for a\n");
  ConsolePrint("           console log to keep (tools/captures-from-log takes it out).\n");
  ConsolePrint("\n");
  ConsolePrint("Writes the RAID configuration the driver reports (disks, arrays, volumes and\n");
  ConsolePrint("its answers to the questions %s asks) as a scenario file, so the\n", kToolFileName);
  ConsolePrint("planned command lines can be tried on a copy first with tolvek-host. Only\n");
  ConsolePrint("the driver's query operations are called: nothing on the disks changes.\n");
}

// An option starts with '/', '-' or '+'. A '/' followed by another '/' or a
// '\' further on is a path of the host the application runs on instead,
// and "-" alone is the console's name.
static BOOLEAN IsOption(const CHAR8* Argument) {
  if (CaptureIsConsoleName(Argument)) {
    return 0;
  }
  if (Argument[0] == '-' || Argument[0] == '+') {
    return 1;
  }
  if (Argument[0] != '/') {
    return 0;
  }
  return FindFirstOf(Argument + 1, "/\\") == nullptr;
}

static BOOLEAN ReadCommandLine(UINT32 Argc, CHAR8** Argv, CAPTURE_REQUEST* Request) {
  Request->Path = nullptr;
  Request->Overwrite = 0;
  Request->Help = 0;
  for (UINT32 I = 1; I < Argc; I++) {
    const CHAR8* Argument = Argv[I];
    if (IsOption(Argument)) {
      const CHAR8* Name = Argument + 1;
      if (CompareText(Name, "?", TEXT_COMPARE_ALL) == 0) {
        Request->Help = 1;
      } else if (CompareTextNoCase(Name, "O", TEXT_COMPARE_ALL) == 0) {
        Request->Overwrite = 1;
      } else {
        return 0;
      }
    } else if (Request->Path == nullptr && Argument[0] != '\0') {
      Request->Path = Argument;
    } else {
      return 0;
    }
  }
  Request->BesideImage = Request->Path == nullptr;
  return 1;
}

// What the tool's handshake would say of one instance: only one named
// exactly "SATA" is tested, and it must speak the tool's versions.
static VOID JudgeInstance(CAPTURE_RUN* Run, RAID_CONFIG_PROTOCOL* Interface, UINT8 Index) {
  const RAID_VERSION_TABLE* Table;
  UINT8 Verdict = RaidTestInstance(Interface, &Table);
  if (Verdict == RAID_INSTANCE_UNTESTED) {
    return;
  }
  if (Verdict == RAID_INSTANCE_PASSED) {
    Run->Supported = 1;
    return;
  }
  Run->Refusals++;
  ConsolePrint("WARNING: %s would refuse driver instance %d (\"%s\"): protocol version %d size %d", kToolFileName,
               Index, kSupportedControllerName, Interface->ProtocolVersion, Interface->InterfaceSize);
  if (Table == nullptr) {
    ConsolePrint(" product version unknown;\n");
  } else {
    ConsolePrint(" product version %d.%d;\n", Table->Entry[VERSION_ENTRY_MAJOR], Table->Entry[VERSION_ENTRY_MINOR]);
  }
  ConsolePrint("         it speaks protocol version %d size %d product version %d.%d.\n", RAID_PROTOCOL_VERSION,
               RAID_INTERFACE_SIZE, TOOL_PRODUCT_MAJOR, TOOL_PRODUCT_MINOR);
}

static VOID WriteHeader(SIM_OUT* Out, const CAPTURE_MACHINE* Machine) {
  SimPut(Out, kCaptureFirstLine);
  CapturePutMachineComments(Out, Machine);
  SimPut(Out, "# Rehearse on a copy: tolvek-host --scenario FILE ARG...\n");
  // The platform, as the tool reads it before it creates a volume; the
  // rest of this section is the host runner's own business.
  SimPut(Out, "\n[firmware]\n");
  SimPut(Out, "pci_device_id = ");
  SimPutHex(Out, GetPlatformId());
  SimPut(Out, "\n");
  CapturePutSmbiosKeys(Out, Machine);
  CapturePutMachineSection(Out, Machine);
}

static constexpr const CHAR8* kOutOfMemory =
    "ERROR: The configuration could not be captured (out of memory).  Nothing was written.\n";

static VOID PrintOutOfMemory() { ConsolePrint("%s", kOutOfMemory); }

// Says once, before the capture, what the tool would make of each instance
// a scenario can hold.
static VOID JudgeAll(CAPTURE_RUN* Run, RAID_CONFIG_PROTOCOL** Interfaces, UINTN Count) {
  for (UINTN I = 0; I < Count && I < SIM_MAX_INSTANCES; I++) {
    JudgeInstance(Run, Interfaces[I], static_cast<UINT8>(I));
  }
}

// Captures every open instance into Run; the handles stay open meanwhile.
static VOID CaptureAll(CAPTURE_RUN* Run, const CAPTURE_MACHINE* Machine, RAID_CONFIG_PROTOCOL** Interfaces,
                       UINTN Count) {
  WriteHeader(&Run->Out, Machine);
  for (UINTN I = 0; I < Count && !Run->OutOfMemory; I++) {
    if (I == SIM_MAX_INSTANCES) {
      CaptureNote(Run, "instance", static_cast<UINT32>(I), "present", "a scenario holds at most 4 instances");
      break;
    }
    CaptureInstance(Run, Interfaces[I], static_cast<UINT8>(I));
    Run->Instances++;
  }
}

// Builds the text in a buffer of the first size, and anew in a larger one
// while it does not fit: the driver is only asked, so every attempt reads
// the same answers. Returns the buffer, which the caller frees, or null
// when memory ran out (Run->OutOfMemory is then set).
static CHAR8* BuildText(CAPTURE_RUN* Run, const CAPTURE_MACHINE* Machine, RAID_CONFIG_PROTOCOL** Interfaces,
                        UINTN Count) {
  for (UINTN Size = CAPTURE_TEXT_SIZE; Size <= CAPTURE_TEXT_SIZE_MAX; Size *= 4) {
    CHAR8* Text = static_cast<CHAR8*>(AllocateMemory(Size));
    if (Text == nullptr) {
      break;
    }
    Run->Out = SIM_OUT{Text, Size, 0, 0};
    Run->Problems = 0;
    Run->Instances = 0;
    CaptureAll(Run, Machine, Interfaces, Count);
    if (!Run->Out.Overflow && !Run->OutOfMemory) {
      return Text;
    }
    FreeMemory(Text);
    if (Run->OutOfMemory) {
      break;
    }
  }
  Run->OutOfMemory = 1;
  return nullptr;
}

// Writes the capture and says how it went; the result of the whole run.
static INT32 Finish(CAPTURE_RUN* Run, const CAPTURE_REQUEST* Request, const CAPTURE_MACHINE* Machine) {
  if (Run->OutOfMemory) {
    PrintOutOfMemory();
    return CAPTURE_FAILED;
  }
  if (CaptureIsConsoleName(Request->Path)) {
    CaptureWriteConsole(Machine, Run->Out.Buffer, Run->Out.Length);
  } else if (CaptureWriteFile(Request->Path, Run->Out.Buffer, Run->Out.Length, Request->Overwrite,
                              Request->BesideImage) != CAPTURE_WRITE_OK) {
    return CAPTURE_FAILED;
  }
  CHAR8 Buffer[CAPTURE_SHOWN_NAME_SIZE];
  const CHAR8* Shown = CaptureShownName(Request->Path, Buffer);
  ConsolePrint("Captured %d driver instance%s into %s\n", Run->Instances, Run->Instances == 1 ? "" : "s", Shown);
  if (!Run->Supported && Run->Refusals == 0) {
    ConsolePrint("WARNING: No instance is named \"%s\": %s would find no supported driver.\n",
                 kSupportedControllerName, kToolFileName);
  }
  if (Run->Problems != 0) {
    ConsolePrint("WARNING: %d answer%s of the driver could not be written as scenario lines;\n", Run->Problems,
                 Run->Problems == 1 ? "" : "s");
    ConsolePrint("         the lines beginning \"# not captured\" in %s name them.\n", Shown);
  }
  BOOLEAN Faithful = Run->Supported && Run->Refusals == 0 && Run->Problems == 0;
  return Faithful ? 0 : CAPTURE_FAILED;
}

static constexpr const CHAR8* kOpenFailed =
    "ERROR: Failed to open required protocols on one of the drivers.  Nothing was written.\n";

// An instance the firmware opens without giving its interface cannot be
// read at all: it counts as one that failed to open.
static RUN_RESULT RequireInterface(VOID* Context, RAID_CONFIG_PROTOCOL* Interface) {
  (void)Context;  // nothing is kept of an instance while the handles open
  if (Interface == nullptr) {
    ConsolePrint("%s", kOpenFailed);
    return RUN_REFUSED;
  }
  return RUN_DONE;
}

// Every handle is opened before any is judged or read; the handles stay
// open until the text is whole.
static INT32 CaptureHandles(EFI_HANDLE* Handles, UINTN Count, const CAPTURE_REQUEST* Request,
                            const CAPTURE_MACHINE* Machine) {
  RAID_INSTANCES Found = {Handles, Count, nullptr, 0};
  const RAID_HANDSHAKE How = {kOpenFailed, kOutOfMemory, RequireInterface, nullptr};
  INT32 Result = CAPTURE_FAILED;
  if (RaidOpenInstances(&Found, &How) == RUN_DONE) {
    CAPTURE_RUN Run = {{nullptr, 0, 0, 0}, 0, 0, 0, 0, 0};
    JudgeAll(&Run, Found.Interfaces, Count);
    CHAR8* Text = BuildText(&Run, Machine, Found.Interfaces, Count);
    Result = Finish(&Run, Request, Machine);
    if (Text != nullptr) {
      FreeMemory(Text);
    }
  }
  RaidCloseInstances(&Found);
  return Result;
}

static INT32 CaptureMain(UINT32 Argc, CHAR8** Argv) {
  CAPTURE_REQUEST Request;
  if (!ReadCommandLine(Argc, Argv, &Request)) {
    ConsolePrint("ERROR: Invalid Command Line. Specify option \"/?\" for help.\n");
    return CAPTURE_FAILED;
  }
  if (Request.Help) {
    PrintHelp();
    return 0;
  }
  CAPTURE_MACHINE Machine;
  CaptureReadMachine(&Machine);
  // No name, or one of a volume or a folder ("FS1:", "FS1:\captures\"):
  // the machine's own name, there. A folder's name too long for it stays
  // as it is and is refused as no file's name.
  const CHAR8* Default = CaptureDefaultName(&Machine, Request.Default, sizeof(Request.Default));
  if (Request.Path == nullptr) {
    Request.Path = Default;
  } else if (CaptureNamesFolder(Request.Path, Request.BesideImage)) {
    const CHAR8* Joined = CaptureNameInFolder(Request.Path, Default, Request.InFolder, sizeof(Request.InFolder));
    Request.Path = Joined != nullptr ? Joined : Request.Path;
  }
  // An existing file, or a name that is none, is refused before the
  // driver is asked anything; the console takes any capture.
  if (!CaptureIsConsoleName(Request.Path) &&
      CaptureWriteFile(Request.Path, nullptr, 0, Request.Overwrite, Request.BesideImage) != CAPTURE_WRITE_OK) {
    return CAPTURE_FAILED;
  }
  UINTN Count = 0;
  EFI_HANDLE* Handles = nullptr;
  EFI_STATUS Search = gBS->LocateHandleBuffer(ByProtocol, &gRaidConfigProtocolGuid, nullptr, &Count, &Handles);
  INT32 Result = CAPTURE_FAILED;
  if (Search == EFI_OUT_OF_RESOURCES) {
    PrintOutOfMemory();  // the handle buffer could not be had: drivers may well be there
  } else if (EFI_ERROR(Search) || Count == 0) {
    ConsolePrint("ERROR: No RAID driver found: there is nothing to capture.  Nothing was written.\n");
  } else {
    Result = CaptureHandles(Handles, Count, &Request, &Machine);
  }
  if (Handles != nullptr) {
    FreeMemory(Handles);
  }
  return Result;
}

extern "C" EFI_STATUS EFIAPI RaidCaptureEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable) {
  return ShellEntry(ImageHandle, SystemTable, CaptureMain);
}
