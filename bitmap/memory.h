#pragma once
// Allocation of pixel blocks and row buffers.
//   vxmaVCL    the general heap;
//   vxmaSystem zero-initialised blocks from the system allocator;
//   vxmaAuto   blocks of 1 MiB or more from the system allocator, smaller ones from the heap
//              (falling back to the system allocator when the heap fails).
// Blocks from vxmaSystem and vxmaAuto are 64-byte aligned (rows of large images start on a cache
// line, which keeps bulk copies into them at full speed) and carry a tag byte just before the
// address handed out (1 = system block, 0 = heap block), so that VXFreeMem returns each to the
// allocator it came from.
#include <cstddef>
#include <cstdint>

#include "bitmap/pixel_formats.h"

namespace vx {

void* VXAllocMem(uint64_t Size, TVXMemoryAllocator Allocator);
void VXFreeMem(void* Block, TVXMemoryAllocator Allocator);

// For tests of the fallback paths: requests larger than Limit bytes fail as if memory were
// exhausted (0 = no limit). Returns the previous limit.
uint64_t VXSetAllocationLimit(uint64_t Limit);

}  // namespace vx
