// The capture application: what its pieces offer one another. It reads
// every RAID_CONFIG_PROTOCOL instance with query operations only and writes
// what the driver answered as one scenario file.
#pragma once

#include "../../sim/sim_fields.h"

inline constexpr const char* kCaptureFileName = "RaidCapture.efi";
inline constexpr const char* kCaptureDefaultOutput = "capture.scn";

// The scenario text is built whole in pool memory before anything is
// written; a capture of 4 instances of 32 disks needs well under this.
#define CAPTURE_TEXT_SIZE (256u * 1024u)

// One capture run: the text, and what the tool would make of the driver.
struct CAPTURE_RUN {
  SIM_OUT Out;
  UINT32 Problems;   // answers written as comments: the format cannot hold them
  UINT32 Refusals;   // instances the tool would refuse
  UINT8 Supported;   // an instance named "SATA" passed the handshake
  UINT8 Instances;   // instances captured
};

// The instance's whole world: its [instance] section, disks, arrays,
// volumes, Quenta volume and the recorded answers (capture_instance.cpp).
VOID CaptureInstance(CAPTURE_RUN* Run, RAID_CONFIG_PROTOCOL* Interface, UINT8 Index);

// The recorded answers and texts of one instance (capture_answers.cpp).
struct CAPTURE_SEEN {
  UINT32 DefaultLevel;
  UINT8 DiskSlots;
  UINT8 ArrayCount;
  UINT8 VolumeCount;
  UINT8 DiskCount;  // present disks listed in DiskIds
  UINT32 DiskIds[SIM_MAX_DISKS];
  UINT32 ArrayMasks[SIM_MAX_ARRAYS];  // member disk slots of each array
  UINT8 ArrayMissing[SIM_MAX_ARRAYS];
  UINT8 CodeCount;
  UINT32 Codes[SIM_MAX_DISKS + 4 * SIM_MAX_VOLUMES];
};
VOID CaptureAnswers(CAPTURE_RUN* Run, RAID_CONFIG_PROTOCOL* Interface, const CAPTURE_SEEN* Seen);

// The arrays, volumes and Quenta volume (capture_volumes.cpp), once the
// disks are read. CaptureKeptVolumes reads the volume records and returns
// how many of them a scenario can hold.
UINT8 CaptureKeptVolumes(CAPTURE_RUN* Run, decltype(RAID_CONFIG_PROTOCOL::GetVolumeInfo) GetVolumeInfo, UINT8 Count,
                         RAID_VOLUME_INFO* Volumes);
VOID CaptureArrays(CAPTURE_RUN* Run, RAID_CONFIG_PROTOCOL* Interface, CAPTURE_SEEN* Seen, const RAID_DISK_INFO* Disks,
                   const RAID_VOLUME_INFO* Volumes);
VOID CaptureVolumes(CAPTURE_RUN* Run, RAID_CONFIG_PROTOCOL* Interface, CAPTURE_SEEN* Seen, const RAID_DISK_INFO* Disks,
                    const RAID_VOLUME_INFO* Volumes);
VOID CaptureQuenta(CAPTURE_RUN* Run, RAID_CONFIG_PROTOCOL* Interface, const CAPTURE_SEEN* Seen,
                   const RAID_DISK_INFO* Disks);

// Every field of a record table as the driver filled it; a text field the
// format cannot hold (longer than TextMax for the reader, or holding a
// double quote or a control byte) becomes a note instead.
VOID CapturePutRecordFields(CAPTURE_RUN* Run, const SIM_FIELD* Table, UINTN Count, const VOID* Record,
                            const CHAR8* Where, UINT32 Index, UINTN TextMax);
BOOLEAN CaptureIsKnownLevel(UINT32 Level);
// Remembers a code of a record, for the texts of the [answers] section.
VOID CaptureRememberCode(CAPTURE_SEEN* Seen, UINT32 Code);

// The RAID levels the answers are asked for: the six the tool knows, and the
// driver's default level when it is another one.
inline constexpr UINT32 kCaptureLevels[] = {RAID_LEVEL_0, RAID_LEVEL_1, RAID_LEVEL_5,
                                            RAID_LEVEL_10, RAID_LEVEL_QMV, RAID_LEVEL_SDR0};
#define CAPTURE_LEVEL_COUNT (sizeof(kCaptureLevels) / sizeof(kCaptureLevels[0]))

// A line that says what the format could not hold, naming the field.
VOID CaptureNote(CAPTURE_RUN* Run, const CHAR8* Where, UINT32 Index, const CHAR8* Field, const CHAR8* Why);

// A driver text read within Limit bytes: true when it ends within them and
// holds only what a scenario text can (no double quote, no control byte).
BOOLEAN CaptureTextFits(const CHAR8* Text, UINTN Limit);

// The slot Member of Interface, or null when it is empty or lies past the
// size the instance declares (such a slot may not be read at all).
template <auto Member>
auto CaptureSlot(const RAID_CONFIG_PROTOCOL* Interface) -> decltype(+(Interface->*Member)) {
  UINTN Offset = static_cast<UINTN>(reinterpret_cast<const UINT8*>(&(Interface->*Member)) -
                                    reinterpret_cast<const UINT8*>(Interface));
  if (Offset + sizeof(VOID*) > Interface->InterfaceSize) {
    return nullptr;
  }
  return Interface->*Member;
}

// Where a capture goes: the volume, the whole path on it and the temporary
// file's path beside it (capture_names.cpp).
#define CAPTURE_PATH_MAX 260
struct CAPTURE_TARGET {
  EFI_HANDLE Volume;
  BOOLEAN ImageVolume;  // placed the legacy way, beside the image
  CHAR16 Target[CAPTURE_PATH_MAX];
  CHAR16 Temporary[CAPTURE_PATH_MAX];
};
// Reads Path as CaptureWriteFile says; false, with its own message, for a
// name that cannot be a file or that leads to no file system.
BOOLEAN CaptureFindTarget(const CHAR8* Path, BOOLEAN BesideImage, CAPTURE_TARGET* Where);
UINTN CaptureWideLength(const CHAR16* Text);

// Writes Length bytes of Text as the file Path. Under the shell's protocol
// the name is read as the shell's commands read it: "FS1:\dir\file" on a
// mapped file system, others relative to the shell's current folder (a
// leading separator: from its file system's root). Under the legacy shell,
// or with BesideImage (the default name), or when the shell has no current
// folder, a name without a volume lies on the volume the image was started
// from, relative to the image's folder unless it starts with a separator.
// An existing file is replaced only when Overwrite is set. The text goes
// into a temporary file first, which is renamed once it is whole, so a
// failure leaves the old file or none, never half of one
// (capture_file.cpp). Prints its own message on failure. With Text null it
// only checks, before the capture, that the file may be written.
#define CAPTURE_WRITE_OK 0
#define CAPTURE_WRITE_EXISTS 1
#define CAPTURE_WRITE_FAILED 2
UINT8 CaptureWriteFile(const CHAR8* Path, const CHAR8* Text, UINTN Length, BOOLEAN Overwrite, BOOLEAN BesideImage);
