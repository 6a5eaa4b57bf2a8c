// The PNG writer (see png_writer.h): the chunks in the order PNG asks for (IHDR; the colour
// profile; pHYs; PLTE and tRNS; texts; IDAT; IEND), the image data from png_idat.
#include "codecs/png/png_writer.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "codecs/common/row_progress.h"
#include "codecs/common/write_color.h"
#include "codecs/common/write_source.h"
#include "codecs/png/png_filter.h"
#include "codecs/png/png_idat.h"
#include "codecs/png/png_write_chunks.h"
#include "codecs/png/png_write_rows.h"
#include "io/writer.h"
#include "settings/global_settings.h"

namespace vx {

namespace {

// The image data goes into IDAT chunks of at most this size.
constexpr size_t kIdatBytes = size_t(1) << 20;

// Appends v as four bytes, most significant first, as PNG stores integers.
void PutU32BE(std::vector<uint8_t>& Out, uint32_t v) {
  Out.push_back(uint8_t(v >> 24));
  Out.push_back(uint8_t(v >> 16));
  Out.push_back(uint8_t(v >> 8));
  Out.push_back(uint8_t(v));
}

// The 8-byte signature, then the 13-byte IHDR payload: width, height, depth, colour type,
// compression, filter and interlace method.
void WriteHeader(TVXStream& S, int W, int H, const TVXPngLayout& L, bool Interlaced) {
  static const uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
  S.WriteBuffer(kSignature, 8);
  std::vector<uint8_t> d;
  PutU32BE(d, uint32_t(W));
  PutU32BE(d, uint32_t(H));
  d.push_back(uint8_t(L.Depth));
  d.push_back(uint8_t(L.ColorType));
  d.push_back(0);  // compression method: deflate
  d.push_back(0);  // filter method 0
  d.push_back(Interlaced ? 1 : 0);
  VXPngWriteChunk(S, "IHDR", d);
}

// Turns a profile's four-character colour-space signature into a name for the warnings. Unknown
// signatures are shown quoted, with any unprintable byte replaced by '?'.
std::string SpaceName(const std::string& Space) {
  if (Space == "RGB ") return "RGB";
  if (Space == "GRAY") return "grey";
  if (Space == "CMYK") return "CMYK";
  if (Space == "Lab ") return "L*a*b*";
  std::string shown = Space;
  for (char& c : shown)
    if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) c = '?';
  return "\"" + shown + "\"";
}

// The colour profile of the file (see png_writer.h). Converted: the pixels were converted from
// CMYK or L*a*b*; ThroughProfile: through the image's profile into the output profile.
void WriteProfile(TVXStream& S, TIOParams& P, const TVXPngLayout& L, bool Converted, bool ThroughProfile, int Level) {
  // A profile is written only when its colour space matches the pixels: RGB for colour and palette
  // layouts, GRAY for grey.
  const std::string want = L.Colour() ? "RGB " : "GRAY";
  const std::string pixels = L.Colour() ? "RGB" : "grey";
  auto write = [&](const TVXICC& icc, const char* which) {
    // A standard sRGB profile is written as the small sRGB chunk, with rendering intent 0, instead
    // of the profile itself.
    if (icc.IsSRGB()) {
      const uint8_t perceptual = 0;
      VXPngWriteChunk(S, "sRGB", &perceptual, 1);
    } else if (!icc.IsValid()) {
      VXAddWarning(P, std::string("the ") + which + " colour profile is not a valid ICC profile: it was left out");
    } else if (VXICCColorSpace(icc.Raw()) != want) {
      VXAddWarning(P, std::string("the ") + which + " colour profile describes " + SpaceName(VXICCColorSpace(icc.Raw())) +
                          " colours, not the PNG's " + pixels + " pixels: it was left out");
    } else {
      VXPngWriteChunk(S, "iCCP", VXPngICCPData(icc.Raw(), Level));
    }
  };
  // When the pixels went through the image's profile, they are in the output profile's colours, so
  // that profile describes them.
  if (ThroughProfile) return write(*P.OutputICCProfile(), "output");
  if (!P.HasInputICCProfile()) return;
  const TVXICC& in = *P.InputICCProfile();
  if (in.IsApplied()) return write(*P.OutputICCProfile(), "output");
  // The pixels were converted without the profile, so the image's profile describes the old
  // colours and none is written.
  if (Converted) {
    VXAddWarning(P, "the image's colour profile describes colours other than the RGB written: it was left out");
    return;
  }
  write(in, "image's");
}

void WriteTexts(TVXStream& S, TIOParams& P, int Level) {
  const TVXStringList& keys = P.PNG_TextKeys();
  const TVXStringList& values = P.PNG_TextValues();
  for (size_t i = 0; i < keys.size(); ++i) {
    TVXPngChunk chunk;
    bool cut = false;
    if (!VXPngTextChunk(keys[i], i < values.size() ? values[i] : std::string(), Level, chunk, &cut)) {
      VXAddWarning(P, "the text \"" + keys[i] +
                          "\" was left out: its key is not a PNG keyword (1 to 79 Latin-1 characters, no leading, "
                          "trailing or double spaces)");
      continue;
    }
    if (cut) VXAddWarning(P, "the text \"" + keys[i] + "\" was cut at a NUL character, which PNG texts cannot hold");
    VXPngWriteChunk(S, chunk.Type, chunk.Data);
  }
}

// Returns the result of VXAbort on failure.
bool WritePNG(TVXStream& S, TVXBitmap& Bitmap, TIOParams& P, TProgressRec& Progress, bool WithAlpha) {
  if (Bitmap.IsEmpty()) return VXAbort(Progress, "no image to save");
  // The pixels in a format PNG holds.
  std::unique_ptr<TVXBitmap> holder;
  TVXBitmap* src = &Bitmap;
  bool converted = false, throughProfile = false;
  switch (Bitmap.PixelFormat()) {
    case vxCMYK:
      // holder owns any converted bitmap. src then points into it, so holder must live until the
      // data is written.
      src = VXColorSourceRGB24(Bitmap, P, holder, &throughProfile);
      converted = true;
      VXAddWarning(P, throughProfile ? "the PNG format cannot hold CMYK pixels: they were converted to RGB through the "
                                       "image's colour profile"
                                     : "the PNG format cannot hold CMYK pixels: they were converted to RGB");
      break;
    case vxCIELab:
      src = VXColorSourceRGB24(Bitmap, P, holder);
      converted = true;
      VXAddWarning(P, "the PNG format cannot hold L*a*b* pixels: they were converted to RGB");
      break;
    case vx32f:
      src = VXSourceAs(Bitmap, vx16g, holder, false);
      VXAddWarning(P, "the PNG format cannot hold floating-point samples: they were written as 16-bit grey");
      break;
    default:
      break;
  }
  if (!src) return VXAbort(Progress, "not enough memory to convert the image for the PNG file");
  // The alpha channel is taken from the original bitmap, even when src is a converted copy. That
  // is why its size is checked against src.
  TVXBitmap* alpha = WithAlpha && VXHasTransparency(Bitmap) ? Bitmap.AlphaChannelOpt() : nullptr;
  if (alpha && (alpha->Width() != src->Width() || alpha->Height() != src->Height() || alpha->PixelFormat() != vx8g)) {
    VXAddWarning(P, "the alpha channel does not match the image: it was left out");
    alpha = nullptr;
  }
  // Read access to both bitmaps is held until the function returns, across every Fill call of the
  // encoder.
  TVXBitmapAccessGuard srcAccess(*src, TVXDataAccess{vxdRead});
  std::unique_ptr<TVXBitmapAccessGuard> alphaAccess;
  if (alpha) alphaAccess = std::make_unique<TVXBitmapAccessGuard>(*alpha, TVXDataAccess{vxdRead});

  TVXPngImageRows rows(*src, alpha, P.PNG_Interlaced());
  // Prepare must run before the head is written, since the layout sets IHDR, PLTE and tRNS.
  if (!rows.Prepare()) return VXAbort(Progress, rows.Failure());
  const TVXPngLayout& L = rows.Layout();
  VXPngWriteHead(S, src->Width(), src->Height(), L, P, converted, throughProfile);
  const TVXPngDeflateOptions o = VXPngDeflateOptionsFor(L, P, src->Width(), src->Height());
  std::vector<uint8_t> pending;
  // Compressed bytes are gathered and written as IDAT chunks of exactly kIdatBytes. 2.5 MiB of
  // data gives two full chunks here, and 0.5 MiB is written after encoding.
  auto sink = [&](const uint8_t* d, size_t n) {
    while (n > 0) {
      const size_t take = std::min(n, kIdatBytes - pending.size());
      pending.insert(pending.end(), d, d + take);
      d += take;
      n -= take;
      if (pending.size() == kIdatBytes) {
        VXPngWriteChunk(S, "IDAT", pending);
        pending.clear();
      }
    }
  };
  TVXRowProgress progress(Progress, rows.Count());
  if (!VXPngEncodeRows(rows, o, sink, progress)) {
    // When the progress record says the save was aborted, it already carries the reason, so no
    // further message is added.
    if (VXAborted(Progress)) return false;
    return VXAbort(Progress, rows.Failure().empty() ? std::string("the image data could not be written") : rows.Failure());
  }
  if (!pending.empty()) VXPngWriteChunk(S, "IDAT", pending);
  VXPngWriteChunk(S, "IEND", nullptr, 0);
  if (P.EXIF_HasEXIFData()) VXAddWarning(P, "the Exif data was left out: the PNG writer does not write Exif");
  return true;
}

}  // namespace

