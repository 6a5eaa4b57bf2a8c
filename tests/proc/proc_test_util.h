#pragma once
// Small helpers of the processing-component tests: patterned images and whole-image comparison.
#include <cstdint>
#include <cstring>
#include <random>

#include "bitmap/bitmap.h"
#include "proc/vantrix_proc.h"

namespace vx::test {

inline void FillRandomRows(TVXBitmap& b, uint32_t seed) {
  std::mt19937 rng(seed);
  const int bytes = (b.Width() * b.BitCount() + 7) / 8;
  for (int y = 0; y < b.Height(); ++y) {
    auto* p = static_cast<uint8_t*>(b.ScanLine(y));
    for (int i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(rng());
  }
}

// Same size, format and pixel bytes.
inline bool SameImage(TVXBitmap& a, TVXBitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height() || a.PixelFormat() != b.PixelFormat()) return false;
  const int bytes = (a.Width() * a.BitCount() + 7) / 8;
  for (int y = 0; y < a.Height(); ++y) {
    std::vector<uint8_t> ra(static_cast<size_t>(bytes));
    std::memcpy(ra.data(), a.ScanLine(y), ra.size());
    if (std::memcmp(ra.data(), b.ScanLine(y), ra.size()) != 0) return false;
  }
  return true;
}

inline std::unique_ptr<TVXBitmap> Filled(int w, int h, uint8_t v) {
  auto b = std::make_unique<TVXBitmap>(w, h, vx24RGB);
  b->Fill(v);
  return b;
}

inline std::unique_ptr<TVXBitmap> RandomRGB(int w, int h, uint32_t seed) {
  auto b = std::make_unique<TVXBitmap>(w, h, vx24RGB);
  FillRandomRows(*b, seed);
  return b;
}

// A random vx24RGB image, a copy of it as it was, and a component with an owner (so AutoUndo
// is on) bound to it: the setting of the operations' undo and "changes nothing" checks.
struct TUndoRig {
  TUndoRig(int w, int h, uint32_t seed) : b(RandomRGB(w, h, seed)), p(new TVantrixProc(&owner)) {
    orig.AssignEx(b.get(), false);
    p->SetAttachedVXBitmap(b.get());
  }
  bool Unchanged() { return SameImage(*b, orig); }
  std::unique_ptr<TVXBitmap> b;
  TVXBitmap orig;
  TVXComponent owner;
  TVantrixProc* p;  // owned by owner
};

}  // namespace vx::test
