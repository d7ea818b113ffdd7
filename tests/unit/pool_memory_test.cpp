// The tool's pool helpers on a firmware whose pool gives no block for a
// request of no bytes (it succeeds and hands back null), as one UEFI
// implementation does: an empty list, such as the disk selection of a
// driver without disk slots, must still be a block of its own.
#include <gtest/gtest.h>

#include "cmdline_fake_firmware.h"
#include "frame/pool_memory.h"

namespace {

UINTN gLastRequest = 0;

EFI_STATUS EFIAPI NoBlockForNoBytes(EFI_MEMORY_TYPE Type, UINTN Size, VOID** Buffer) {
  gLastRequest = Size;
  if (Size == 0) {
    *Buffer = nullptr;
    return EFI_SUCCESS;
  }
  return CMDLINE_FAKE_FIRMWARE::AllocatePoolFake(Type, Size, Buffer);
}

TEST(PoolMemory, NoBytesStillGetABlockOfTheirOwn) {
  CMDLINE_FAKE_FIRMWARE Fake;
  Fake.BootServices.AllocatePool = NoBlockForNoBytes;
  VOID* Empty = AllocateMemory(0);
  ASSERT_NE(nullptr, Empty);
  EXPECT_EQ(1u, gLastRequest);
  VOID* Other = AllocateMemory(0);
  EXPECT_NE(Empty, Other);
  FreeMemory(Empty);
  FreeMemory(Other);
  EXPECT_TRUE(Fake.Pool.empty());
  EXPECT_EQ(0u, Fake.BadFrees);
}

TEST(PoolMemory, OtherSizesAreAskedForAsGiven) {
  CMDLINE_FAKE_FIRMWARE Fake;
  Fake.BootServices.AllocatePool = NoBlockForNoBytes;
  VOID* Block = AllocateMemory(24);
  ASSERT_NE(nullptr, Block);
  EXPECT_EQ(24u, gLastRequest);
  FreeMemory(Block);
  Fake.FailAllocation = Fake.Allocations + 1;
  EXPECT_EQ(nullptr, AllocateMemory(8));
  EXPECT_TRUE(Fake.Pool.empty());
}

}  // namespace
