// Our own definitions of the UEFI Shell's protocol: the table the shell
// installs for the commands it starts, declared whole and in its order. A
// command names files through it as the shell's own commands do: by a
// mapped file system ("FS1:\dir\file") or relative to the shell's current
// folder. The legacy shell interface (efi.h) offers none of this.
#pragma once

#include "efi_file.h"

// Describes a binary table of function pointers that a shell command looks up by the GUID at the
// end and calls through, so its layout has to match what the running shell published. Each typedef
// fixes one slot's signature and the record puts the slots in order, with assertions pinning
// selected offsets at build time. Unlike the file protocol's members, these functions take no This
// pointer. Files are named by text or device path, or held as a SHELL_FILE_HANDLE passed back on
// later calls.
struct EFI_SHELL_FILE_INFO;  // the file lists of OpenFileList and FindFiles, never walked here

// Two results come back: the return value tells whether the command could be run, while StatusCode
// receives the command's own exit status, so a caller needs to look at both.
typedef EFI_STATUS(EFIAPI* EFI_SHELL_EXECUTE)(EFI_HANDLE* ParentImageHandle, CHAR16* CommandLine, CHAR16** Environment,
                                              EFI_STATUS* StatusCode);
// The const result is the shell's own text, so the caller must neither change nor free it.
typedef const CHAR16*(EFIAPI* EFI_SHELL_GET_ENV)(const CHAR16* Name);
typedef EFI_STATUS(EFIAPI* EFI_SHELL_SET_ENV)(const CHAR16* Name, const CHAR16* Value, BOOLEAN Volatile);
typedef const CHAR16*(EFIAPI* EFI_SHELL_GET_ALIAS)(const CHAR16* Alias, BOOLEAN* Volatile);
typedef EFI_STATUS(EFIAPI* EFI_SHELL_SET_ALIAS)(const CHAR16* Command, const CHAR16* Alias, BOOLEAN Replace,
                                                BOOLEAN Volatile);
typedef EFI_STATUS(EFIAPI* EFI_SHELL_GET_HELP_TEXT)(const CHAR16* Command, const CHAR16* Sections, CHAR16** HelpText);
typedef const EFI_DEVICE_PATH_PROTOCOL*(EFIAPI* EFI_SHELL_GET_DEVICE_PATH_FROM_MAP)(const CHAR16* Mapping);
// DevicePath is in and out: on a match the shell moves the caller's pointer past the part the
// mapping covers. Keep a separate copy of the start if that buffer must be freed later.
typedef const CHAR16*(EFIAPI* EFI_SHELL_GET_MAP_FROM_DEVICE_PATH)(EFI_DEVICE_PATH_PROTOCOL** DevicePath);
// The volume's device path followed by a file-path node: a new pool buffer
// the caller frees; null for a name on no mapped file system.
typedef EFI_DEVICE_PATH_PROTOCOL*(EFIAPI* EFI_SHELL_GET_DEVICE_PATH_FROM_FILE_PATH)(const CHAR16* Path);
// The result is not const because it is a new pool buffer, which the caller frees, unlike the text
// from GetCurDir.
typedef CHAR16*(EFIAPI* EFI_SHELL_GET_FILE_PATH_FROM_DEVICE_PATH)(const EFI_DEVICE_PATH_PROTOCOL* Path);
typedef EFI_STATUS(EFIAPI* EFI_SHELL_SET_MAP)(const EFI_DEVICE_PATH_PROTOCOL* DevicePath, const CHAR16* Mapping);
// "FS1:\dir" (the shell's own text, not to be freed); null when the shell
// has no current folder. FileSystemMapping null asks for the current one.
typedef const CHAR16*(EFIAPI* EFI_SHELL_GET_CUR_DIR)(const CHAR16* FileSystemMapping);
typedef EFI_STATUS(EFIAPI* EFI_SHELL_SET_CUR_DIR)(const CHAR16* FileSystem, const CHAR16* Dir);
typedef EFI_STATUS(EFIAPI* EFI_SHELL_OPEN_FILE_LIST)(CHAR16* Path, UINT64 OpenMode, EFI_SHELL_FILE_INFO** FileList);
typedef EFI_STATUS(EFIAPI* EFI_SHELL_FREE_FILE_LIST)(EFI_SHELL_FILE_INFO** FileList);
typedef EFI_STATUS(EFIAPI* EFI_SHELL_REMOVE_DUP_IN_FILE_LIST)(EFI_SHELL_FILE_INFO** FileList);
typedef BOOLEAN(EFIAPI* EFI_SHELL_BATCH_IS_ACTIVE)(VOID);
typedef BOOLEAN(EFIAPI* EFI_SHELL_IS_ROOT_SHELL)(VOID);
typedef VOID(EFIAPI* EFI_SHELL_ENABLE_PAGE_BREAK)(VOID);
typedef VOID(EFIAPI* EFI_SHELL_DISABLE_PAGE_BREAK)(VOID);
typedef BOOLEAN(EFIAPI* EFI_SHELL_GET_PAGE_BREAK)(VOID);
typedef EFI_STATUS(EFIAPI* EFI_SHELL_GET_DEVICE_NAME)(EFI_HANDLE DeviceHandle, UINT32 Flags, CHAR8* Language,
                                                      CHAR16** BestDeviceName);
