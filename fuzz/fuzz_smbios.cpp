// Fuzz target: the capture's SMBIOS reader and the machine identity it
// gives, called in-process with a system table whose configuration table
// points at the input's entry points. The input (fuzz/README.md) is a layout
// byte, the 2.x entry point and the 3.x one byte for byte (but for the table
// address, which is the harness's, and the checksums, given as how far off
// they are), and the table.
// Each entry point and each table lies in an allocation of exactly the
// bytes the entry point declares, below 4 GiB (the 2.x address is 32 bits),
// read-only; everything around it is poisoned, so a read outside is an
// AddressSanitizer report. A find is also a text that is not bounded and
// NUL-terminated within its field or holds a byte the scenario format
// cannot, a field without its reason, another identity from the same input
// a second time, or a [machine] section the capture writes that does not
// load back as the same machine.
#include <sanitizer/asan_interface.h>
#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "capture/capture.h"
#include "platform/smbios.h"
#include "sim/sim.h"

namespace {

// What the layout byte asks for.
constexpr UINT8 kOffer2 = 0x01;          // the 2.x entry point is in the configuration table
constexpr UINT8 kOffer3 = 0x02;          // the 3.x one is
constexpr UINT8 kThreeFirst = 0x04;      // the 3.x entry comes before the 2.x one
constexpr UINT8 kRawLengths = 0x08;      // the table sizes as given, else the table's byte count
constexpr UINT8 kNullAddress = 0x10;     // the entry points give address 0
constexpr UINT8 kOtherEntryFirst = 0x20; // an entry of another table comes first

constexpr size_t kEntry2Bytes = SMBIOS_ENTRY_POINT_LENGTH;
constexpr size_t kEntry3Bytes = 0x20;  // as long as the longest 3.x entry point the reader takes
constexpr size_t kTableAt = 1 + kEntry2Bytes + kEntry3Bytes;
constexpr size_t kMostTable = 0x10000;  // larger 3.x sizes are folded into this
constexpr size_t kMaxInput = kTableAt + 8192;
static_assert(kMaxInput - kTableAt <= 0xFFFF, "a 2.x table's length is 16 bits");

// The arena below 4 GiB that holds the entry points and tables, each block
// aligned and with a poisoned gap after it.
constexpr size_t kBlockAlign = 64;
constexpr size_t kArenaSize = 2 * (kMostTable + 2 * kBlockAlign) + 2 * (0x100 + 2 * kBlockAlign);

UINT8* gArena = nullptr;
size_t gArenaUsed = 0;

struct BLOCK {
  UINT8* Bytes;
  size_t Size;
};
BLOCK gBlocks[4];
size_t gBlockCount = 0;

UINT8* Arena() {
  if (gArena == nullptr) {
    VOID* Low = mmap(nullptr, kArenaSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
    if (Low == MAP_FAILED || reinterpret_cast<UINTN>(Low) + kArenaSize > 0x100000000ull) {
      std::fprintf(stderr, "no memory below 4 GiB for the SMBIOS tables\n");
      std::abort();
    }
    gArena = static_cast<UINT8*>(Low);
  }
  return gArena;
}

// Opens the arena for writing, empty.
VOID StartArena() {
  mprotect(Arena(), kArenaSize, PROT_READ | PROT_WRITE);
  ASAN_UNPOISON_MEMORY_REGION(gArena, kArenaSize);
  std::memset(gArena, 0, kArenaSize);
  gArenaUsed = 0;
  gBlockCount = 0;
}

// A block of Size bytes holding Given (Length bytes; the rest zero).
UINT8* Place(const UINT8* Given, size_t Length, size_t Size) {
  UINT8* Block = gArena + gArenaUsed;
  std::memcpy(Block, Given, Length < Size ? Length : Size);
  gArenaUsed += (Size + 2 * kBlockAlign - 1) / kBlockAlign * kBlockAlign;
  gBlocks[gBlockCount++] = BLOCK{Block, Size};
  return Block;
}

// Only the blocks may be read from now on, and nothing written.
VOID SealArena() {
  ASAN_POISON_MEMORY_REGION(gArena, kArenaSize);
  for (size_t I = 0; I < gBlockCount; I++) {
    ASAN_UNPOISON_MEMORY_REGION(gBlocks[I].Bytes, gBlocks[I].Size);
  }
  mprotect(gArena, kArenaSize, PROT_READ);
}

// The input's checksum byte is how far the checksum is off: the table
// address is the harness's, so no input could give a right sum itself. With
// 0 the Length bytes from Bytes sum to 0 (At lies among them when Length
// reaches it).
VOID FixChecksum(UINT8* Bytes, size_t At, size_t Length) {
  UINT8 Off = Bytes[At];
  Bytes[At] = 0;
  UINT8 Total = 0;
  for (size_t I = 0; I < Length; I++) {
    Total = static_cast<UINT8>(Total + Bytes[I]);
  }
  Bytes[At] = static_cast<UINT8>(Off - Total);
}

size_t TableSize(UINT8 Layout, UINT64 Given, size_t TableBytes) {
  if ((Layout & kRawLengths) == 0) {
    return TableBytes;
  }
  return Given <= kMostTable ? Given : Given % (kMostTable + 1);
}

// Where an entry point keeps what the harness sets: its length byte, the
// table's size and address fields (little-endian, of their widths), its
// checksum and, in 2.x, the intermediate checksum over the bytes from the
// intermediate anchor.
struct ENTRY_FORMAT {
  size_t InputBytes;  // the entry point's bytes in the input
  size_t LeastSize;   // the fixed fields: the block is never shorter
  size_t LengthAt;
  size_t SizeAt;
  size_t SizeWidth;
  size_t AddressAt;
  size_t AddressWidth;
  size_t ChecksumAt;
  size_t IntermediateAt;  // 0: none
};

constexpr ENTRY_FORMAT kEntry2 = {kEntry2Bytes,
                                  SMBIOS_ENTRY_POINT_LENGTH,
                                  offsetof(SMBIOS_ENTRY_POINT, EntryPointLength),
                                  offsetof(SMBIOS_ENTRY_POINT, TableLength),
                                  sizeof(SMBIOS_ENTRY_POINT::TableLength),
                                  offsetof(SMBIOS_ENTRY_POINT, TableAddress),
                                  sizeof(SMBIOS_ENTRY_POINT::TableAddress),
                                  offsetof(SMBIOS_ENTRY_POINT, Checksum),
                                  offsetof(SMBIOS_ENTRY_POINT, IntermediateAnchor)};
constexpr ENTRY_FORMAT kEntry3 = {kEntry3Bytes,
                                  sizeof(SMBIOS3_ENTRY_POINT),
                                  offsetof(SMBIOS3_ENTRY_POINT, EntryPointLength),
                                  offsetof(SMBIOS3_ENTRY_POINT, TableMaximumSize),
                                  sizeof(SMBIOS3_ENTRY_POINT::TableMaximumSize),
                                  offsetof(SMBIOS3_ENTRY_POINT, TableAddress),
                                  sizeof(SMBIOS3_ENTRY_POINT::TableAddress),
                                  offsetof(SMBIOS3_ENTRY_POINT, Checksum),
                                  0};
constexpr size_t kIntermediateChecksumAt =
    offsetof(SMBIOS_ENTRY_POINT, IntermediateChecksum) - offsetof(SMBIOS_ENTRY_POINT, IntermediateAnchor);

// The entry point's table, then the entry point itself, each a block.
VOID* PlaceEntry(const ENTRY_FORMAT* Format, UINT8 Layout, const UINT8* Entry, const UINT8* Table,
                 size_t TableBytes) {
  UINT8 Bytes[0x100] = {};
  std::memcpy(Bytes, Entry, Format->InputBytes);
  UINT64 Given = 0;
  std::memcpy(&Given, Bytes + Format->SizeAt, Format->SizeWidth);
  UINT64 Size = TableSize(Layout, Given, TableBytes);
  UINT8* Placed = Place(Table, TableBytes, Size);
  UINT64 Address = (Layout & kNullAddress) != 0 ? 0 : reinterpret_cast<UINTN>(Placed);
  std::memcpy(Bytes + Format->SizeAt, &Size, Format->SizeWidth);
  std::memcpy(Bytes + Format->AddressAt, &Address, Format->AddressWidth);
  if (Format->IntermediateAt != 0) {
    FixChecksum(Bytes + Format->IntermediateAt, kIntermediateChecksumAt, SMBIOS_INTERMEDIATE_LENGTH);
  }
  size_t Declared = Bytes[Format->LengthAt];
  FixChecksum(Bytes, Format->ChecksumAt, Declared);
  size_t EntrySize = Declared > Format->LeastSize ? Declared : Format->LeastSize;
  return Place(Bytes, EntrySize, EntrySize);
}

// Some other firmware table's entry: the reader passes over it.
constexpr EFI_GUID kOtherTableGuid = {0x8868E871, 0xE4F1, 0x11D3, {0xBC, 0x22, 0x00, 0x80, 0xC7, 0x3C, 0x88, 0x81}};

EFI_CONFIGURATION_TABLE gConfiguration[3];
EFI_SYSTEM_TABLE gSystemTable;

VOID InstallTables(const uint8_t* Data, size_t Size) {
  UINT8 Layout = Data[0];
  const UINT8* Table = Data + kTableAt;
  size_t TableBytes = Size - kTableAt;
  StartArena();
  VOID* Entry2 = (Layout & kOffer2) != 0 ? PlaceEntry(&kEntry2, Layout, Data + 1, Table, TableBytes) : nullptr;
  VOID* Entry3 =
      (Layout & kOffer3) != 0 ? PlaceEntry(&kEntry3, Layout, Data + 1 + kEntry2Bytes, Table, TableBytes) : nullptr;
  SealArena();
  UINTN Count = 0;
  if ((Layout & kOtherEntryFirst) != 0) {
    gConfiguration[Count++] = EFI_CONFIGURATION_TABLE{kOtherTableGuid, gArena};
  }
  EFI_CONFIGURATION_TABLE Two = {gEfiSmbiosTableGuid, Entry2};
  EFI_CONFIGURATION_TABLE Three = {gEfiSmbios3TableGuid, Entry3};
  const EFI_CONFIGURATION_TABLE* Order[2] = {&Two, &Three};
  if ((Layout & kThreeFirst) != 0) {
    Order[0] = &Three;
    Order[1] = &Two;
  }
  for (const EFI_CONFIGURATION_TABLE* Each : Order) {
    if (Each->VendorTable != nullptr) {
      gConfiguration[Count++] = *Each;
    }
  }
  gSystemTable = EFI_SYSTEM_TABLE{};
  gSystemTable.NumberOfTableEntries = Count;
  gSystemTable.ConfigurationTable = Count != 0 ? gConfiguration : nullptr;
  EfiRecordTables(nullptr, &gSystemTable);
}

[[noreturn]] VOID Find(const char* What, const char* Field) {
  std::fprintf(stderr, "%s: %s\n", What, Field);
  std::abort();
}

// A text of the identity: ends within its field, holds only what a
// scenario text written by the capture holds, and is empty exactly when a
// reason says why.
VOID CheckText(const char* Name, const CHAR8* Text, size_t Size, const CHAR8* Why) {
  const VOID* End = std::memchr(Text, 0, Size);
  if (End == nullptr) {
    Find("a text runs past its field", Name);
  }
  for (const CHAR8* C = Text; C != End; C++) {
    UINT8 Byte = static_cast<UINT8>(*C);
    if (Byte < 0x20 || Byte == '"' || Byte == 0x7F) {
      Find("a text holds a byte a scenario text cannot", Name);
    }
  }
  if ((Text[0] == '\0') != (Why != nullptr)) {
    Find(Text[0] == '\0' ? "an empty field without its reason" : "a given field with a reason", Name);
  }
}

VOID CheckUuid(const CHAR8* Uuid, const CHAR8* Why) {
  CheckText("uuid", Uuid, SIM_UUID_TEXT_SIZE, Why);
  if (Uuid[0] == '\0') {
    return;
  }
  for (size_t I = 0; I < SIM_UUID_TEXT_SIZE; I++) {
    BOOLEAN Dash = I == 8 || I == 13 || I == 18 || I == 23;
    CHAR8 C = Uuid[I];
    BOOLEAN Good = I == SIM_UUID_TEXT_SIZE - 1 ? C == '\0'
                   : Dash                      ? C == '-'
                                               : (C >= '0' && C <= '9') || (C >= 'a' && C <= 'f');
    if (!Good) {
      Find("a UUID that is not 8-4-4-4-12 lower-case hexadecimal digits", Uuid);
    }
  }
}

VOID CheckMachine(const CAPTURE_MACHINE* Machine) {
  const SIM_MACHINE* Fields = &Machine->Fields;
  if (Machine->Smbios > CAPTURE_SMBIOS_DAMAGED) {
    Find("an SMBIOS state the capture does not know", "smbios");
  }
  if ((Machine->Smbios == CAPTURE_SMBIOS_DAMAGED) != (Machine->SmbiosWhy != nullptr)) {
    Find("a damaged table without what is wrong with it, or the reverse", "smbios");
  }
  CheckText("manufacturer", Fields->Manufacturer, sizeof(Fields->Manufacturer), Machine->ManufacturerWhy);
  CheckText("product", Fields->Product, sizeof(Fields->Product), Machine->ProductWhy);
  CheckText("serial", Fields->Serial, sizeof(Fields->Serial), Machine->SerialWhy);
  CheckUuid(Fields->Uuid, Machine->UuidWhy);
  if (Machine->Smbios != CAPTURE_SMBIOS_FOUND &&
      (Fields->Manufacturer[0] != '\0' || Fields->Product[0] != '\0' || Fields->Serial[0] != '\0' ||
       Fields->Uuid[0] != '\0')) {
    Find("an identity taken from a table without a system record that was read", "smbios");
  }
}

BOOLEAN SameText(const CHAR8* A, const CHAR8* B, size_t Size) { return std::strncmp(A, B, Size) == 0; }

BOOLEAN SameIdentity(const SIM_MACHINE* A, const SIM_MACHINE* B) {
  return SameText(A->Manufacturer, B->Manufacturer, sizeof(A->Manufacturer)) &&
         SameText(A->Product, B->Product, sizeof(A->Product)) && SameText(A->Serial, B->Serial, sizeof(A->Serial)) &&
         SameText(A->Uuid, B->Uuid, sizeof(A->Uuid));
}

BOOLEAN SameMachine(const CAPTURE_MACHINE* A, const CAPTURE_MACHINE* B) {
  return SameIdentity(&A->Fields, &B->Fields) && A->Smbios == B->Smbios && A->SmbiosWhy == B->SmbiosWhy &&
         A->ManufacturerWhy == B->ManufacturerWhy && A->ProductWhy == B->ProductWhy &&
         A->SerialWhy == B->SerialWhy && A->UuidWhy == B->UuidWhy && A->Altered == B->Altered;
}

// The opening comments are comment lines only; the [machine] section,
// loaded as a scenario, is the same machine again.
VOID CheckWritten(const CAPTURE_MACHINE* Machine) {
  static CHAR8 Buffer[4096];
  SIM_OUT Out = {Buffer, sizeof(Buffer), 0, 0};
  CapturePutMachineComments(&Out, Machine);
  for (size_t At = 0; At < Out.Length;) {
    const CHAR8* Line = Buffer + At;
    const VOID* End = std::memchr(Line, '\n', Out.Length - At);
    if (Out.Overflow || End == nullptr || Line[0] != '#' ||
        std::memchr(Line, 0, static_cast<size_t>(static_cast<const CHAR8*>(End) - Line)) != nullptr) {
      Find("an opening comment that is not one comment line", Line);
    }
    At = static_cast<size_t>(static_cast<const CHAR8*>(End) - Buffer) + 1;
  }
  Out = SIM_OUT{Buffer, sizeof(Buffer), 0, 0};
  CapturePutMachineSection(&Out, Machine);
  SIM_ERROR Error{};
  if (Out.Overflow || !SimLoadScenario(Buffer, Out.Length, "machine.scn", &Error)) {
    std::fprintf(stderr, "%.*s\n%.*s", static_cast<int>(sizeof(Error.Text)), Error.Text,
                 static_cast<int>(Out.Length), Buffer);
    Find("the capture's [machine] section does not load", "machine.scn");
  }
  if (!SameIdentity(SimMachine(), &Machine->Fields)) {
    std::fprintf(stderr, "%.*s", static_cast<int>(Out.Length), Buffer);
    Find("the [machine] section loads as another machine", "machine.scn");
  }
  CHAR8 Name[CAPTURE_DEFAULT_NAME_SIZE];
  std::memset(Name, 0x55, sizeof(Name));
  const CHAR8* File = CaptureDefaultName(Machine, Name, sizeof(Name));
  // The default name is a literal of its own file: compared as a text.
  if (File == Name ? std::memchr(Name, 0, sizeof(Name)) == nullptr : std::strcmp(File, kCaptureDefaultOutput) != 0) {
    Find("a default file name that is neither the serial's, ended within its buffer, nor the default", File);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < kTableAt || Size > kMaxInput) {
    return -1;
  }
  InstallTables(Data, Size);
  CAPTURE_MACHINE First;
  CAPTURE_MACHINE Second;
  CaptureReadMachine(&First);
  CheckMachine(&First);
  CaptureReadMachine(&Second);
  if (!SameMachine(&First, &Second)) {
    Find("the same tables gave another identity a second time", "machine");
  }
  CheckWritten(&First);
  EfiRecordTables(nullptr, nullptr);
  return 0;
}
