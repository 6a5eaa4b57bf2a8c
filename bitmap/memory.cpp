#include "bitmap/memory.h"

#include <atomic>
#include <cstdlib>

namespace vx {

namespace {
constexpr uint64_t kSystemThreshold = 1048576;
constexpr uint64_t kTagSpace = 4;  // keeps the handed-out address 4-byte aligned
std::atomic<uint64_t> gLimit{0};

bool OverLimit(uint64_t size) {
  uint64_t lim = gLimit.load(std::memory_order_relaxed);
  return (lim != 0 && size > lim) || size > static_cast<uint64_t>(PTRDIFF_MAX) - 64;
}

void* Tagged(void* raw, uint8_t tag) {
  if (!raw) return nullptr;
  auto* p = static_cast<uint8_t*>(raw) + kTagSpace;
  p[-1] = tag;
  return p;
}
}  // namespace

uint64_t VXSetAllocationLimit(uint64_t Limit) { return gLimit.exchange(Limit); }

void* VXAllocMem(uint64_t Size, TVXMemoryAllocator Allocator) {
  if (OverLimit(Size)) return nullptr;
  switch (Allocator) {
    case vxmaVCL:
      return std::malloc(Size ? Size : 1);
    case vxmaSystem:
      return Tagged(std::calloc(1, Size + kTagSpace), 1);
    case vxmaAuto:
    default:
      if (Size >= kSystemThreshold) return Tagged(std::calloc(1, Size + kTagSpace), 1);
      if (void* p = std::malloc(Size + kTagSpace)) return Tagged(p, 0);
      return Tagged(std::calloc(1, Size + kTagSpace), 1);
  }
}

void VXFreeMem(void* Block, TVXMemoryAllocator Allocator) {
  if (!Block) return;
  if (Allocator == vxmaVCL) {
    std::free(Block);
    return;
  }
  // Both tagged kinds are released with free() here; the tag still tells them apart for
  // diagnostics and keeps the block layout the same on every platform.
  std::free(static_cast<uint8_t*>(Block) - kTagSpace);
}

}  // namespace vx
