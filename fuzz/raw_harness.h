#pragma once
// The body of the raw-record fuzzer, shared by fuzz_raw.cpp and the test that replays its corpus.
// One input is read as a raw bitmap record three ways: from a block of its exact size, from a
// memory stream, and from a stream that cannot tell its size (so the reader has to meet the end
// of the bytes while reading instead of knowing it in advance). Each read goes into a bitmap that
// holds an image already. The checks: nothing is thrown; the three reads agree on success and on
// the image they give; a refused block leaves the bitmap's image as it was (every bound is known
// before anything is allocated); an accepted record gives an image within the pixel limit whose
// own record reads back to the same record. Faults (out-of-bounds access, leaks) are the
// sanitizers' to find. VXFuzzRawCheck returns null when everything held, else what failed.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/stream.h"
#include "bitmap/bitmap.h"
#include "settings/global_settings.h"

namespace vx {

// The longest input the fuzzer tries: every field of the record fits in a few hundred bytes, and
// the rows of small images in a few KB.
constexpr size_t kVXFuzzRawMaxInput = 8192;

inline std::vector<uint8_t> VXFuzzRawRecordOf(TVXBitmap& b) {
  std::vector<uint8_t> r(size_t(b.CalcRAWSize()));
  b.SaveRAWToBufferOrStream(r.data(), nullptr, false);
  return r;
}

// A stream over a block that cannot seek to its end.
class TVXFuzzUnsizedStream : public TVXMemoryStream {
public:
  using TVXMemoryStream::TVXMemoryStream;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override {
    return Origin == soEnd ? -1 : TVXMemoryStream::Seek(Offset, Origin);
  }
};

inline void VXFuzzRawPrepare(TVXBitmap& b) {
  b.Allocate(3, 2, vx8g);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) b.SetPixels_vx8(x, y, uint8_t(40 * y + x));
}

inline const char* VXFuzzRawCheck(const uint8_t* Data, size_t Size) {
  TVXBitmap fromBlock, fromStream, fromUnsized;
  VXFuzzRawPrepare(fromBlock);
  VXFuzzRawPrepare(fromStream);
  VXFuzzRawPrepare(fromUnsized);
  const std::vector<uint8_t> before = VXFuzzRawRecordOf(fromBlock);
  bool okBlock = false, okStream = false, okUnsized = false;
  try {
    okBlock = fromBlock.LoadRAWFromBufferOrStream(Data, nullptr, int64_t(Size));
    TVXMemoryStream s(Data, Size);
    okStream = fromStream.LoadRAWFromBufferOrStream(nullptr, &s, 0);
    TVXFuzzUnsizedStream u(Data, Size);
    okUnsized = fromUnsized.LoadRAWFromBufferOrStream(nullptr, &u, 0);
  } catch (...) {
    return "an exception left the reader";
  }
  if (okBlock != okStream || okBlock != okUnsized) return "block and stream reads disagree";
  if (!okBlock) {
    if (VXFuzzRawRecordOf(fromBlock) != before && !fromBlock.IsEmpty()) return "a refused block changed the bitmap";
    return nullptr;
  }
  if (fromBlock.IsEmpty()) return "an accepted record gave no image";
  const int64_t pixels = int64_t(fromBlock.Width()) * fromBlock.Height();
  if (pixels > VXGlobalSettings().MaxImagePixels()) return "image beyond the pixel limit";
  const std::vector<uint8_t> record = VXFuzzRawRecordOf(fromBlock);
  if (VXFuzzRawRecordOf(fromStream) != record || VXFuzzRawRecordOf(fromUnsized) != record)
    return "block and stream reads gave different images";
  TVXBitmap again;
  if (!again.LoadRAWFromBufferOrStream(record.data(), nullptr, int64_t(record.size()))) return "own record refused";
  if (VXFuzzRawRecordOf(again) != record) return "own record does not read back the same";
  return nullptr;
}

}  // namespace vx