void VXPngWriteHead(TVXStream& S, int W, int H, const TVXPngLayout& L, TIOParams& P, bool Converted,
                    bool ThroughProfile) {
  // The level is clamped to 0 .. 9 both here, for the profile and the texts, and in
  // VXPngDeflateOptionsFor, for the image data.
  const int level = std::clamp<int>(P.PNG_Compression(), 0, 9);
  WriteHeader(S, W, H, L, P.PNG_Interlaced());
  WriteProfile(S, P, L, Converted, ThroughProfile, level);
  // pHYs is written only when both resolutions are positive. Its unit byte 1 says the values are
  // per metre.
  if (P.DpiX() > 0 && P.DpiY() > 0) {
    std::vector<uint8_t> d;
    PutU32BE(d, VXDpiToPixelsPerMetre(P.DpiX()));
    PutU32BE(d, VXDpiToPixelsPerMetre(P.DpiY()));
    d.push_back(1);  // unit: the metre
    VXPngWriteChunk(S, "pHYs", d);
  }
  if (L.ColorType == kVXPngPalette) {
    std::vector<uint8_t> d;
    // PLTE holds 3 bytes per entry, red, green and blue. tRNS, when present, must follow it.
    for (const TRGB& c : L.Palette) d.insert(d.end(), {c.r, c.g, c.b});
    VXPngWriteChunk(S, "PLTE", d);
    if (!L.Trans.empty()) VXPngWriteChunk(S, "tRNS", L.Trans);
  }
  WriteTexts(S, P, level);
}