// Returns the record itself instead of a status, so failure shows as null. The record is a pool
// buffer the caller frees, and its name runs past sizeof(EFI_FILE_INFO).
typedef EFI_FILE_INFO*(EFIAPI* EFI_SHELL_GET_FILE_INFO)(SHELL_FILE_HANDLE FileHandle);
typedef EFI_STATUS(EFIAPI* EFI_SHELL_SET_FILE_INFO)(SHELL_FILE_HANDLE FileHandle, const EFI_FILE_INFO* FileInfo);
typedef EFI_STATUS(EFIAPI* EFI_SHELL_OPEN_FILE_BY_NAME)(const CHAR16* FileName, SHELL_FILE_HANDLE* FileHandle,
                                                        UINT64 OpenMode);
typedef EFI_STATUS(EFIAPI* EFI_SHELL_CLOSE_FILE)(SHELL_FILE_HANDLE FileHandle);
// There is no open mode here: FileAttribs takes attribute bits such as EFI_FILE_DIRECTORY.
typedef EFI_STATUS(EFIAPI* EFI_SHELL_CREATE_FILE)(const CHAR16* FileName, UINT64 FileAttribs,
                                                  SHELL_FILE_HANDLE* FileHandle);
// ReadSize holds the buffer's capacity on entry and the bytes actually read on return, so it must
// be set again before every call.
typedef EFI_STATUS(EFIAPI* EFI_SHELL_READ_FILE)(SHELL_FILE_HANDLE FileHandle, UINTN* ReadSize, VOID* Buffer);
// Buffer is not const here, unlike in EFI_FILE_WRITE, so read-only data needs a cast.
typedef EFI_STATUS(EFIAPI* EFI_SHELL_WRITE_FILE)(SHELL_FILE_HANDLE FileHandle, UINTN* BufferSize, VOID* Buffer);
// The handle is closed even when the deletion fails, so it must not be used or closed afterwards.
typedef EFI_STATUS(EFIAPI* EFI_SHELL_DELETE_FILE)(SHELL_FILE_HANDLE FileHandle);
typedef EFI_STATUS(EFIAPI* EFI_SHELL_DELETE_FILE_BY_NAME)(const CHAR16* FileName);
typedef EFI_STATUS(EFIAPI* EFI_SHELL_GET_FILE_POSITION)(SHELL_FILE_HANDLE FileHandle, UINT64* Position);
typedef EFI_STATUS(EFIAPI* EFI_SHELL_SET_FILE_POSITION)(SHELL_FILE_HANDLE FileHandle, UINT64 Position);
typedef EFI_STATUS(EFIAPI* EFI_SHELL_FLUSH_FILE)(SHELL_FILE_HANDLE FileHandle);
typedef EFI_STATUS(EFIAPI* EFI_SHELL_FIND_FILES)(const CHAR16* FilePattern, EFI_SHELL_FILE_INFO** FileList);
typedef EFI_STATUS(EFIAPI* EFI_SHELL_FIND_FILES_IN_DIR)(SHELL_FILE_HANDLE FileDirHandle,
                                                        EFI_SHELL_FILE_INFO** FileList);
typedef EFI_STATUS(EFIAPI* EFI_SHELL_GET_FILE_SIZE)(SHELL_FILE_HANDLE FileHandle, UINT64* Size);
typedef EFI_STATUS(EFIAPI* EFI_SHELL_OPEN_ROOT)(EFI_DEVICE_PATH_PROTOCOL* DevicePath, SHELL_FILE_HANDLE* FileHandle);
typedef EFI_STATUS(EFIAPI* EFI_SHELL_OPEN_ROOT_BY_HANDLE)(EFI_HANDLE DeviceHandle, SHELL_FILE_HANDLE* FileHandle);
typedef EFI_STATUS(EFIAPI* EFI_SHELL_REGISTER_GUID_NAME)(const EFI_GUID* Guid, const CHAR16* GuidName);
typedef EFI_STATUS(EFIAPI* EFI_SHELL_GET_GUID_NAME)(const EFI_GUID* Guid, const CHAR16** GuidName);
typedef EFI_STATUS(EFIAPI* EFI_SHELL_GET_GUID_FROM_NAME)(const CHAR16* GuidName, EFI_GUID* Guid);
typedef const CHAR16*(EFIAPI* EFI_SHELL_GET_ENV_EX)(const CHAR16* Name, UINT32* Attributes);

