#pragma once
// The body of the platform codec fuzzers (fuzz_webp.cpp, fuzz_heif.cpp, fuzz_jp2.cpp, fuzz_jxl.cpp
// and fuzz_jxr.cpp, and fuzz_adapters.cpp for the service around them), shared with the test that
// replays their corpora. One input goes to
// one adapter: its probe on the leading bytes, then its decode three times (converting, native
// pixel format, header only), each inside the reader boundary the service puts around it. Each
// decode must fail with a reason, or succeed with a bitmap of the size the parameters report
// (reduced decodes are not asked for), in a format the adapters produce, with an alpha channel of
// the bitmap's size when there is one; a header-only decode leaves the bitmap empty. Faults inside
// the libraries or the adapters (out-of-bounds access, leaks, an error escaping) are the
// sanitizers' to find. VXFuzzPlatformCodecCheck returns null when everything held, else what failed.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "bitmap/bitmap.h"
#include "codecs/heif/heif_codec.h"
#include "codecs/jp2/jp2_codec.h"
#include "codecs/jxl/jxl_codec.h"
#include "codecs/jxr/jxr_codec.h"
#include "codecs/webp/webp_codec.h"
#include "fuzz/reader_contract.h"
#include "io/io_params.h"
#include "io/reader.h"

namespace vx {

// The longest input the fuzzers try: the seeds are below 2 KB, and every box, chunk and marker
// structure of these formats fits in a few KB.
constexpr size_t kVXFuzzPlatformCodecMaxInput = 8192;

inline const char* VXFuzzPlatformCodecDecode(const TVXPlatformCodec& Codec, const uint8_t* Data, size_t Size,
                                             bool Native, bool Preview) {
  TVXBitmap b;
  TIOParams params;
  params.SetNativePixelFormat(Native);
  bool aborting = false;
  TProgressRec progress;
  progress.Aborting = &aborting;
  try {
    VXGuardReader(progress, [&] { Codec.Decode(Data, Size, b, params, progress, Preview); });
  } catch (...) {
    return "an exception left the reader boundary";
  }
  if (aborting) return progress.AbortReason.empty() ? "failure without a reason" : nullptr;
  if (Preview) return b.IsEmpty() ? nullptr : "header-only read touched the bitmap";
  if (b.IsEmpty()) return "success without an image";
  if (b.Width() != params.Width() || b.Height() != params.Height()) return "bitmap size differs from the parameters";
  const TVXPixelFormat pf = b.PixelFormat();
  if (pf != vx24RGB && !(Native && (pf == vx8g || pf == vx16g || pf == vx48RGB)))
    return "pixel format the adapters do not produce";
  if (b.HasAlphaChannel() && (b.AlphaChannelOpt()->Width() != b.Width() || b.AlphaChannelOpt()->Height() != b.Height()))
    return "alpha channel size differs from the bitmap";
  return nullptr;
}

inline const char* VXFuzzPlatformCodecCheck(const TVXPlatformCodec& Codec, const uint8_t* Data, size_t Size) {
  Codec.Probe(Data, std::min(Size, kVXCodecProbeBytes));
  if (const char* f = VXFuzzPlatformCodecDecode(Codec, Data, Size, false, false)) return f;
  if (const char* f = VXFuzzPlatformCodecDecode(Codec, Data, Size, true, false)) return f;
  return VXFuzzPlatformCodecDecode(Codec, Data, Size, false, true);
}

inline const char* VXFuzzWebPCheck(const uint8_t* Data, size_t Size) { return VXFuzzPlatformCodecCheck(kVXWebPCodec, Data, Size); }
inline const char* VXFuzzHEIFCheck(const uint8_t* Data, size_t Size) { return VXFuzzPlatformCodecCheck(kVXHEIFCodec, Data, Size); }
inline const char* VXFuzzJP2Check(const uint8_t* Data, size_t Size) { return VXFuzzPlatformCodecCheck(kVXJP2Codec, Data, Size); }
inline const char* VXFuzzJXLCheck(const uint8_t* Data, size_t Size) { return VXFuzzPlatformCodecCheck(kVXJXLCodec, Data, Size); }
inline const char* VXFuzzJXRCheck(const uint8_t* Data, size_t Size) { return VXFuzzPlatformCodecCheck(kVXJXRCodec, Data, Size); }

// The adapters' service as the registry and DICOM reach it, whatever the input's format: detection
// by each adapter id, the registry reader (which picks the adapter by probe, or fails saying none
// reads the file) in full and header-only, and the decode from memory. The reads keep the reader
// contract (reader_contract.h); detection must agree with the adapter the reader picks.
inline const char* VXFuzzAdaptersCheck(const uint8_t* Data, size_t Size) {
  const size_t head = std::min(Size, kVXCodecProbeBytes);
  const TVXPlatformCodec* chosen = VXPlatformCodecFor(Data, head);
  for (const TVXPlatformCodec* c : VXPlatformCodecList()) {
    bool want = false;  // some adapter of this id accepts the leading bytes
    for (const TVXPlatformCodec* d : VXPlatformCodecList()) want = want || (d->FileType == c->FileType && d->Probe(Data, head));
    TVXMemoryStream s(Data, Size);
    if (VXPlatformCodecProbe(s, c->FileType) != want) return "detection disagrees with the adapters' probes";
  }
  for (bool preview : {false, true}) {
    TVXFuzzRead r(Data, Size);
    if (const char* f = r.Run(&VXReadPlatformCodecImage, preview)) return f;
    if (!chosen && !r.Failed) return "the service read what no adapter's probe accepts";
    if (!r.Failed && !preview && !r.SizeMatches()) return "bitmap size differs from the parameters";
  }
  TVXBitmap b;
  TIOParams params;
  bool aborting = false;
  TProgressRec progress;
  progress.Aborting = &aborting;
  try {
    VXGuardReader(progress, [&] { VXPlatformCodecDecode(Data, Size, b, params, progress, false); });
  } catch (...) {
    return "an exception left the reader boundary";
  }
  if (aborting && progress.AbortReason.empty()) return "failure without a reason";
  if (!aborting && !chosen) return "the memory decode read what no adapter's probe accepts";
  return nullptr;
}

}  // namespace vx