TVXPngDeflateOptions VXPngDeflateOptionsFor(const TVXPngLayout& L, const TIOParams& P, int W, int H) {
  TVXPngDeflateOptions o;
  o.Level = std::clamp<int>(P.PNG_Compression(), 0, 9);
  o.Bpp = L.FilterBpp();
  o.Threads = VXGlobalSettings().ThreadsFor(W, H);
  // ALL selects adaptive filtering. Any other value is passed on as the one filter type for every
  // row.
  o.Filter = P.PNG_Filter() == ioPNG_FILTER_ALL ? kVXPngFilterAdaptive : int(P.PNG_Filter());
  // Adaptive filtering falls back to no filter for palette images, for images under 8 bits a
  // pixel, and for level 0.
  if (o.Filter == kVXPngFilterAdaptive && (L.ColorType == kVXPngPalette || L.BitsPerPixel() < 8 || o.Level == 0))
    o.Filter = kVXPngFilterNone;
  return o;
}

void VXWritePNG(TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress) {
  // The result of WritePNG is dropped: a failure is reported through Progress by VXAbort.
  WritePNG(Stream, Bitmap, IOParams, Progress, true);
}

void VXWritePNGImage(TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
                     bool WithAlpha) {
  WritePNG(Stream, Bitmap, IOParams, Progress, WithAlpha);
}

}  // namespace vx
