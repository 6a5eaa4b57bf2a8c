#include "bitmap/memory.h"

#include <atomic>
#include <cstdlib>

namespace vx {

namespace {
constexpr uint64_t kSystemThreshold = 1048576;
// Tagged blocks are handed out 64-byte aligned (a cache line, the widest vector store): rows of
// large images start on a line, which keeps bulk copies into them (the kernel's file reads, memcpy)
// at full speed. The two bytes before the address hold the distance to the raw block and the tag.
constexpr uint64_t kAlign = 64;
constexpr uint64_t kTagSpace = kAlign + 2;
std::atomic<uint64_t> gLimit{0};

bool OverLimit(uint64_t size) {
  uint64_t lim = gLimit.load(std::memory_order_relaxed);
  return (lim != 0 && size > lim) || size > static_cast<uint64_t>(PTRDIFF_MAX) - 2 * kAlign;
}

void* Tagged(void* raw, uint8_t tag) {
  if (!raw) return nullptr;
  const auto start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (start + 2 + kAlign - 1) & ~uintptr_t{kAlign - 1};
  auto* p = reinterpret_cast<uint8_t*>(aligned);
  p[-2] = static_cast<uint8_t>(aligned - start);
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
  auto* p = static_cast<uint8_t*>(Block);
  std::free(p - p[-2]);
}

}  // namespace vx
