// The JPEG XL writer (see jxl_writer.h): the bitmap's rows interleaved into the buffer the
// encoder takes (colour samples in red, green, blue order, then alpha), the settings and the
// metadata boxes, then the encoder's output copied to the stream as it comes.
#include "codecs/jxl/jxl_writer.h"

#include <jxl/encode.h>
#include <jxl/thread_parallel_runner.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codecs/common/byte_rows.h"
#include "codecs/common/row_progress.h"
#include "codecs/common/write_color.h"
#include "codecs/common/write_source.h"
#include "codecs/exif/exif_write.h"
#include "io/writer.h"
#include "settings/global_settings.h"

namespace vx {

namespace {

constexpr float kMaxDistance = 25.0f;  // the library's range of distances is 0 .. 25
constexpr int kMinEffort = 1, kMaxEffort = 9;
// libjxl's lossless coder at efforts 8 and 9 aborts the whole process on some images of few
// distinct values (an internal check of its entropy coder, "enc_ans.cc: n <= 255": 3 x 1 grey
// pixels of 0 and 255 are enough, and 9 x 8 in colour), in the 0.7 release and, by the library's
// own report, still in 0.11.0. Its lossy coder at those efforts gives some small pictures back
// far from the original (11 x 6 16-bit colour pixels of 4 x 4 blocks, distance 2.3: a mean error
// of 36 levels in 255, where efforts 3 to 7 give 9 to 12). Below the first release that may have
// the fixes, coding runs at effort 7 at most.
constexpr int kSafeEffort = 7;
// The same releases' lossless coder of 32-bit floating-point samples gives some images back
// scaled (23 x 4 grey pixels of multiples of 1/255 come back 256 times too small, 48 x 32 of the
// same values exactly); lossless floating-point grey is written as 16-bit grey with them.
constexpr uint32_t kFirstTrustedVersion = 12000;  // 0.12.0, as JxlEncoderVersion counts
constexpr size_t kOutputChunk = size_t(1) << 16;  // the encoder's output goes to the stream in pieces of this size

struct TEncoderFree {
  void operator()(JxlEncoder* e) const { JxlEncoderDestroy(e); }
};
struct TRunnerFree {
  void operator()(void* r) const { JxlThreadParallelRunnerDestroy(r); }
};

// The pixels as the encoder takes them: Colour samples (1 grey, 3 RGB) of Type, and 8-bit alpha
// when Alpha, from Source (the bitmap or its converted copy).
struct TLayout {
  TVXBitmap* Source = nullptr;
  int Colour = 3;
  JxlDataType Type = JXL_TYPE_UINT8;
  bool Alpha = false;
  bool Converted = false;       // the colours were converted from CMYK or L*a*b*
  bool ThroughProfile = false;  // ... through the image's profile into the output profile
  size_t SampleBytes() const { return Type == JXL_TYPE_UINT8 ? 1 : Type == JXL_TYPE_UINT16 ? 2 : 4; }
  uint32_t Channels() const { return uint32_t(Colour + (Alpha ? 1 : 0)); }
};

// The source in a pixel format the writer encodes (see jxl_writer.h), converting into Holder.
// False when the copy cannot be made.
bool ChooseLayout(TVXBitmap& Bitmap, TIOParams& P, bool Lossless, std::unique_ptr<TVXBitmap>& Holder, TLayout& L) {
  L.Source = &Bitmap;
  switch (Bitmap.PixelFormat()) {
    case vx8g: L.Colour = 1; break;
    case vx16g: L.Colour = 1, L.Type = JXL_TYPE_UINT16; break;
    case vx32f:
      L.Colour = 1, L.Type = JXL_TYPE_FLOAT;
      if (Lossless && JxlEncoderVersion() < kFirstTrustedVersion) {
        L.Source = VXSourceAs(Bitmap, vx16g, Holder, false);
        L.Type = JXL_TYPE_UINT16;
        VXAddWarning(P, "this libjxl release does not code floating-point samples losslessly: they were written as "
                        "16-bit grey");
      }
      break;
    case vx48RGB: L.Type = JXL_TYPE_UINT16; break;
    case vx24RGB:
    case vx32RGB: break;  // vx32RGB's rows are read as they are, its fourth byte left out
    case vx1g:
      L.Colour = 1;
      L.Source = VXSourceAs(Bitmap, vx8g, Holder, false);
      break;
    case vx8p: L.Source = VXSourceAs(Bitmap, vx24RGB, Holder, false); break;
    case vxCMYK:
      L.Source = VXColorSourceRGB24(Bitmap, P, Holder, &L.ThroughProfile);
      L.Converted = true;
      VXAddWarning(P, L.ThroughProfile ? "the JPEG XL writer does not take CMYK pixels: they were converted to RGB "
                                         "through the image's colour profile"
                                       : "the JPEG XL writer does not take CMYK pixels: they were converted to RGB");
      break;
    case vxCIELab:
      L.Source = VXColorSourceRGB24(Bitmap, P, Holder);
      L.Converted = true;
      VXAddWarning(P, "the JPEG XL writer does not take L*a*b* pixels: they were converted to RGB");
      break;
    default: return false;
  }
  return L.Source != nullptr;
}

// Row y of the source as the encoder's interleaved samples at Out, alpha from Alpha's row.
void PackRow(const TLayout& L, TVXBitmap* Alpha, int y, uint8_t* Out) {
  const int w = L.Source->Width();
  const auto* s = static_cast<const uint8_t*>(L.Source->ScanLine(y));
  const uint8_t* a = Alpha ? static_cast<const uint8_t*>(Alpha->ScanLine(y)) : nullptr;
  const size_t n = L.Channels();
  switch (L.Source->PixelFormat()) {
    case vx8g:
      if (!a) return void(std::memcpy(Out, s, size_t(w)));
      for (int x = 0; x < w; ++x) Out[2 * x] = s[x], Out[2 * x + 1] = a[x];
      return;
    case vx24RGB:
    case vx32RGB: {
      if (!a && L.Source->PixelFormat() == vx24RGB) return VXCopySwapRedBlue(s, Out, w);
      const size_t step = L.Source->PixelFormat() == vx24RGB ? 3 : 4;
      for (int x = 0; x < w; ++x, s += step, Out += n) {
        Out[0] = s[2], Out[1] = s[1], Out[2] = s[0];
        if (a) Out[3] = a[x];
      }
      return;
    }
    case vx16g:
    case vx48RGB: {
      auto* o = reinterpret_cast<uint16_t*>(Out);
      if (!a) return void(std::memcpy(o, s, size_t(w) * size_t(L.Colour) * 2));
      const auto* p = reinterpret_cast<const uint16_t*>(s);
      for (int x = 0; x < w; ++x, o += n, p += L.Colour) {
        for (int c = 0; c < L.Colour; ++c) o[c] = p[c];
        o[L.Colour] = uint16_t(a[x] * 257);
      }
      return;
    }
    case vx32f: {
      auto* o = reinterpret_cast<float*>(Out);
      if (!a) return void(std::memcpy(o, s, size_t(w) * 4));
      const auto* p = reinterpret_cast<const float*>(s);
      for (int x = 0; x < w; ++x) o[2 * x] = p[x], o[2 * x + 1] = float(a[x]) / 255.0f;
      return;
    }
    default: return;
  }
}

// The colour description of the file (see jxl_writer.h): an ICC profile into Icc, or the sRGB
// encoding when Icc stays empty.
void ChooseProfile(TIOParams& P, const TLayout& L, std::vector<uint8_t>& Icc) {
  const std::string want = L.Colour == 3 ? "RGB " : "GRAY";
  auto take = [&](const TVXICC& icc, const char* which) {
    if (icc.IsSRGB() || icc.IsEmpty()) return;
    if (!icc.IsValid())
      return VXAddWarning(P, std::string("the ") + which + " colour profile is not a valid ICC profile: it was left out");
    if (VXICCColorSpace(icc.Raw()) != want)
      return VXAddWarning(P, std::string("the ") + which + " colour profile does not describe the JPEG XL file's " +
                                 (L.Colour == 3 ? "RGB" : "grey") + " pixels: it was left out");
    Icc = icc.Raw();
  };
  if (L.ThroughProfile) return take(*P.OutputICCProfile(), "output");
  if (!P.HasInputICCProfile()) return;
  const TVXICC& in = *P.InputICCProfile();
  if (in.IsApplied()) return take(*P.OutputICCProfile(), "output");
  if (L.Converted)
    return VXAddWarning(P, "the image's colour profile describes colours other than the RGB written: it was left out");
  take(in, "image's");
}

// The Exif box's contents: the offset of the TIFF header after the offset field (0), then the
// block without the APP1 identifier. Empty when there is nothing to write or it is too large. The
// resolution alone makes a block only when it is not the default a file without one loads with.
std::vector<uint8_t> ExifBox(TIOParams& P, const TLayout& L, bool HasIcc) {
  const TVXVantrixGlobalSettings& gs = VXGlobalSettings();
  const bool resolution = P.DpiX() > 0 && P.DpiY() > 0 && (P.DpiX() != gs.DefaultDPIX() || P.DpiY() != gs.DefaultDPIY());
  if (!VXExifHasData(P) && !resolution) return {};
  TVXExifBlockInfo info;
  info.XResolution = P.EXIF_XResolution() > 0 ? P.EXIF_XResolution() : std::max(P.DpiX(), 0);
  info.YResolution = P.EXIF_YResolution() > 0 ? P.EXIF_YResolution() : std::max(P.DpiY(), 0);
  info.Width = uint32_t(L.Source->Width());
  info.Height = uint32_t(L.Source->Height());
  info.Components = L.Colour;
  info.HasICCProfile = HasIcc;
  std::vector<uint8_t> block;
  std::vector<std::string> warnings;
  const bool ok = VXExifBuildBlock(P, info, block, warnings);
  for (const std::string& w : warnings) VXAddWarning(P, w);
  constexpr size_t kIdentifier = 6;  // "Exif", two NULs
  if (!ok || block.size() <= kIdentifier) {
    VXAddWarning(P, "the Exif data was left out: it passes the 64 KB an Exif block holds");
    return {};
  }
  std::vector<uint8_t> box(4, 0);
  box.insert(box.end(), block.begin() + kIdentifier, block.end());
  return box;
}

std::string EncoderFailure(JxlEncoder* Enc) {
  switch (JxlEncoderGetError(Enc)) {
    case JXL_ENC_ERR_OOM: return "not enough memory to encode the JPEG XL image";
    case JXL_ENC_ERR_NOT_SUPPORTED: return "libjxl cannot encode this image: the settings are not supported";
    case JXL_ENC_ERR_BAD_INPUT: return "libjxl refused the image's data";
    default: return "libjxl could not encode the image";
  }
}

// The distance and effort the encoder gets (see jxl_writer.h). False when the distance is not a
// number.
bool ChooseSettings(TIOParams& P, bool& Lossless, float& Distance, int& Effort, TProgressRec& Progress) {
  const double d = P.JXL_Distance();
  if (std::isnan(d)) return VXAbort(Progress, "the JPEG XL distance is not a number");
  const double used = std::clamp(d, 0.0, double(kMaxDistance));
  if (used != d)
    VXAddWarning(P, "the JPEG XL distance " + std::to_string(d) + " is outside 0 .. 25: " + std::to_string(used) +
                        " was used");
  Distance = float(used);
  Lossless = P.JXL_Lossless() || Distance == 0;
  Effort = std::clamp<int>(P.JXL_Effort(), kMinEffort, kMaxEffort);
  if (Effort != P.JXL_Effort())
    VXAddWarning(P, "the JPEG XL effort " + std::to_string(P.JXL_Effort()) + " is outside 1 .. 9: " +
                        std::to_string(Effort) + " was used");
  if (Effort > kSafeEffort && JxlEncoderVersion() < kFirstTrustedVersion) {
    VXAddWarning(P, std::string(Lossless ? "lossless" : "lossy") + " JPEG XL coding ran at effort " +
                        std::to_string(kSafeEffort) + ", not " + std::to_string(Effort) +
                        ": this libjxl release can fail at higher efforts");
    Effort = kSafeEffort;
  }
  return true;
}

bool WriteJXL(TVXStream& S, TVXBitmap& Bitmap, TIOParams& P, TProgressRec& Progress) {
  if (Bitmap.IsEmpty()) return VXAbort(Progress, "no image to save");
  bool lossless = false;
  float distance = 1;
  int effort = 7;
  if (!ChooseSettings(P, lossless, distance, effort, Progress)) return false;
  std::unique_ptr<TVXBitmap> holder;
  TLayout L;
  if (!ChooseLayout(Bitmap, P, lossless, holder, L)) return VXAbort(Progress, "not enough memory to convert the image for the JPEG XL file");
  TVXBitmap* alpha = VXHasTransparency(Bitmap) ? Bitmap.AlphaChannelOpt() : nullptr;
  if (alpha && (alpha->Width() != Bitmap.Width() || alpha->Height() != Bitmap.Height() || alpha->PixelFormat() != vx8g)) {
    VXAddWarning(P, "the alpha channel does not match the image: it was left out");
    alpha = nullptr;
  }
  L.Alpha = alpha != nullptr;
  const int w = L.Source->Width(), h = L.Source->Height();

  // The pixels, interleaved.
  const size_t rowBytes = size_t(w) * L.Channels() * L.SampleBytes();
  std::vector<uint8_t> pixels(rowBytes * size_t(h));
  {
    TVXBitmapAccessGuard srcAccess(*L.Source, TVXDataAccess{vxdRead});
    std::unique_ptr<TVXBitmapAccessGuard> alphaAccess;
    if (alpha) alphaAccess = std::make_unique<TVXBitmapAccessGuard>(*alpha, TVXDataAccess{vxdRead});
    TVXRowProgress progress(Progress, 2 * int64_t(h));  // the rows taken, then the rows encoded at once
    for (int y = 0; y < h; ++y) {
      PackRow(L, alpha, y, pixels.data() + size_t(y) * rowBytes);
      if (!progress.Step(y + 1)) return false;
    }
  }

  std::unique_ptr<JxlEncoder, TEncoderFree> enc(JxlEncoderCreate(nullptr));
  if (!enc) return VXAbort(Progress, "libjxl could not be initialised");
  std::unique_ptr<void, TRunnerFree> runner;
  const int threads = VXGlobalSettings().ThreadsFor(w, h);
  if (threads > 1) {
    runner.reset(JxlThreadParallelRunnerCreate(nullptr, size_t(threads)));
    if (!runner || JxlEncoderSetParallelRunner(enc.get(), JxlThreadParallelRunner, runner.get()) != JXL_ENC_SUCCESS)
      return VXAbort(Progress, "libjxl's threads could not be started");
  }
  auto fail = [&] { return VXAbort(Progress, EncoderFailure(enc.get())); };

  std::vector<uint8_t> icc;
  ChooseProfile(P, L, icc);
  JxlBasicInfo info;
  JxlEncoderInitBasicInfo(&info);
  info.xsize = uint32_t(w);
  info.ysize = uint32_t(h);
  info.num_color_channels = uint32_t(L.Colour);
  info.bits_per_sample = uint32_t(L.SampleBytes() * 8);
  info.exponent_bits_per_sample = L.Type == JXL_TYPE_FLOAT ? 8 : 0;
  // Lossy coding goes through the format's internal colour space, from which the decoder gives
  // back the colours of a profile it can describe itself; those of an ICC profile it cannot come
  // back in another space. With an ICC profile the pixels are therefore coded in their own space.
  info.uses_original_profile = lossless || !icc.empty() ? JXL_TRUE : JXL_FALSE;
  if (L.Alpha) {
    info.num_extra_channels = 1;
    info.alpha_bits = 8;
  }
  if (JxlEncoderSetBasicInfo(enc.get(), &info) != JXL_ENC_SUCCESS) return fail();
  if (L.Alpha) {
    JxlExtraChannelInfo extra;
    JxlEncoderInitExtraChannelInfo(JXL_CHANNEL_ALPHA, &extra);
    extra.bits_per_sample = 8;
    if (JxlEncoderSetExtraChannelInfo(enc.get(), 0, &extra) != JXL_ENC_SUCCESS) return fail();
  }
  if (!icc.empty()) {
    if (JxlEncoderSetICCProfile(enc.get(), icc.data(), icc.size()) != JXL_ENC_SUCCESS) {
      VXAddWarning(P, "libjxl refused the image's colour profile: it was left out");
      icc.clear();
    }
  }
  if (icc.empty()) {
    JxlColorEncoding colour;
    JxlColorEncodingSetToSRGB(&colour, L.Colour == 1 ? JXL_TRUE : JXL_FALSE);
    if (JxlEncoderSetColorEncoding(enc.get(), &colour) != JXL_ENC_SUCCESS) return fail();
  }

  // The boxes go before the code stream.
  const std::vector<uint8_t> exif = ExifBox(P, L, !icc.empty());
  const std::string& xmp = P.XMP_Info();
  if (!exif.empty() || !xmp.empty()) {
    if (JxlEncoderUseContainer(enc.get(), JXL_TRUE) != JXL_ENC_SUCCESS || JxlEncoderUseBoxes(enc.get()) != JXL_ENC_SUCCESS)
      return fail();
    if (!exif.empty() && JxlEncoderAddBox(enc.get(), "Exif", exif.data(), exif.size(), JXL_FALSE) != JXL_ENC_SUCCESS)
      return fail();
    if (!xmp.empty() &&
        JxlEncoderAddBox(enc.get(), "xml ", reinterpret_cast<const uint8_t*>(xmp.data()), xmp.size(), JXL_FALSE) !=
            JXL_ENC_SUCCESS)
      return fail();
    JxlEncoderCloseBoxes(enc.get());
  }

  JxlEncoderFrameSettings* frame = JxlEncoderFrameSettingsCreate(enc.get(), nullptr);
  if (!frame || JxlEncoderFrameSettingsSetOption(frame, JXL_ENC_FRAME_SETTING_EFFORT, effort) != JXL_ENC_SUCCESS)
    return fail();
  if (lossless ? JxlEncoderSetFrameLossless(frame, JXL_TRUE) != JXL_ENC_SUCCESS
               : JxlEncoderSetFrameDistance(frame, distance) != JXL_ENC_SUCCESS)
    return fail();
  const JxlPixelFormat format = {L.Channels(), L.Type, JXL_NATIVE_ENDIAN, 0};
  if (JxlEncoderAddImageFrame(frame, &format, pixels.data(), pixels.size()) != JXL_ENC_SUCCESS) return fail();
  JxlEncoderCloseInput(enc.get());

  std::vector<uint8_t> chunk(kOutputChunk);
  for (;;) {
    uint8_t* next = chunk.data();
    size_t avail = chunk.size();
    const JxlEncoderStatus s = JxlEncoderProcessOutput(enc.get(), &next, &avail);
    if (s == JXL_ENC_ERROR) return fail();
    S.WriteBuffer(chunk.data(), int64_t(next - chunk.data()));
    if (s == JXL_ENC_SUCCESS) break;
  }
  TVXRowProgress(Progress, 2 * int64_t(h)).Step(2 * int64_t(h), true);
  return true;
}

}  // namespace

void VXWriteJXL(TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress) {
  WriteJXL(Stream, Bitmap, IOParams, Progress);
}

}  // namespace vx
