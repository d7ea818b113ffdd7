// Pool memory of the host firmware, with accounting: every allocation is
// recorded, so that a run can be checked to have freed each block exactly
// once and nothing else, and to have asked for boot-services data alone (the
// images' pool type), and the n-th allocation can be made to fail.
#include <sanitizer/asan_interface.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "host_internal.h"

namespace {

// New blocks are filled with this, so code that reads pool memory before
// writing it sees garbage, as it may in firmware.
constexpr unsigned char kUninitialisedByte = 0xAF;

struct POOL_BLOCK {
  UINTN Size;
  unsigned Number;  // 1-based, in allocation order
  bool Freed;
};

// Freed blocks stay allocated (and, under AddressSanitizer, poisoned) until
// the run ends, so their addresses are never handed out again within the run
// and a second FreePool of one is told apart from a FreePool of a new block.
std::map<const VOID*, POOL_BLOCK> gBlocks;
std::vector<std::string> gBadFrees;
std::vector<std::string> gBadTypes;
unsigned gAllocationCount = 0;
UINT32 gFailAllocation = 0;

std::string Hex(const VOID* Address) {
  char Text[32];
  std::snprintf(Text, sizeof(Text), "%p", Address);
  return Text;
}

}  // namespace

void HostPoolReset(UINT32 FailAllocation) {
  HostPoolRelease();
  gBadFrees.clear();
  gBadTypes.clear();
  gAllocationCount = 0;
  gFailAllocation = FailAllocation;
}

EFI_STATUS EFIAPI HostAllocatePool(EFI_MEMORY_TYPE PoolType, UINTN Size, VOID** Buffer) {
  if (Buffer == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  gAllocationCount++;
  if (PoolType != EfiBootServicesData) {
    gBadTypes.push_back("pool allocation #" + std::to_string(gAllocationCount) + " asks for memory type " +
                        std::to_string(PoolType) + ", not boot-services data");
  }
  if (gAllocationCount == gFailAllocation) {
    *Buffer = nullptr;
    return EFI_OUT_OF_RESOURCES;
  }
  // A request no machine can serve fails as it would in firmware.
  if (Size > (UINTN{1} << 32)) {
    *Buffer = nullptr;
    return EFI_OUT_OF_RESOURCES;
  }
  // A block of 0 bytes still gets an address of its own; its one byte is
  // poisoned so that using it is caught.
  VOID* Block = std::malloc(Size == 0 ? 1 : Size);
  if (Block == nullptr) {
    *Buffer = nullptr;
    return EFI_OUT_OF_RESOURCES;
  }
  std::memset(Block, kUninitialisedByte, Size == 0 ? 1 : Size);
  if (Size == 0) {
    ASAN_POISON_MEMORY_REGION(Block, 1);
  }
  gBlocks[Block] = POOL_BLOCK{Size, gAllocationCount, false};
  *Buffer = Block;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI HostFreePool(VOID* Buffer) {
  if (Buffer == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  auto Found = gBlocks.find(Buffer);
  if (Found == gBlocks.end()) {
    gBadFrees.push_back("FreePool of " + Hex(Buffer) + ", which is no pool block");
    return EFI_INVALID_PARAMETER;
  }
  POOL_BLOCK& Block = Found->second;
  if (Block.Freed) {
    gBadFrees.push_back("FreePool of " + Hex(Buffer) + " (pool allocation #" + std::to_string(Block.Number) +
                        ", " + std::to_string(Block.Size) + " bytes) a second time");
    return EFI_INVALID_PARAMETER;
  }
  Block.Freed = true;
  ASAN_POISON_MEMORY_REGION(Buffer, Block.Size == 0 ? 1 : Block.Size);
  return EFI_SUCCESS;
}

unsigned HostPoolAllocationCount() {
  return gAllocationCount;
}

std::vector<HOST_POOL_BLOCK> HostPoolBlocks() {
  std::map<unsigned, HOST_POOL_BLOCK> ByNumber;
  for (const auto& [Address, Block] : gBlocks) {
    ByNumber[Block.Number] = HOST_POOL_BLOCK{Block.Size, Block.Freed};
  }
  std::vector<HOST_POOL_BLOCK> Blocks;
  for (const auto& [Number, Block] : ByNumber) {
    Blocks.push_back(Block);
  }
  return Blocks;
}

void HostPoolCheck(HOST_PROBLEMS& Problems) {
  std::map<unsigned, UINTN> Leaked;  // by allocation number, so they are named in order
  for (const auto& [Address, Block] : gBlocks) {
    if (!Block.Freed) {
      Leaked[Block.Number] = Block.Size;
    }
  }
  for (const auto& [Number, Size] : Leaked) {
    Problems.push_back("pool allocation #" + std::to_string(Number) + " (" + std::to_string(Size) +
                       " bytes) never freed");
  }
  Problems.insert(Problems.end(), gBadFrees.begin(), gBadFrees.end());
  Problems.insert(Problems.end(), gBadTypes.begin(), gBadTypes.end());
}

void HostPoolRelease() {
  for (const auto& [Address, Block] : gBlocks) {
    VOID* Memory = const_cast<VOID*>(Address);
    ASAN_UNPOISON_MEMORY_REGION(Memory, Block.Size == 0 ? 1 : Block.Size);
    std::free(Memory);
  }
  gBlocks.clear();
}
