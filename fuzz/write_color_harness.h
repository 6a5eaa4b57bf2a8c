#pragma once
// The body of the round-trip fuzzer of the writers' colour conversion (codecs/common/write_color.h),
// shared by fuzz_write_color.cpp and the test that replays its corpus. An input describes a CMYK
// or L*a*b* image, which the PNG writer converts to RGB on its way to the file:
//   byte 0  bit 0: L*a*b* (else CMYK); bit 1: the record holds the built-in CMYK profile as the
//           image's own (CMYK only), so the colours go through it
//   byte 1, 2  width and height (modulo 16, plus 1)
//   the rest  pixel bytes, repeated to fill the rows
// The image is saved as PNG into memory, which must succeed and leave the bitmap as it was; the
// file is loaded back, which must succeed and show exactly the RGB of VXColorSourceRGB24 for the
// same image and record. VXFuzzWriteColorCheck returns null when everything held, else what failed.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "bitmap/bitmap.h"
#include "bitmap/cms.h"
#include "codecs/common/write_color.h"
#include "io/file_formats.h"
#include "io/io_params.h"
#include "io/vantrix_io.h"

namespace vx {

constexpr size_t kVXFuzzWriteColorMaxInput = 3 + 16 * 16 * 4;

inline const char* VXFuzzWriteColorCheck(const uint8_t* Data, size_t Size) {
  if (Size < 3 || Size > kVXFuzzWriteColorMaxInput) return nullptr;
  const bool lab = Data[0] & 1, profile = !lab && (Data[0] & 2);
  const int w = 1 + Data[1] % 16, h = 1 + Data[2] % 16;
  const TVXPixelFormat pf = lab ? vxCIELab : vxCMYK;
  TVXBitmap b;
  if (!b.Allocate(w, h, pf)) return nullptr;
  const size_t rowBytes = size_t(w) * size_t(BitsOf(pf) / 8);
  std::vector<uint8_t> before;
  for (int y = 0; y < h; ++y) {
    auto* row = static_cast<uint8_t*>(b.ScanLine(y));
    for (size_t i = 0; i < rowBytes; ++i) row[i] = Size > 3 ? Data[3 + (size_t(y) * rowBytes + i) % (Size - 3)] : uint8_t(i);
    before.insert(before.end(), row, row + rowBytes);
  }
  const auto unchanged = [&] {
    for (int y = 0; y < h; ++y)
      if (std::memcmp(b.ScanLine(y), before.data() + size_t(y) * rowBytes, rowBytes) != 0) return false;
    return true;
  };

  TVantrixIO io;
  io.SetAttachedVXBitmap(&b);
  TIOParams& p = io.ActiveParams();
  if (profile) {
    const std::vector<uint8_t>& cmyk = VXBuiltInCMYKProfile();
    if (cmyk.empty()) return "the built-in CMYK profile is missing";
    p.InputICCProfile()->LoadFromBuffer(cmyk.data(), cmyk.size());
  }
  std::unique_ptr<TVXBitmap> holder;
  TVXBitmap* expected = VXColorSourceRGB24(b, p, holder);
  if (!expected || expected->PixelFormat() != vx24RGB) return "the RGB form could not be made";
  if (!unchanged()) return "making the RGB form changed the bitmap";

  std::vector<uint8_t> file;
  if (!io.SaveToBuffer(file, fftPNG)) return "the save failed";
  if (!unchanged()) return "the save changed the bitmap";

  TVXBitmap got;
  TVantrixIO back;
  back.SetAttachedVXBitmap(&got);
  if (!back.LoadFromBuffer(file.data(), int64_t(file.size()), fftPNG)) return "the file does not load";
  if (got.Width() != w || got.Height() != h || got.PixelFormat() != vx24RGB) return "the file loads another image";
  for (int y = 0; y < h; ++y)
    if (std::memcmp(got.ScanLine(y), expected->ScanLine(y), size_t(w) * 3) != 0) return "the file's colours differ from the RGB form";
  return nullptr;
}

}  // namespace vx