// Version 2.0 ends at MinorVersion; 2.1 appends the last four members.
struct EFI_SHELL_PROTOCOL {
  // Calls go by slot position, so adding, dropping or swapping a member makes later calls land in
  // the wrong function.
  EFI_SHELL_EXECUTE Execute;
  EFI_SHELL_GET_ENV GetEnv;
  EFI_SHELL_SET_ENV SetEnv;
  EFI_SHELL_GET_ALIAS GetAlias;
  EFI_SHELL_SET_ALIAS SetAlias;
  EFI_SHELL_GET_HELP_TEXT GetHelpText;
  EFI_SHELL_GET_DEVICE_PATH_FROM_MAP GetDevicePathFromMap;
  EFI_SHELL_GET_MAP_FROM_DEVICE_PATH GetMapFromDevicePath;
  EFI_SHELL_GET_DEVICE_PATH_FROM_FILE_PATH GetDevicePathFromFilePath;
  EFI_SHELL_GET_FILE_PATH_FROM_DEVICE_PATH GetFilePathFromDevicePath;
  EFI_SHELL_SET_MAP SetMap;
  EFI_SHELL_GET_CUR_DIR GetCurDir;
  EFI_SHELL_SET_CUR_DIR SetCurDir;
  EFI_SHELL_OPEN_FILE_LIST OpenFileList;
  EFI_SHELL_FREE_FILE_LIST FreeFileList;
  EFI_SHELL_REMOVE_DUP_IN_FILE_LIST RemoveDupInFileList;
  EFI_SHELL_BATCH_IS_ACTIVE BatchIsActive;
  EFI_SHELL_IS_ROOT_SHELL IsRootShell;
  EFI_SHELL_ENABLE_PAGE_BREAK EnablePageBreak;
  EFI_SHELL_DISABLE_PAGE_BREAK DisablePageBreak;
  EFI_SHELL_GET_PAGE_BREAK GetPageBreak;
  EFI_SHELL_GET_DEVICE_NAME GetDeviceName;
  EFI_SHELL_GET_FILE_INFO GetFileInfo;
  EFI_SHELL_SET_FILE_INFO SetFileInfo;
  EFI_SHELL_OPEN_FILE_BY_NAME OpenFileByName;
  EFI_SHELL_CLOSE_FILE CloseFile;
  EFI_SHELL_CREATE_FILE CreateFile;
  EFI_SHELL_READ_FILE ReadFile;
  EFI_SHELL_WRITE_FILE WriteFile;
  EFI_SHELL_DELETE_FILE DeleteFile;
  EFI_SHELL_DELETE_FILE_BY_NAME DeleteFileByName;
  EFI_SHELL_GET_FILE_POSITION GetFilePosition;
  EFI_SHELL_SET_FILE_POSITION SetFilePosition;
  EFI_SHELL_FLUSH_FILE FlushFile;
  EFI_SHELL_FIND_FILES FindFiles;
  EFI_SHELL_FIND_FILES_IN_DIR FindFilesInDir;
  EFI_SHELL_GET_FILE_SIZE GetFileSize;
  EFI_SHELL_OPEN_ROOT OpenRoot;
  EFI_SHELL_OPEN_ROOT_BY_HANDLE OpenRootByHandle;
  // An event handle, not a function: it fills the pointer-sized slot at offset 312.
  EFI_EVENT ExecutionBreak;
  // The two 32-bit numbers share one 8-byte slot, at 320 and 324, so no padding precedes the next
  // pointer.
  UINT32 MajorVersion;
  UINT32 MinorVersion;
  // A 2.0 table is only 328 bytes long, so check the version fields before reading this member or
  // those after it.
  EFI_SHELL_REGISTER_GUID_NAME RegisterGuidName;
  EFI_SHELL_GET_GUID_NAME GetGuidName;
  EFI_SHELL_GET_GUID_FROM_NAME GetGuidFromName;
  EFI_SHELL_GET_ENV_EX GetEnvEx;
};
// Eight pointers come first: 8 * 8 = 64.
static_assert(offsetof(EFI_SHELL_PROTOCOL, GetDevicePathFromFilePath) == 64);
static_assert(offsetof(EFI_SHELL_PROTOCOL, GetCurDir) == 88);
// Slot 38 counting from 0, so 38 * 8 = 304; a function lost or added anywhere before it breaks
// this check.
static_assert(offsetof(EFI_SHELL_PROTOCOL, OpenRootByHandle) == 304);
static_assert(offsetof(EFI_SHELL_PROTOCOL, MajorVersion) == 320);
static_assert(offsetof(EFI_SHELL_PROTOCOL, RegisterGuidName) == 328);
// The 2.1 size: 328 + 4 * 8 = 360. Copying this many bytes from a 2.0 table would read past its
// end.
static_assert(sizeof(EFI_SHELL_PROTOCOL) == 360);

inline constexpr EFI_GUID gEfiShellProtocolGuid = {
    0x6302D008, 0x7F9B, 0x4F30, {0x87, 0xAC, 0x60, 0xC9, 0xFE, 0xF5, 0xDA, 0x4E}};
