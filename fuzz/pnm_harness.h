#pragma once
// The body of the PBM/PGM/PPM and WBMP fuzzer, shared by fuzz_pnm.cpp and the test that replays
// its corpus. One input is loaded through the IO component as PXM in the converting and in the
// native pixel mode, and as WBMP, and read header-only as both. Each load must either fail with
// the abort flag set and a reason, or succeed with a bitmap of the size the parameters record
// reports, in one of the readers' pixel formats. Whether it fails or not, the bitmap must not hold
// more pixels than the size check allows, nor more than the input can describe (the densest
// rasters hold eight pixels per byte): a huge size declared by a small file is refused before
// allocating. Faults (out-of-bounds access, leaks, overflow) are the sanitizers' to find.
// VXFuzzPnmCheck returns null when everything held, else what failed.
#include <cstddef>
#include <cstdint>

#include "io/vantrix_io.h"
#include "settings/global_settings.h"

namespace vx {

// Longer inputs are not tried: they reach no code that shorter ones cannot, and only slow the
// fuzzer down.
constexpr size_t kVXFuzzPnmMaxInput = 64 * 1024;
constexpr int64_t kVXFuzzPnmPixelsPerByte = 8;

inline const char* VXFuzzPnmLoadCheck(const uint8_t* Data, size_t Size, int32_t Type, bool Native) {
  TVantrixIO io;
  io.SetNativePixelFormat(Native);
  const bool ok = io.LoadFromBuffer(Data, static_cast<int64_t>(Size), Type);
  TVXBitmap& b = *io.VXBitmap();
  if (!b.IsEmpty()) {
    const int64_t pixels = int64_t(b.Width()) * b.Height();
    if (pixels > VXGlobalSettings().MaxImagePixels()) return "bitmap beyond the size check";
    if (pixels > kVXFuzzPnmPixelsPerByte * int64_t(Size)) return "bitmap larger than the input can describe";
  }
  if (ok == io.Aborting()) return "load result disagrees with the abort flag";
  if (!ok) return io.LoadError().empty() ? "failed load without a reason" : nullptr;
  if (b.Width() != io.Params().Width() || b.Height() != io.Params().Height()) return "bitmap size differs from the parameters";
  const TVXPixelFormat pf = b.PixelFormat();
  const bool expected = pf == vx1g || (Type == fftPXM && (pf == vx24RGB || (Native && (pf == vx16g || pf == vx48RGB))));
  if (!expected) return "pixel format the reader does not produce";
  return nullptr;
}

inline const char* VXFuzzPnmCheck(const uint8_t* Data, size_t Size) {
  if (Size > kVXFuzzPnmMaxInput) return nullptr;
  if (const char* f = VXFuzzPnmLoadCheck(Data, Size, fftPXM, false)) return f;
  if (const char* f = VXFuzzPnmLoadCheck(Data, Size, fftPXM, true)) return f;
  if (const char* f = VXFuzzPnmLoadCheck(Data, Size, fftWBMP, false)) return f;
  for (int32_t type : {fftPXM, fftWBMP}) {
    TVantrixIO params;
    const bool ok = params.ParamsFromBuffer(Data, static_cast<int64_t>(Size), type);
    if (!params.VXBitmap()->IsEmpty()) return "header-only read touched the bitmap";
    if (!ok && Size > 0 && params.LoadError().empty()) return "failed header-only read without a reason";
  }
  return nullptr;
}

}  // namespace vx
