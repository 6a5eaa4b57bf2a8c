#pragma once
// The body of the camera-raw fuzzer, shared by fuzz_camera_raw.cpp and the test that replays its
// corpus. One input goes to the raw engine's probe (which must leave the stream where it was) and
// to the reader of the reader table four times: converting, native (16-bit), half size with the
// embedded preview always preferred, and header-only. The reader is called directly, so that an
// exception leaving it is seen here. Each read must fail with the abort flag set and a reason, or
// succeed with a bitmap of the size the parameters record reports, in one of the reader's pixel
// formats; a header-only read leaves the bitmap empty. Faults inside LibRaw that reach memory the
// sanitizers watch (the allocator, memcpy) are theirs to find. VXFuzzCameraRawCheck returns null
// when everything held, else what failed.
#include <cstddef>
#include <cstdint>

#include "base/stream.h"
#include "bitmap/bitmap.h"
#include "codecs/camera_raw/raw_reader.h"
#include "fuzz/reader_contract.h"
#include "io/file_formats.h"
#include "io/io_params.h"
#include "io/reader.h"

namespace vx {

// The longest input the fuzzer tries: a DNG of the smallest size LibRaw develops (22 pixels a
// side) with its directories and an embedded preview fits in a few KB.
constexpr size_t kVXFuzzCameraRawMaxInput = 8192;

enum TVXFuzzRawMode { vxfrConverting, vxfrNative, vxfrHalfEmbedded, vxfrHeader };

inline const char* VXFuzzCameraRawRead(const uint8_t* Data, size_t Size, TVXFuzzRawMode Mode) {
  const TVXReadImageStream reader = VXBuiltinReadFunction(fftRAW);
  if (!reader) return "no reader for the format";
  TVXFuzzRead r(Data, Size);
  r.Params.SetNativePixelFormat(Mode == vxfrNative);
  if (Mode == vxfrHalfEmbedded) {
    r.Params.SetRAW_HalfSize(true);
    r.Params.SetRAW_EmbeddedJpegLoading(vxrlAlways);
  }
  const bool preview = Mode == vxfrHeader;
  if (const char* broken = r.Run(reader, preview)) return broken;
  TVXBitmap& b = r.Bitmap;
  if (preview || r.Failed) return nullptr;
  if (!r.SizeMatches()) return "bitmap size differs from the parameters";
  const TVXPixelFormat pf = b.PixelFormat();
  if (pf != vx24RGB && pf != vx8g && !(Mode == vxfrNative && (pf == vx48RGB || pf == vx16g)))
    return "pixel format the reader does not produce";
  return nullptr;
}

inline const char* VXFuzzCameraRawCheck(const uint8_t* Data, size_t Size) {
  TVXMemoryStream probe(Data, Size);
  probe.Seek(int64_t(Size / 2), soBeginning);
  VXRawEngineAccepts(probe);
  if (probe.Position() != int64_t(Size / 2)) return "the probe moved the stream";
  probe.Seek(0, soBeginning);
  VXRawEngineAccepts(probe);
  for (TVXFuzzRawMode m : {vxfrConverting, vxfrNative, vxfrHalfEmbedded, vxfrHeader})
    if (const char* f = VXFuzzCameraRawRead(Data, Size, m)) return f;
  return nullptr;
}

}  // namespace vx
