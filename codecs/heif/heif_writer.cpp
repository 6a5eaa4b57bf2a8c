// The HEIF writer (see heif_writer.h): the settings checked, the encoder chosen, the pixels put in
// a libheif image row by row, the image encoded with its metadata, and the file libheif makes
// written to the stream.
#include "codecs/heif/heif_writer.h"

#include <libheif/heif.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "base/text.h"
#include "codecs/common/row_progress.h"
#include "codecs/common/write_source.h"
#include "codecs/exif/exif_write.h"
#include "io/writer.h"

namespace vx {

namespace {

struct THeifFree {
  void operator()(heif_context* c) const { heif_context_free(c); }
  void operator()(heif_encoder* e) const { heif_encoder_release(e); }
  void operator()(heif_image* i) const { heif_image_release(i); }
  void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
  void operator()(heif_encoding_options* o) const { heif_encoding_options_free(o); }
  void operator()(heif_color_profile_nclx* n) const { heif_nclx_color_profile_free(n); }
};
template <class T>
using THeifPtr = std::unique_ptr<T, THeifFree>;

bool Failed(const heif_error& e, TProgressRec& Progress, const char* What) {
  if (e.code == heif_error_Ok) return false;
  VXAbort(Progress, std::string("libheif could not ") + What + ": " + (e.message ? e.message : "unknown error"));
  return true;
}

bool IsAVIFName(const std::string& Name) {
  const std::string n = text::LowerCase(Name);
  return n.size() >= 5 && n.compare(n.size() - 5, 5, ".avif") == 0;
}

heif_compression_format CodingOf(TIOParams& P) {
  switch (P.HEIF_Codec()) {
    case ioHEIF_HEVC: return heif_compression_HEVC;
    case ioHEIF_AV1: return heif_compression_AV1;
    default: return IsAVIFName(P.FileName()) ? heif_compression_AV1 : heif_compression_HEVC;
  }
}

// libheif 1.15's aom plugin takes the profile from the samples' storage size (16 bits) instead of
// their bit depth and so asks for the professional profile, which aom refuses at 10 bits by
// aborting; 12 bits are what that profile holds.
bool AV1TenBitsBroken() {
  const int major = heif_get_version_number_major(), minor = heif_get_version_number_minor();
  return major < 1 || (major == 1 && minor <= 15);
}

// The encoder of the coding libheif has (the first by its priority), or a failure naming the
// package that provides one.
heif_encoder* EncoderFor(heif_context* Ctx, heif_compression_format Coding, TProgressRec& Progress) {
  const heif_encoder_descriptor* d = nullptr;
  if (heif_context_get_encoder_descriptors(Ctx, Coding, nullptr, &d, 1) < 1 || !d) {
    VXAbort(Progress, Coding == heif_compression_AV1
                          ? "this libheif has no AV1 encoder for AVIF files: the Debian package libheif-plugin-aomenc "
                            "provides it"
                          : "this libheif has no HEVC encoder for HEIC files: the Debian package libheif-plugin-x265 "
                            "provides it");
    return nullptr;
  }
  heif_encoder* e = nullptr;
  return Failed(heif_context_get_encoder(Ctx, d, &e), Progress, "start its encoder") ? nullptr : e;
}

// The ICC profile the file holds: the input profile, unless its transform was applied to the
// pixels on loading (they are no longer in its space).
const std::vector<uint8_t>* ProfileToWrite(TIOParams& P) {
  if (!P.HasInputICCProfile()) return nullptr;
  const TVXICC& icc = *P.InputICCProfile();
  return icc.IsApplied() || icc.Raw().empty() ? nullptr : &icc.Raw();
}

// A sample of 8 bits spread over Bits (10 or 12) bits, so that its top 8 bits are the sample.
inline uint16_t Widen8(uint8_t v, int Bits) { return uint16_t(v << (Bits - 8) | v >> (16 - Bits)); }
// A 16-bit sample's top Bits bits, rounded.
inline uint16_t Narrow16(uint16_t v, int Bits) {
  const int down = 16 - Bits;
  return uint16_t(std::min<uint32_t>((uint32_t(v) + (1u << (down - 1))) >> down, (1u << Bits) - 1));
}

// The image's pixels in libheif's image: Grey as monochrome (a Y plane), else interleaved colour,
// with the alpha plane when Alpha; Bits a sample (8, 10 or 12).
struct TPixels {
  TVXBitmap* Source = nullptr;  // vx8g, vx16g, vx24RGB or vx48RGB
  bool Grey = false, Alpha = false;
  int Bits = 8;
};

THeifPtr<heif_image> FillImage(const TPixels& S, TVXBitmap& Bitmap, TProgressRec& Progress) {
  const int w = S.Source->Width(), h = S.Source->Height();
  const bool deep = S.Bits > 8;
  const heif_colorspace space = S.Grey ? heif_colorspace_monochrome : heif_colorspace_RGB;
  const heif_chroma chroma =
      S.Grey ? heif_chroma_monochrome
             : deep ? (S.Alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
                    : (S.Alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
  heif_image* raw = nullptr;
  if (Failed(heif_image_create(w, h, space, chroma, &raw), Progress, "make an image")) return nullptr;
  THeifPtr<heif_image> image(raw);
  const heif_channel main = S.Grey ? heif_channel_Y : heif_channel_interleaved;
  if (Failed(heif_image_add_plane(raw, main, w, h, S.Bits), Progress, "make the image's planes") ||
      (S.Grey && S.Alpha && Failed(heif_image_add_plane(raw, heif_channel_Alpha, w, h, S.Bits), Progress,
                                   "make the image's alpha plane")))
    return nullptr;
  int stride = 0, alphaStride = 0;
  uint8_t* plane = heif_image_get_plane(raw, main, &stride);
  uint8_t* alphaPlane = S.Grey && S.Alpha ? heif_image_get_plane(raw, heif_channel_Alpha, &alphaStride) : nullptr;
  if (!plane || (S.Grey && S.Alpha && !alphaPlane)) {
    VXAbort(Progress, "libheif gave no plane for the pixels");
    return nullptr;
  }
  TVXBitmap* alpha = S.Alpha ? Bitmap.AlphaChannelOpt() : nullptr;
  const int colors = S.Grey ? 1 : 3, step = colors + (S.Alpha && !S.Grey ? 1 : 0);
  const TVXPixelFormat pf = S.Source->PixelFormat();
  TVXRowProgress progress(Progress, h);
  for (int y = 0; y < h; ++y) {
    const void* row = S.Source->ScanLine(y);
    const uint8_t* a = alpha ? static_cast<const uint8_t*>(alpha->ScanLine(y)) : nullptr;
    uint8_t* out8 = plane + size_t(y) * size_t(stride);
    auto* out16 = reinterpret_cast<uint16_t*>(out8);
    for (int x = 0; x < w; ++x) {
      const size_t o = size_t(x) * size_t(step);
      if (pf == vx24RGB) {
        const TRGB c = static_cast<const TRGB*>(row)[x];
        if (deep) {
          out16[o] = Widen8(c.r, S.Bits), out16[o + 1] = Widen8(c.g, S.Bits), out16[o + 2] = Widen8(c.b, S.Bits);
        } else {
          out8[o] = c.r, out8[o + 1] = c.g, out8[o + 2] = c.b;
        }
      } else if (pf == vx48RGB) {
        const TRGB48 c = static_cast<const TRGB48*>(row)[x];
        out16[o] = Narrow16(c.r, S.Bits), out16[o + 1] = Narrow16(c.g, S.Bits), out16[o + 2] = Narrow16(c.b, S.Bits);
      } else if (pf == vx16g) {
        out16[o] = Narrow16(static_cast<const uint16_t*>(row)[x], S.Bits);
      } else {
        const uint8_t v = static_cast<const uint8_t*>(row)[x];
        if (deep) out16[o] = Widen8(v, S.Bits);
        else out8[o] = v;
      }
      if (!a) continue;
      // The alpha value: after the colours in an interleaved pixel, else in the alpha plane.
      uint8_t* to8 = S.Grey ? alphaPlane + size_t(y) * size_t(alphaStride) : out8;
      const size_t at = S.Grey ? size_t(x) : o + size_t(colors);
      if (deep) reinterpret_cast<uint16_t*>(to8)[at] = Widen8(a[x], S.Bits);
      else to8[at] = a[x];
    }
    if (!progress.Step(y + 1)) return nullptr;
  }
  return image;
}

// What the pixels are taken from: the bitmap or a converted copy in Holder.
bool ChooseSource(TVXBitmap& Bitmap, int Bits, TPixels& S, std::unique_ptr<TVXBitmap>& Holder, TProgressRec& Progress) {
  const TVXPixelFormat pf = Bitmap.PixelFormat();
  S.Grey = pf == vx1g || pf == vx8g || pf == vx16g || pf == vx32f;
  S.Bits = Bits;
  const bool deepSource = pf == vx16g || pf == vx32f || pf == vx48RGB;
  const TVXPixelFormat target = S.Grey ? (Bits > 8 && deepSource ? vx16g : vx8g) : (Bits > 8 && deepSource ? vx48RGB : vx24RGB);
  S.Source = VXSourceAs(Bitmap, target, Holder, false);
  if (!S.Source) VXAbort(Progress, "not enough memory to convert the image for the HEIF file");
  return S.Source != nullptr;
}

// The colour description the planes are coded with: full range, and for lossless coding the colour
// planes as they are (green, blue, red) instead of luma and chroma. Set on the image, it is what
// libheif converts the pixels with; the encoders also put it in the coded stream (HEVC's video
// usability information, AV1's sequence header), which decoders follow where the file's colour
// box holds an ICC profile instead.
THeifPtr<heif_color_profile_nclx> ColourDescription(bool Lossless) {
  THeifPtr<heif_color_profile_nclx> n(heif_nclx_color_profile_alloc());
  if (!n) return n;
  n->full_range_flag = 1;
  if (Lossless) n->matrix_coefficients = heif_matrix_coefficients_RGB_GBR;
  return n;
}

// The Exif block the fields give, as the TIFF data an "Exif" item holds after its offset field
// (which libheif writes), or empty.
std::vector<uint8_t> ExifTiff(TIOParams& P, int W, int H, bool Grey, bool HasProfile) {
  if (!VXExifHasData(P)) return {};
  TVXExifBlockInfo info;
  info.XResolution = P.EXIF_XResolution() > 0 ? P.EXIF_XResolution() : std::max(P.DpiX(), 0);
  info.YResolution = P.EXIF_YResolution() > 0 ? P.EXIF_YResolution() : std::max(P.DpiY(), 0);
  info.Width = uint32_t(W);
  info.Height = uint32_t(H);
  info.Components = Grey ? 1 : 3;
  info.HasICCProfile = HasProfile;
  std::vector<uint8_t> block;
  std::vector<std::string> warnings;
  const bool ok = VXExifBuildBlock(P, info, block, warnings);
  for (const std::string& w : warnings) VXAddWarning(P, w);
  constexpr size_t kHeader = 6;  // "Exif" and two NULs
  if (!ok || block.size() <= kHeader) {
    VXAddWarning(P, "the Exif data was left out: it passes the 64 KB an Exif block holds");
    return {};
  }
  return std::vector<uint8_t>(block.begin() + kHeader, block.end());
}

// The stream as libheif's output: a write error is kept to be raised again outside libheif.
struct TStreamOut {
  TVXStream* Stream;
  std::exception_ptr Error;
};

heif_error WriteOut(heif_context*, const void* Data, size_t Size, void* User) {
  auto* out = static_cast<TStreamOut*>(User);
  try {
    out->Stream->WriteBuffer(Data, static_cast<int64_t>(Size));
  } catch (...) {
    out->Error = std::current_exception();
    return {heif_error_Encoding_error, heif_suberror_Cannot_write_output_data, "the stream refused the data"};
  }
  return {heif_error_Ok, heif_suberror_Unspecified, "Success"};
}

}  // namespace

void VXWriteHEIF(TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress) {
  const int quality = IOParams.HEIF_Quality(), asked = IOParams.HEIF_BitDepth();
  const bool lossless = IOParams.HEIF_Lossless();
  if (!lossless && (quality < 0 || quality > 100)) {
    VXAbort(Progress, "the HEIF quality must be 0 to 100 (HEIF_Quality is " + std::to_string(quality) + ")");
    return;
  }
  if (asked != 8 && asked != 10) {
    VXAbort(Progress, "HEIF files are written with 8 or 10 bits a sample (HEIF_BitDepth is " + std::to_string(asked) + ")");
    return;
  }
  const heif_compression_format coding = CodingOf(IOParams);
  int bits = asked;
  if (bits == 10 && coding == heif_compression_AV1 && AV1TenBitsBroken()) {
    bits = 12;
    VXAddWarning(IOParams, "this libheif's AV1 encoder cannot write 10-bit images: the AVIF file has 12 bits a sample");
  }

  THeifPtr<heif_context> ctx(heif_context_alloc());
  if (!ctx) {
    VXAbort(Progress, "libheif could not be initialised");
    return;
  }
  THeifPtr<heif_encoder> encoder(EncoderFor(ctx.get(), coding, Progress));
  if (!encoder) return;
  if (lossless) {
    if (Failed(heif_encoder_set_lossless(encoder.get(), 1), Progress, "set lossless coding") ||
        Failed(heif_encoder_set_parameter_string(encoder.get(), "chroma", "444"), Progress, "set full chroma"))
      return;
    // aom codes the alpha plane with settings of its own.
    if (coding == heif_compression_AV1) heif_encoder_set_parameter_boolean(encoder.get(), "lossless-alpha", 1);
  } else if (Failed(heif_encoder_set_lossy_quality(encoder.get(), quality), Progress, "set the quality")) {
    return;
  }

  TPixels pixels;
  std::unique_ptr<TVXBitmap> holder;
  if (!ChooseSource(Bitmap, bits, pixels, holder, Progress)) return;
  pixels.Alpha = VXHasTransparency(Bitmap);
  THeifPtr<heif_image> image = FillImage(pixels, Bitmap, Progress);
  if (!image) return;
  const std::vector<uint8_t>* profile = ProfileToWrite(IOParams);
  THeifPtr<heif_color_profile_nclx> nclx = ColourDescription(lossless);
  if (!nclx) {
    VXAbort(Progress, "libheif could not make a colour description");
    return;
  }
  if (Failed(heif_image_set_nclx_color_profile(image.get(), nclx.get()), Progress, "set the colour description"))
    return;
  if (profile && Failed(heif_image_set_raw_color_profile(image.get(), "prof", profile->data(), profile->size()),
                        Progress, "attach the ICC profile"))
    return;

  THeifPtr<heif_encoding_options> options(heif_encoding_options_alloc());
  options->save_alpha_channel = pixels.Alpha ? 1 : 0;
  options->output_nclx_profile = nclx.get();
  heif_image_handle* rawHandle = nullptr;
  if (Failed(heif_context_encode_image(ctx.get(), image.get(), encoder.get(), options.get(), &rawHandle), Progress,
             "encode the image"))
    return;
  THeifPtr<heif_image_handle> handle(rawHandle);
  image.reset();
  holder.reset();

  const std::vector<uint8_t> exif = ExifTiff(IOParams, Bitmap.Width(), Bitmap.Height(), pixels.Grey, profile != nullptr);
  if (!exif.empty() &&
      Failed(heif_context_add_exif_metadata(ctx.get(), rawHandle, exif.data(), int(exif.size())), Progress, "add the Exif data"))
    return;
  const std::string& xmp = IOParams.XMP_Info();
  if (!xmp.empty() &&
      Failed(heif_context_add_XMP_metadata(ctx.get(), rawHandle, xmp.data(), int(xmp.size())), Progress, "add the XMP packet"))
    return;

  TStreamOut out{&Stream, nullptr};
  heif_writer writer = {1, &WriteOut};
  const heif_error e = heif_context_write(ctx.get(), &writer, &out);
  if (out.Error) std::rethrow_exception(out.Error);  // VXRunWriter makes it the save's failure
  Failed(e, Progress, "write the file");
}

}  // namespace vx
