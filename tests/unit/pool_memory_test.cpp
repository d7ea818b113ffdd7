// The tool's pool helpers on a firmware whose pool gives no block for a
// request of no bytes (it succeeds and hands back null), as one UEFI
// implementation does: an empty list, such as the disk selection of a
// driver without disk slots, must still be a block of its own.
#include <gtest/gtest.h>

#include "frame/pool_memory.h"
#include "tests/fixture/host_fixture.h"

namespace {

UINTN gLastRequest = 0;
EFI_STATUS(EFIAPI* gHostAllocatePool)(EFI_MEMORY_TYPE, UINTN, VOID**) = nullptr;

EFI_STATUS EFIAPI NoBlockForNoBytes(EFI_MEMORY_TYPE Type, UINTN Size, VOID** Buffer) {
  gLastRequest = Size;
  if (Size == 0) {
    *Buffer = nullptr;
    return EFI_SUCCESS;
  }
  return gHostAllocatePool(Type, Size, Buffer);
}

// The host firmware with that pool in front of its own.
class PoolMemory : public HostFixtureTest {
 protected:
  void StartWithoutEmptyBlocks(UINT32 FailAllocation = 0) {
    HOST_RUN_REQUEST Request;
    Request.FailAllocation = FailAllocation;
    Start(Request);
    gHostAllocatePool = gBS->AllocatePool;
    gBS->AllocatePool = NoBlockForNoBytes;
  }
};

TEST_F(PoolMemory, NoBytesStillGetABlockOfTheirOwn) {
  StartWithoutEmptyBlocks();
  VOID* Empty = AllocateMemory(0);
  ASSERT_NE(nullptr, Empty);
  EXPECT_EQ(1u, gLastRequest);
  VOID* Other = AllocateMemory(0);
  EXPECT_NE(Empty, Other);
  FreeMemory(Empty);
  FreeMemory(Other);
  EXPECT_EQ(Finish().Error, "");  // every block freed once, and nothing else
}

TEST_F(PoolMemory, OtherSizesAreAskedForAsGiven) {
  StartWithoutEmptyBlocks(/*FailAllocation*/ 2);
  VOID* Block = AllocateMemory(24);
  ASSERT_NE(nullptr, Block);
  EXPECT_EQ(24u, gLastRequest);
  FreeMemory(Block);
  EXPECT_EQ(nullptr, AllocateMemory(8));
  EXPECT_EQ(Finish().Error, "");
}

}  // namespace
