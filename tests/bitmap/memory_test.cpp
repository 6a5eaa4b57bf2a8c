#include "bitmap/memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace vx {
namespace {

// Every tagged block, small or large, comes back 64-byte aligned, usable over its whole size, and
// zeroed when it comes from the system allocator; freeing it returns the right raw block (the
// sanitizer build checks that free sees what malloc/calloc handed out).
TEST(AllocMem, TaggedBlocksAreCacheLineAlignedAndFreeCleanly) {
  for (TVXMemoryAllocator allocator : {vxmaSystem, vxmaAuto})
    for (uint64_t size : {uint64_t{0}, uint64_t{1}, uint64_t{63}, uint64_t{4097}, uint64_t{3} << 20}) {
      SCOPED_TRACE(testing::Message() << "allocator " << int(allocator) << ", size " << size);
      auto* p = static_cast<uint8_t*>(VXAllocMem(size, allocator));
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u);
      if (allocator == vxmaSystem)
        for (uint64_t i = 0; i < size; i += 4093) EXPECT_EQ(p[i], 0) << "byte " << i;
      std::memset(p, 0xA5, size);
      VXFreeMem(p, allocator);
    }
}

}  // namespace
}  // namespace vx
