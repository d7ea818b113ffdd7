// The host firmware's shell protocol and volumes: a file name becomes the
// device path the shell would give (the volume of its map or of the current
// folder, then one file-path node), LocateDevicePath leads back to the
// volume, unknown maps and a missing current folder give none, and the
// legacy shell offers no such protocol; a volume reads names as EDK II's
// FAT driver does.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "host/host_image_runs.h"
#include "platform/efi_shell.h"

namespace {

const char16_t* gName = nullptr;
std::string gSeen;

// The number of the volume Handle is (in the firmware's order), or -1.
int VolumeNumber(EFI_BOOT_SERVICES* Bs, EFI_HANDLE Handle) {
  UINTN Count = 0;
  EFI_HANDLE* Handles = nullptr;
  if (EFI_ERROR(Bs->LocateHandleBuffer(ByProtocol, &gEfiSimpleFileSystemProtocolGuid, nullptr, &Count, &Handles))) {
    return -1;
  }
  int Number = -1;
  for (UINTN I = 0; I < Count; I++) {
    if (Handles[I] == Handle) {
      Number = static_cast<int>(I);
    }
  }
  Bs->FreePool(Handles);
  return Number;
}

// Says where the shell puts gName: "volume N FILE", "null" or "no shell".
EFI_STATUS EFIAPI ResolveImage(EFI_HANDLE Image, EFI_SYSTEM_TABLE* St) {
  EFI_BOOT_SERVICES* Bs = St->BootServices;
  EFI_SHELL_PROTOCOL* Shell = nullptr;
  if (EFI_ERROR(Bs->LocateProtocol(&gEfiShellProtocolGuid, nullptr, reinterpret_cast<VOID**>(&Shell)))) {
    gSeen = "no shell";
    return EFI_SUCCESS;
  }
  EFI_DEVICE_PATH_PROTOCOL* Path = Shell->GetDevicePathFromFilePath(reinterpret_cast<const CHAR16*>(gName));
  if (Path == nullptr) {
    gSeen = "null";
    return EFI_SUCCESS;
  }
  EFI_DEVICE_PATH_PROTOCOL* Rest = Path;
  EFI_HANDLE Volume = nullptr;
  EFI_STATUS Status = Bs->LocateDevicePath(&gEfiSimpleFileSystemProtocolGuid, &Rest, &Volume);
  gSeen = EFI_ERROR(Status) ? "not located" : "volume " + std::to_string(VolumeNumber(Bs, Volume)) + " ";
  if (!EFI_ERROR(Status) && Rest->Type == DEVICE_PATH_TYPE_MEDIA && Rest->SubType == DEVICE_PATH_SUBTYPE_FILE_PATH) {
    const CHAR16* File = reinterpret_cast<const CHAR16*>(reinterpret_cast<UINT8*>(Rest) + 4);
    for (UINTN I = 0; File[I] != 0; I++) {
      gSeen += static_cast<char>(File[I]);
    }
  }
  Bs->FreePool(Path);
  return EFI_SUCCESS;
}

HOST_RUN_RESULT Resolve(const char16_t* Name, const std::string& Folder, const std::string& Shell = "parameters",
                        UINT32 FailAllocation = 0) {
  gName = Name;
  gSeen.clear();
  HOST_RUN_REQUEST Request;
  Request.Entry = ResolveImage;
  Request.SecondVolumeRoot = "/tmp";
  Request.ShellCurrentFolder = Folder;
  Request.ShellHasCurrentFolder = !Folder.empty();
  Request.FailAllocation = FailAllocation;
  Request.ScenarioText = std::string("[firmware]\nshell = ") + Shell + "\n[instance 0]\npresent = no\n";
  return HostRunTool(Request);
}

TEST(HostShell, NamesBecomeTheDevicePathsTheShellGives) {
  struct {
    const char16_t* Name;
    const char* Folder;
    const char* Seen;
  } const Cases[] = {
      {u"FS1:\\x.scn", "FS0:\\", "volume 1 \\x.scn"},
      {u"fs0:\\a\\b", "", "volume 0 \\a\\b"},
      {u"FS1:x", "FS0:\\", "volume 1 x"},
      {u"FS1:", "FS0:\\", "volume 1 "},
      {u"x.scn", "FS1:\\captures", "volume 1 \\captures\\x.scn"},
      {u"x.scn", "FS1:\\", "volume 1 \\\\x.scn"},  // the shell's own join
      {u"\\x.scn", "FS1:\\captures", "volume 1 \\x.scn"},
      {u"FS2:\\x", "FS0:\\", "null"},
      {u"BLK0:\\x", "FS0:\\", "null"},
      {u"x", "", "null"},
  };
  for (const auto& Case : Cases) {
    HOST_RUN_RESULT Result = Resolve(Case.Name, Case.Folder);
    EXPECT_EQ(Result.Error, "") << Case.Seen;  // the device path was pool memory, freed
    EXPECT_EQ(gSeen, Case.Seen);
  }
}

TEST(HostShell, OnlyTheShellOfTheParametersProtocolOffersIt) {
  EXPECT_EQ((Resolve(u"FS1:\\x", "FS0:\\", "interface"), gSeen), "no shell");
  EXPECT_EQ((Resolve(u"FS1:\\x", "FS0:\\", "both"), gSeen), "volume 1 \\x");
}

TEST(HostShell, AnAllocationFailureGivesNoPath) {
  HOST_RUN_RESULT Result = Resolve(u"FS1:\\x", "FS0:\\", "parameters", /*FailAllocation*/ 1);
  EXPECT_EQ(Result.Error, "");
  EXPECT_EQ(gSeen, "null");
}

// Opens (creating a file) gName on the second volume, from its root or
// from its folder "captures", and says the status: "0" or the error's
// number without its high bit.
bool gFromFolder = false;

// The root folder of the second volume, or null.
EFI_FILE_PROTOCOL* SecondRoot(EFI_BOOT_SERVICES* Bs) {
  UINTN Count = 0;
  EFI_HANDLE* Handles = nullptr;
  EFI_SIMPLE_FILE_SYSTEM_PROTOCOL* Volume = nullptr;
  if (EFI_ERROR(Bs->LocateHandleBuffer(ByProtocol, &gEfiSimpleFileSystemProtocolGuid, nullptr, &Count, &Handles))) {
    return nullptr;
  }
  EFI_STATUS Found = Count == 2 ? Bs->HandleProtocol(Handles[1], &gEfiSimpleFileSystemProtocolGuid,
                                                     reinterpret_cast<VOID**>(&Volume))
                                : EFI_NOT_FOUND;
  Bs->FreePool(Handles);
  EFI_FILE_PROTOCOL* Root = nullptr;
  return EFI_ERROR(Found) || EFI_ERROR(Volume->OpenVolume(Volume, &Root)) ? nullptr : Root;
}

EFI_STATUS EFIAPI OpenImage(EFI_HANDLE Image, EFI_SYSTEM_TABLE* St) {
  gSeen = "no volume";
  EFI_FILE_PROTOCOL* Root = SecondRoot(St->BootServices);
  if (Root == nullptr) {
    return EFI_SUCCESS;
  }
  EFI_FILE_PROTOCOL* From = Root;
  if (gFromFolder && EFI_ERROR(Root->Open(Root, &From, u"captures", EFI_FILE_MODE_READ, 0))) {
    From = nullptr;
  }
  EFI_FILE_PROTOCOL* File = nullptr;
  EFI_STATUS Status = From == nullptr ? EFI_NOT_FOUND
                                      : From->Open(From, &File, reinterpret_cast<const CHAR16*>(gName),
                                                   EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE | EFI_FILE_MODE_CREATE, 0);
  gSeen = std::to_string(Status & ~(1ull << 63));
  if (!EFI_ERROR(Status)) {
    File->Close(File);
  }
  if (From != nullptr && From != Root) {
    From->Close(From);
  }
  Root->Close(Root);
  return EFI_SUCCESS;
}

// Names as EDK II's FAT driver reads them: "." and ".." within the volume,
// never above its root, no empty name between two separators, blanks and
// dots at a name's end dropped, and none of the characters FAT refuses:
// those are EFI_INVALID_PARAMETER (2), and nothing is made anywhere.
TEST(HostVolumes, NamesAreReadAsTheFatDriverReadsThem) {
  char Pattern[] = "/tmp/host-volumes-XXXXXX";
  ASSERT_NE(mkdtemp(Pattern), nullptr);
  const std::string Base = Pattern;
  const std::string Root = Base + "/fs1";
  struct {
    const char16_t* Name;
    bool FromFolder;
    const char* Made;  // below the volume's root; null: refused
  } const Cases[] = {
      {u"x.scn", false, "x.scn"},
      {u"captures\\x.scn", false, "captures/x.scn"},
      {u"..\\x.scn", true, "x.scn"},
      {u"\\x.scn", true, "x.scn"},
      {u".\\captures\\.\\x.scn", false, "captures/x.scn"},
      {u"captures\\..\\x.scn", false, "x.scn"},
      {u"x.scn. .", false, "x.scn"},
      {u"  x.scn", false, "x.scn"},
      {u"..\\x.scn", false, nullptr},
      {u"\\..\\x.scn", true, nullptr},
      {u"..\\..\\x.scn", true, nullptr},
      {u"captures\\..\\..\\x.scn", false, nullptr},
      {u"captures\\\\x.scn", false, nullptr},
      {u"\\\\x.scn", false, nullptr},
      {u"...", false, nullptr},
      {u"a:b", false, nullptr},
      {u"a*b", false, nullptr},
      {u"a?b", false, nullptr},
      {u"a|b", false, nullptr},
      {u"a<b", false, nullptr},
      {u"a>b", false, nullptr},
      {u"a\"b", false, nullptr},
      {u"a/b", false, nullptr},
      {u"a\x01b", false, nullptr},
  };
  for (const auto& Case : Cases) {
    std::filesystem::remove_all(Base);
    std::filesystem::create_directories(Root + "/captures");
    gName = Case.Name;
    gFromFolder = Case.FromFolder;
    HOST_RUN_REQUEST Request;
    Request.Entry = OpenImage;
    Request.SecondVolumeRoot = Root;
    Request.ScenarioText = "[instance 0]\npresent = no\n";
    HOST_RUN_RESULT Result = HostRunTool(Request);
    std::string Made;
    for (const auto& Entry : std::filesystem::recursive_directory_iterator(Base)) {
      if (Entry.is_regular_file()) {
        Made += std::filesystem::relative(Entry.path(), Root).string();
      }
    }
    std::string Where = Case.Made != nullptr ? Case.Made : "refused";
    EXPECT_EQ(Result.Error, "") << Where;
    EXPECT_EQ(gSeen, Case.Made != nullptr ? "0" : "2") << Where;
    EXPECT_EQ(Made, Case.Made != nullptr ? Case.Made : "") << Where;
  }
  std::filesystem::remove_all(Base);
}

// GetInfo and Write of the second volume as the request makes them fail:
// "GetInfo STATUS BYTE" (the status's number without its high bit, the
// buffer's first byte after it) and "Write STATUS SIZE" (what it took).
EFI_STATUS EFIAPI FailingCallsImage(EFI_HANDLE Image, EFI_SYSTEM_TABLE* St) {
  gSeen = "no volume";
  EFI_FILE_PROTOCOL* Root = SecondRoot(St->BootServices);
  if (Root == nullptr) {
    return EFI_SUCCESS;
  }
  UINT8 Info[512] = {};
  UINTN Size = sizeof(Info);
  EFI_STATUS Status = Root->GetInfo(Root, &gEfiFileInfoGuid, &Size, Info);
  gSeen = "GetInfo " + std::to_string(Status & ~(1ull << 63)) + " " + std::to_string(Info[sizeof(Info) - 1]);
  EFI_FILE_PROTOCOL* File = nullptr;
  if (!EFI_ERROR(Root->Open(Root, &File, u"x.scn", EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE | EFI_FILE_MODE_CREATE,
                            0))) {
    UINTN Length = 4;
    Status = File->Write(File, &Length, "text");
    gSeen += ", Write " + std::to_string(Status & ~(1ull << 63)) + " " + std::to_string(Length);
    File->Close(File);
  }
  Root->Close(Root);
  return EFI_SUCCESS;
}

// A failing GetInfo leaves the buffer all 0xFF (so code that reads it all
// the same finds a folder); a failing Write takes nothing.
TEST(HostVolumes, GetInfoAndWriteFailAsTheRequestSays) {
  char Pattern[] = "/tmp/host-volumes-XXXXXX";
  ASSERT_NE(mkdtemp(Pattern), nullptr);
  struct {
    EFI_STATUS GetInfo;
    EFI_STATUS Write;
    const char* Seen;
    std::uintmax_t Written;
  } const Cases[] = {
      {EFI_SUCCESS, EFI_SUCCESS, "GetInfo 0 0, Write 0 4", 4},
      {EFI_DEVICE_ERROR, EFI_SUCCESS, "GetInfo 7 255, Write 0 4", 4},
      {EFI_SUCCESS, EFI_NOT_FOUND, "GetInfo 0 0, Write 14 0", 0},
  };
  for (const auto& Case : Cases) {
    std::filesystem::remove(std::string(Pattern) + "/x.scn");
    HOST_RUN_REQUEST Request;
    Request.Entry = FailingCallsImage;
    Request.SecondVolumeRoot = Pattern;
    Request.VolumeGetInfoFailure = Case.GetInfo;
    Request.VolumeWriteFailure = Case.Write;
    Request.ScenarioText = "[instance 0]\npresent = no\n";
    HOST_RUN_RESULT Result = HostRunTool(Request);
    EXPECT_EQ(Result.Error, "") << Case.Seen;
    EXPECT_EQ(gSeen, Case.Seen);
    EXPECT_EQ(std::filesystem::file_size(std::string(Pattern) + "/x.scn"), Case.Written) << Case.Seen;
  }
  std::filesystem::remove_all(Pattern);
}

}  // namespace
