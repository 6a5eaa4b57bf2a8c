// The WebP writer (see webp_writer.h): pictures handed to libwebp's encoder from the bitmap's
// rows (24-bit colour straight from the rows' memory block when there is no alpha to keep), the
// metadata chunks and the animation put together by libwebpmux.
#include "codecs/webp/webp_writer.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "codecs/common/row_progress.h"
#include "codecs/common/write_color.h"
#include "codecs/common/write_source.h"
#include "codecs/exif/exif_write.h"
#include "io/file_formats.h"
#include "io/writer.h"

namespace vx {

namespace {

// The largest side a WebP picture may have.
constexpr int kMaxSide = WEBP_MAX_DIMENSION;

// libwebp's encoder failures as it names them.
std::string EncodeErrorText(WebPEncodingError e) {
  // Any code not named below comes out as "error" and its number, so the reason always says
  // something.
  switch (e) {
    case VP8_ENC_ERROR_OUT_OF_MEMORY:
    case VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY: return "out of memory";
    case VP8_ENC_ERROR_NULL_PARAMETER: return "null parameter";
    case VP8_ENC_ERROR_INVALID_CONFIGURATION: return "invalid configuration";
    case VP8_ENC_ERROR_BAD_DIMENSION: return "bad picture size";
    case VP8_ENC_ERROR_PARTITION0_OVERFLOW: return "first partition larger than 512 KB";
    case VP8_ENC_ERROR_PARTITION_OVERFLOW: return "partition larger than 16 MB";
    case VP8_ENC_ERROR_BAD_WRITE: return "the output could not be written";
    case VP8_ENC_ERROR_FILE_TOO_BIG: return "the file would be larger than 4 GB";
    case VP8_ENC_ERROR_USER_ABORT: return "cancelled";
    default: return "error " + std::to_string(int(e));
  }
}

// The coding settings of the record; false (and the save failed) for a quality or method out of
// range or a configuration libwebp refuses.
bool MakeConfig(TIOParams& P, WebPConfig& Config, TProgressRec& Progress) {
  // The ranges are checked before libwebp sees the settings so that the reason names the field and
  // its value, e.g. a quality of 101 fails with "not 101".
  if (P.WEBP_Quality() < 0 || P.WEBP_Quality() > 100)
    return VXAbort(Progress, "the WebP quality must be 0 to 100, not " + std::to_string(P.WEBP_Quality()));
  if (P.WEBP_Method() < 0 || P.WEBP_Method() > 6)
    return VXAbort(Progress, "the WebP method must be 0 to 6, not " + std::to_string(P.WEBP_Method()));
  // WebPConfigInit fills libwebp's defaults; only lossless, quality, method and exact are set from
  // the record, everything else keeps its default.
  if (!WebPConfigInit(&Config)) return VXAbort(Progress, "libwebp could not be initialised");
  Config.lossless = P.WEBP_Lossless() ? 1 : 0;
  Config.quality = float(P.WEBP_Quality());
  Config.method = P.WEBP_Method();
  // Lossless keeps the colour of fully transparent pixels too.
  Config.exact = Config.lossless;
  // The range checks above cover single fields only; this catches anything else libwebp rejects in
  // the finished configuration.
  if (!WebPValidateConfig(&Config)) return VXAbort(Progress, "libwebp refuses the WebP settings");
  return true;
}

// Owns one WebPPicture: the destructor frees the buffers the import made, and copying is deleted
// so they are freed exactly once. Ready is false when libwebp refuses the initialisation, and
// callers fail the save before touching Pic.
struct TPicture {
  WebPPicture Pic{};
  bool Ready = false;
  TPicture() { Ready = WebPPictureInit(&Pic) != 0; }
  ~TPicture() { WebPPictureFree(&Pic); }
  TPicture(const TPicture&) = delete;
  TPicture& operator=(const TPicture&) = delete;
};

// What the encoder's progress calls reach: the save's progress record and, for a still, the
// percentage steps (an animation steps per frame instead).
struct THook {
  TProgressRec* Progress;
  // Null for an animation's frames, so that KeepGoing only checks for a cancel.
  TVXRowProgress* Percent;
};

// The encoder's progress calls: they report the percentage and answer whether it may go on.
int KeepGoing(int Percent, const WebPPicture* Pic) {
  // user_data is the THook that FillPicture stores on every picture before libwebp can call this.
  const auto* h = static_cast<const THook*>(Pic->user_data);
  // A zero return makes libwebp stop encoding; EncodeFailed then keeps the cancel's reason.
  return h->Percent ? h->Percent->Step(Percent) : !VXAborted(*h->Progress);
}

// Where the pixels of a picture came from: whether the colours went through a CMYK profile.
struct TSourceInfo {
  // Set only by VXColorSourceRGB24; it stays false for a 24-bit bitmap, which is used as it is.
  bool ThroughProfile = false;
};

// Pic filled from Bitmap (see the header for the conversions); false (and the save failed) when
// the picture cannot be made.
bool FillPicture(WebPPicture& Pic, TVXBitmap& Bitmap, TIOParams& P, bool Lossless, TSourceInfo& Info,
                 THook& Hook, TProgressRec& Progress) {
  // The sizes are checked before any conversion, so an image that cannot be written fails without
  // making a converted copy.
  const int w = Bitmap.Width(), h = Bitmap.Height();
  if (w < 1 || h < 1) return VXAbort(Progress, "the image is empty");
  if (w > kMaxSide || h > kMaxSide)
    return VXAbort(Progress, "the image is too large for a WebP file (" + std::to_string(w) + " x " + std::to_string(h) +
                                 " pixels; a side holds at most " + std::to_string(kMaxSide) + ")");
  // holder owns the converted copy when one is made and rgb may point into it, so holder must
  // outlive the import calls below.
  std::unique_ptr<TVXBitmap> holder;
  TVXBitmap* rgb = Bitmap.PixelFormat() == vx24RGB ? &Bitmap : VXColorSourceRGB24(Bitmap, P, holder, &Info.ThroughProfile);
  if (!rgb) return VXAbort(Progress, "not enough memory to save the image");
  // Alpha comes from Bitmap itself, not from the converted copy; when VXHasTransparency finds no
  // transparency, no alpha is coded.
  TVXBitmap* alpha = VXHasTransparency(Bitmap) ? Bitmap.AlphaChannelOpt() : nullptr;
  Pic.width = w;
  Pic.height = h;
  // The lossless encoder works on ARGB pixels and the lossy one on YUV, so the import calls below
  // convert to the form chosen here.
  Pic.use_argb = Lossless ? 1 : 0;
  Pic.user_data = &Hook;
  Pic.progress_hook = &KeepGoing;
  int ok = 0;
  std::ptrdiff_t step = 0;
  // block is row 0 and step the distance to row 1, negative for bottom-up rows; it is passed on
  // unchanged as the stride, which the import takes as an int.
  uint8_t* block = alpha ? nullptr : rgb->RowBlock(step);
  if (block && step != 0 && std::abs(step) <= INT_MAX) {
    ok = WebPPictureImportBGR(&Pic, block, int(step));
  } else {
    // Otherwise the rows are packed tightly: a 3 x 2 image with alpha makes a 24-byte buffer, with
    // row 1 at offset 12.
    const int channels = alpha ? 4 : 3;
    std::vector<uint8_t> buffer(size_t(w) * size_t(h) * size_t(channels));
    for (int y = 0; y < h; ++y) {
      const auto* src = static_cast<const uint8_t*>(rgb->ScanLine(y));
      uint8_t* dst = buffer.data() + size_t(y) * size_t(w) * size_t(channels);
      if (!alpha) {
        // Without alpha the row is copied as it is; this path is reached only when the rows are
        // not one block or their step overflows an int.
        std::copy(src, src + size_t(w) * 3, dst);
        continue;
      }
      const auto* a = static_cast<const uint8_t*>(alpha->ScanLine(y));
      // Each pixel's three colour bytes keep their order, and the byte at the same x in the alpha
      // row is appended.
      for (int x = 0; x < w; ++x, src += 3, dst += 4) {
        dst[0] = src[0];
        dst[1] = src[1];
        dst[2] = src[2];
        dst[3] = a[x];
      }
    }
    // w * 4 cannot overflow, since w was checked against kMaxSide.
    ok = alpha ? WebPPictureImportBGRA(&Pic, buffer.data(), w * 4) : WebPPictureImportBGR(&Pic, buffer.data(), w * 3);
  }
  // Any import failure is reported as a lack of memory.
  return ok ? true : VXAbort(Progress, "not enough memory to save the image");
}

// ---- metadata ----------------------------------------------------------------------------------

struct TChunks {
  // An empty member means that chunk is not written; Empty decides whether the mux is needed at
  // all.
  std::vector<uint8_t> Exif, ICC;
  std::string XMP;
  bool Empty() const { return Exif.empty() && ICC.empty() && XMP.empty(); }
};

// The profile to write (see the header), or a warning when the image's profile cannot go.
void CollectICC(TIOParams& P, const TSourceInfo& Info, TChunks& C) {
  // A CMYK image converted through its profile takes the output profile, since its pixels are now
  // in that profile's colours.
  if (Info.ThroughProfile) {
    C.ICC = P.OutputICCProfile()->Raw();
    return;
  }
  if (!P.HasInputICCProfile()) return;
  const TVXICC& icc = *P.InputICCProfile();
  // A profile already applied to the pixels is replaced by the output profile for the same reason;
  // an empty output profile gives no chunk, since the mux skips zero sizes.
  if (icc.IsApplied()) {
    C.ICC = P.OutputICCProfile()->Raw();
    return;
  }
  if (icc.Raw().empty()) return;
  // "RGB " (with its trailing space) is the ICC colour-space signature; any other space would
  // mislabel the RGB pixels written.
  if (VXICCColorSpace(icc.Raw()) != "RGB ") {
    VXAddWarning(P, "the image's colour profile describes colours other than the RGB written: it was left out");
    return;
  }
  C.ICC = icc.Raw();
}

void CollectExif(TIOParams& P, int W, int H, bool HasICC, TChunks& C) {
  if (!VXExifHasData(P)) return;
  TVXExifBlockInfo info;
  // A positive Exif resolution wins; otherwise the record's DPI is used, a negative one taken as
  // 0.
  info.XResolution = P.EXIF_XResolution() > 0 ? P.EXIF_XResolution() : std::max(P.DpiX(), 0);
  info.YResolution = P.EXIF_YResolution() > 0 ? P.EXIF_YResolution() : std::max(P.DpiY(), 0);
  info.Width = uint32_t(W);
  info.Height = uint32_t(H);
  info.HasICCProfile = HasICC;
  std::vector<uint8_t> block;
  std::vector<std::string> warnings;
  const bool ok = VXExifBuildBlock(P, info, block, warnings);
  // The builder's warnings are passed on even when the block is built.
  for (const std::string& w : warnings) VXAddWarning(P, w);
  if (!ok) {
    VXAddWarning(P, "the Exif data was left out: it passes the 64 KB an Exif block holds");
    return;
  }
  // The block starts with "Exif" and two NULs, which a WebP EXIF chunk does not have.
  constexpr size_t kIdentifier = 6;
  // A block of six bytes or fewer gives no EXIF chunk.
  if (block.size() > kIdentifier) C.Exif.assign(block.begin() + kIdentifier, block.end());
}

TChunks CollectChunks(TIOParams& P, int W, int H, const TSourceInfo& Info) {
  TChunks c;
  // The profile is collected first because the Exif block records whether a profile is present;
  // XMP is copied as it is, and empty gives no chunk.
  CollectICC(P, Info, c);
  CollectExif(P, W, H, !c.ICC.empty(), c);
  c.XMP = P.XMP_Info();
  return c;
}

struct TMuxFree {
  void operator()(WebPMux* m) const { WebPMuxDelete(m); }
};

// Writes File to the stream, with the chunks added through a mux when there are any.
bool WriteWithChunks(TVXStream& Stream, const WebPData& File, const TChunks& C, TProgressRec& Progress) {
  // Without chunks the encoder's bytes go out unchanged, with no extended container added.
  if (C.Empty()) {
    Stream.WriteBuffer(File.bytes, int64_t(File.size));
    return true;
  }
  // With copy_data 0 the mux refers to File's bytes, so File must stay alive until the assembly
  // below; both callers keep it alive through this call.
  std::unique_ptr<WebPMux, TMuxFree> mux(WebPMuxCreate(&File, 0));
  if (!mux) return VXAbort(Progress, "libwebpmux could not read the coded image");
  auto set = [&](const char* Id, const void* Data, size_t Size) {
    // A zero-size chunk is skipped rather than written empty.
    if (Size == 0) return true;
    const WebPData d = {static_cast<const uint8_t*>(Data), Size};
    return WebPMuxSetChunk(mux.get(), Id, &d, 0) == WEBP_MUX_OK;
  };
  // The first chunk that fails stops the rest, and the save fails with no bytes written.
  if (!set("ICCP", C.ICC.data(), C.ICC.size()) || !set("EXIF", C.Exif.data(), C.Exif.size()) ||
      !set("XMP ", C.XMP.data(), C.XMP.size()))
    return VXAbort(Progress, "libwebpmux could not add the metadata");
  WebPData out;
  WebPDataInit(&out);
  // out is cleared here on failure; on success TClear frees it on the way out, after the write.
  if (WebPMuxAssemble(mux.get(), &out) != WEBP_MUX_OK) {
    WebPDataClear(&out);
    return VXAbort(Progress, "libwebpmux could not put the file together");
  }
  struct TClear {
    WebPData& D;
    ~TClear() { WebPDataClear(&D); }
  } clear{out};
  Stream.WriteBuffer(out.bytes, int64_t(out.size));
  return true;
}

bool EncodeFailed(const WebPPicture& Pic, TProgressRec& Progress) {
  // After a cancel the reason already given stays; false either way.
  if (VXAborted(Progress)) return false;
  return VXAbort(Progress, "libwebp could not encode the image: " + EncodeErrorText(Pic.error_code));
}

// ---- still pictures ------------------------------------------------------------------------------

void WriteStill(TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& P, TProgressRec& Progress) {
  WebPConfig config;
  // The settings are checked first, so a bad quality or method fails before any pixels are
  // converted.
  if (!MakeConfig(P, config, Progress)) return;
  TPicture pic;
  if (!pic.Ready) {
    VXAbort(Progress, "libwebp could not be initialised");
    return;
  }
  TSourceInfo info;
  // One hundred steps, matching the encoder's percentages of 0 to 100 that KeepGoing passes on.
  TVXRowProgress progress(Progress, 100);
  THook hook{&Progress, &progress};
  if (!FillPicture(pic.Pic, Bitmap, P, config.lossless != 0, info, hook, Progress)) return;
  WebPMemoryWriter writer;
  // The whole file is collected in memory and reaches Stream only after encoding succeeds; TClear
  // frees it on every return path.
  WebPMemoryWriterInit(&writer);
  struct TClear {
    WebPMemoryWriter& W;
    ~TClear() { WebPMemoryWriterClear(&W); }
  } clear{writer};
  pic.Pic.writer = &WebPMemoryWrite;
  pic.Pic.custom_ptr = &writer;
  if (!WebPEncode(&config, &pic.Pic)) {
    EncodeFailed(pic.Pic, Progress);
    return;
  }
  // file borrows the writer's memory without copying it, so the writer must stay alive until
  // WriteWithChunks returns.
  const WebPData file = {writer.mem, writer.size};
  if (!WriteWithChunks(Stream, file, CollectChunks(P, Bitmap.Width(), Bitmap.Height(), info), Progress)) return;
  progress.Step(100);
}

// ---- animations ----------------------------------------------------------------------------------

struct TAnimFree {
  void operator()(WebPAnimEncoder* e) const { WebPAnimEncoderDelete(e); }
};

// Every frame is checked for pixels and size before the encoder is made; the caller only sends two
// or more frames, so Images[0] exists.
void WriteAnimation(TVXStream& Stream, TVXImageList& Images, TIOParams& P, TProgressRec& Progress) {
  const int n = Images.Count();
  for (int k = 0; k < n; ++k)
    if (!Images[k].Bitmap || Images[k].Bitmap->IsEmpty()) {
      VXAbort(Progress, "frame " + std::to_string(k) + " has no pixels");
      return;
    }
  TVXBitmap& first = *Images[0].Bitmap;
  const int w = first.Width(), h = first.Height();
  for (int k = 1; k < n; ++k)
    if (Images[k].Bitmap->Width() != w || Images[k].Bitmap->Height() != h) {
      VXAbort(Progress, "frame " + std::to_string(k) + " is " + std::to_string(Images[k].Bitmap->Width()) + " x " +
                            std::to_string(Images[k].Bitmap->Height()) + " pixels, not the " + std::to_string(w) +
                            " x " + std::to_string(h) + " of the animation's first frame");
      return;
    }
  if (w > kMaxSide || h > kMaxSide) {
    VXAbort(Progress, "the image is too large for a WebP file (" + std::to_string(w) + " x " + std::to_string(h) +
                          " pixels; a side holds at most " + std::to_string(kMaxSide) + ")");
    return;
  }
  WebPConfig config;
  if (!MakeConfig(P, config, Progress)) return;
  WebPAnimEncoderOptions options;
  if (!WebPAnimEncoderOptionsInit(&options)) {
    VXAbort(Progress, "libwebp could not be initialised");
    return;
  }
  // The record's count becomes WebP's count of plays, e.g. 3 more plays become 4.
  options.anim_params.loop_count = VXWebPLoopCountOf(P.LoopCountFor(fftWEBP));
  std::unique_ptr<WebPAnimEncoder, TAnimFree> encoder(WebPAnimEncoderNew(w, h, &options));
  if (!encoder) {
    VXAbort(Progress, "libwebp could not make the animation encoder");
    return;
  }
  TVXRowProgress progress(Progress, n);
  THook hook{&Progress, nullptr};
  TSourceInfo info;
  // Kept as 64-bit so that a sum passing INT_MAX is caught before the int cast; delays of 100, 100
  // and 50 give frames at 0, 100 and 200, and an end at 250.
  int64_t timestamp = 0;
  for (int k = 0; k < n; ++k) {
    // Each frame gets its own picture, freed at the end of its iteration.
    TPicture pic;
    if (!pic.Ready) {
      VXAbort(Progress, "libwebp could not be initialised");
      return;
    }
    TSourceInfo frameInfo;
    if (!FillPicture(pic.Pic, *Images[k].Bitmap, P, config.lossless != 0, frameInfo, hook, Progress)) return;
    // Only the first frame's source decides which profile is written.
    if (k == 0) info = frameInfo;
    if (timestamp > INT_MAX) {
      VXAbort(Progress, "the animation lasts longer than a WebP file can say");
      return;
    }
    if (!WebPAnimEncoderAdd(encoder.get(), &pic.Pic, int(timestamp), &config)) {
      if (!VXAborted(Progress))
        VXAbort(Progress, "libwebp could not encode frame " + std::to_string(k) + ": " +
                              WebPAnimEncoderGetError(encoder.get()));
      return;
    }
    // The frame's display time moves the next frame's timestamp; a negative time counts as 0.
    timestamp += std::max(Images.ParamsOf(k, P).DelayTimeFor(fftWEBP), 0);
    if (!progress.Step(k + 1)) return;
  }
  // The final call with a null picture gives the end time, and so the last frame's display time.
  if (timestamp > INT_MAX || !WebPAnimEncoderAdd(encoder.get(), nullptr, int(std::min<int64_t>(timestamp, INT_MAX)), nullptr)) {
    VXAbort(Progress, timestamp > INT_MAX ? std::string("the animation lasts longer than a WebP file can say")
                                          : "libwebp could not end the animation: " +
                                                std::string(WebPAnimEncoderGetError(encoder.get())));
    return;
  }
  WebPData file;
  WebPDataInit(&file);
  struct TClear {
    WebPData& D;
    ~TClear() { WebPDataClear(&D); }
  } clear{file};
  if (!WebPAnimEncoderAssemble(encoder.get(), &file)) {
    VXAbort(Progress, "libwebp could not put the animation together: " + std::string(WebPAnimEncoderGetError(encoder.get())));
    return;
  }
  // The chunks come from the file's record, sized to the canvas.
  WriteWithChunks(Stream, file, CollectChunks(P, w, h, info), Progress);
}

}  // namespace

// 0 stays 0 (for ever), any negative becomes 1 play, N becomes N + 1, and 65534 or more is capped
// at 65535.
int VXWebPLoopCountOf(int RecordLoopCount) {
  if (RecordLoopCount == 0) return 0;
  if (RecordLoopCount < 0) return 1;
  return RecordLoopCount >= 65534 ? 65535 : RecordLoopCount + 1;
}

// The inverse: 0 or negative means for ever, 1 becomes -1 and 4 becomes 3, so 65535 comes back as
// 65534.
int VXRecordLoopCountOfWebP(int WebPLoopCount) {
  if (WebPLoopCount <= 0) return 0;
  return WebPLoopCount == 1 ? -1 : WebPLoopCount - 1;
}

void VXWriteWebP(TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress) {
  WriteStill(Stream, Bitmap, IOParams, Progress);
}

void VXWriteWebPImages(TVXStream& Stream, TVXImageList& Images, TIOParams& IOParams, TProgressRec& Progress) {
  // WriteStill does not check the bitmap itself, so an empty single frame is caught here; two or
  // more frames go to the animation writer.
  if (Images.Count() == 0) {
    VXAbort(Progress, "no image to save");
    return;
  }
  if (Images.Count() == 1) {
    if (!Images[0].Bitmap || Images[0].Bitmap->IsEmpty()) {
      VXAbort(Progress, "frame 0 has no pixels");
      return;
    }
    // The coding settings and the metadata are the file's, as for an animation.
    WriteStill(Stream, *Images[0].Bitmap, IOParams, Progress);
    return;
  }
  WriteAnimation(Stream, Images, IOParams, Progress);
}

}  // namespace vx
