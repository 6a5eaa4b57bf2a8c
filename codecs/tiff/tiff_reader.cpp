#include "codecs/tiff/tiff_reader.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "codecs/common/image_size.h"
#include "codecs/exif/exif_fields.h"
#include "codecs/tiff/tiff_context.h"
#include "codecs/tiff/tiff_convert.h"
#include "codecs/tiff/tiff_fetch.h"
#include "codecs/tiff/tiff_jpeg.h"
#include "codecs/tiff/tiff_strips.h"
#include "io/buffered_stream.h"
#include "settings/global_settings.h"

namespace vx {

namespace {

// Directory reads go through a buffer: entries, values and chain offsets are small reads.
constexpr int32_t kDirectoryBuffer = 4096;
constexpr int64_t kMaxExifThumbSide = 400;

std::string CompressionName(int c) {
  switch (c) {
    case 2: return " (CCITT 1D)";
    case 3: return " (CCITT Group 3)";
    case 4: return " (CCITT Group 4)";
    case 5: return " (LZW)";
    case 6: return " (old-style JPEG)";
    case 7: return " (JPEG)";
    case 8: case 32946: return " (Deflate)";
    case 32773: return " (PackBits)";
    default: return "";
  }
}

int BytesPerPixel(TVXPixelFormat pf) {
  switch (pf) {
    case vx1g: return 0;
    case vx8p: case vx8g: return 1;
    case vx16g: return 2;
    case vx32f: case vxCMYK: return 4;
    case vx48RGB: return 6;
    default: return 3;
  }
}

// Whether the image has samples that become alpha.
bool WantsAlpha(const TTIFFReaderContext& C) {
  const int s = C.SamplesPerPixel;
  return (s == 4 && C.ExtraSamples == 2) || (s >= 4 && C.ExtraSamplesCount >= 1) || (s == 2 && C.BitsPerSample == 8) ||
         (s >= 2 && C.ExtraSamplesCount >= 1 && C.ExtraSamplesVal[0] == 1) ||
         (s == 4 && C.PhotometricInterpretation == 2);
}

// Float grey brought into 0 .. 1 when it lies outside: scaled by its own range.
void NormaliseFloats(TVXBitmap& B) {
  float lo = std::numeric_limits<float>::max(), hi = std::numeric_limits<float>::lowest();
  for (int y = 0; y < B.Height(); ++y) {
    const auto* r = static_cast<const float*>(B.ScanLine(y));
    for (int x = 0; x < B.Width(); ++x)
      if (r[x] == r[x]) {
        lo = std::min(lo, r[x]);
        hi = std::max(hi, r[x]);
      }
  }
  if (!(lo < 0.0f || hi > 1.0f) || !(hi > lo)) return;
  const double scale = 1.0 / (double(hi) - double(lo));
  for (int y = 0; y < B.Height(); ++y) {
    auto* r = static_cast<float*>(B.ScanLine(y));
    for (int x = 0; x < B.Width(); ++x) r[x] = r[x] == r[x] ? static_cast<float>((double(r[x]) - lo) * scale) : 0.0f;
  }
}

// Byte counts that are missing or 0 mean "up to the end of the stream"; they are taken as
// reaching only the next block that follows in the file, so that a file of many blocks without
// counts is not read once per block to its end.
void CompleteByteCounts(const std::vector<uint64_t>& Offsets, std::vector<uint64_t>& Counts, uint64_t StreamSize) {
  if (Offsets.empty()) return;
  std::vector<uint64_t> sorted(Offsets);
  std::sort(sorted.begin(), sorted.end());
  Counts.resize(Offsets.size(), 0);
  for (size_t i = 0; i < Offsets.size(); ++i) {
    if (Counts[i] != 0 || Offsets[i] >= StreamSize) continue;
    const auto next = std::upper_bound(sorted.begin(), sorted.end(), Offsets[i]);
    Counts[i] = (next == sorted.end() ? StreamSize : std::min(*next, StreamSize)) - Offsets[i];
  }
}

// Puts the mask into the bitmap's alpha channel, so that transforms of the bitmap take it along.
void MaskIntoAlphaChannel(TVXBitmap& B, std::unique_ptr<TVXMask>& Mask) {
  if (!Mask) return;
  auto channel = std::make_unique<TVXBitmap>(B.Width(), B.Height(), vx8g);
  for (int y = 0; y < B.Height(); ++y)
    std::memcpy(channel->ScanLine(y), Mask->GetScanLine(y), static_cast<size_t>(B.Width()));
  B.ReplaceAlphaChannel(std::move(channel));
  Mask.reset();
}

struct TReadArgs {
  TVXBitmap* Bitmap;
  TVXStream& Stream;
  int& numi;
  const TTIFFHeader* ProvidedHeader;
  bool IsEXIFData, IsExifThumb, IgnoreAlpha, TranslateBase;
  std::unique_ptr<TVXMask>& AlphaChannel;
  bool Preview;
  TProgressRec& Progress;
  TIOParams& P;
};

// Old-style JPEG: the image, always 24-bit RGB, from the JPEG reader.
bool DecodeOldJPEG(TTIFFReaderContext& C, TReadArgs& A) {
  TVXBitmap& out = *A.Bitmap;
  C.TargetFormat = vx24RGB;
  // Without a size of its own (an Exif thumbnail's directory may give none) the image takes the
  // datastream's.
  const bool sized = C.ImageWidth > 0 && C.ImageHeight > 0;
  if (sized) {
    if (!VXCheckImageSize(C.ImageWidth, C.ImageHeight, 3, A.Progress)) return false;
    if (!out.Allocate(int(C.ImageWidth), int(C.ImageHeight), vx24RGB)) return VXAbort(A.Progress, "not enough memory for the image");
    out.Fill(0);
  } else {
    out.Allocate(0, 0, vx24RGB);
  }
  TTIFFRowConverter unused;
  TTIFFDecodeJob job{C, out, A.Stream, A.Progress, unused, *VXTIFFDecompressor(1), -1};
  if (!VXTIFFDecodeOldJPEG(job)) return false;
  if (out.Width() < 1 || out.Height() < 1) return VXAbort(A.Progress, "the old-style JPEG data of the TIFF image holds no image");
  A.P.SetWidth(out.Width());
  A.P.SetHeight(out.Height());
  if (A.P.TIFF_EnableAdjustOrientation() && C.Orientation >= 2 && C.Orientation <= 8) {
    out.AdjustOrientation(C.Orientation);
    C.Orientation = 1;
  }
  return true;
}

// Decodes the pixels of the chosen directory into A.Bitmap (not null).
bool DecodePixels(TTIFFReaderContext& C, TReadArgs& A) {
  TVXBitmap& out = *A.Bitmap;
  TIOParams& P = A.P;
  if (A.IsExifThumb && (C.ImageWidth > kMaxExifThumbSide || C.ImageHeight > kMaxExifThumbSide))
    return VXAbort(A.Progress, "Exif thumbnail larger than 400 x 400 pixels");
  // JPEG data is decoded a datastream at a time, not through a row fetch.
  const bool oldJpeg = VXTIFFIsOldJPEG(C), jpeg = oldJpeg || C.Compression == 7;
  const TTIFFDecompressor* d = VXTIFFDecompressor(jpeg ? 1 : C.Compression);
  if (!d) return VXAbort(A.Progress, "TIFF compression " + std::to_string(C.Compression) + CompressionName(C.Compression) + " is not supported");
  const bool tiled = C.TileWidth > 0 && C.TileLength > 0 && !oldJpeg;
  if (!tiled && C.StripOffsets.empty() && !oldJpeg) return VXAbort(A.Progress, "TIFF image without strip offsets");
  if (tiled && C.TileOffsets.empty()) {
    // Tiles placed through the strip tags.
    C.TileOffsets = C.StripOffsets;
    C.TileByteCounts = C.StripByteCounts;
  }
  const uint64_t size = static_cast<uint64_t>(C.MainIFD.BytesAfterBase());
  if (oldJpeg) return DecodeOldJPEG(C, A);
  CompleteByteCounts(C.StripOffsets, C.StripByteCounts, size);
  CompleteByteCounts(C.TileOffsets, C.TileByteCounts, size);
  // A bilevel image still claiming RGB is grey.
  if (C.SamplesPerPixel == 1 && C.BitsPerSample == 1 && C.PhotometricInterpretation == 2) {
    C.PhotometricInterpretation = 1;
    P.SetTIFF_PhotometInterpret(ioTIFF_BLACKISZERO);
  }

  // Alpha mask.
  C.IgnoreAlpha = A.IgnoreAlpha;
  if (!C.IgnoreAlpha && WantsAlpha(C) && !A.AlphaChannel && !jpeg) A.AlphaChannel = std::make_unique<TVXMask>();
  if (!A.AlphaChannel) C.IgnoreAlpha = true;

  const bool native = P.NativePixelFormat();
  C.TargetFormat = jpeg ? VXTIFFJPEGTargetFormat(C, native) : VXTIFFTargetFormat(C, native);
  TTIFFRowConverter conv;
  std::string why;
  if (!jpeg && !conv.Choose(C, why)) return VXAbort(A.Progress, why);
  if (!VXCheckImageSize(C.ImageWidth, C.ImageHeight, BytesPerPixel(C.TargetFormat), A.Progress)) return false;
  if (tiled && !VXCheckImageSize(C.TileWidth, C.TileLength, BytesPerPixel(C.TargetFormat), A.Progress)) return false;

  const int w = static_cast<int>(C.ImageWidth), h = static_cast<int>(C.ImageHeight);
  if (A.AlphaChannel) {
    A.AlphaChannel->AllocateBits(w, h, 8);
    A.AlphaChannel->Fill(255);
    C.AlphaChannel = A.AlphaChannel.get();
    // The converter decides per layout whether the mask receives samples.
    if (!conv.Choose(C, why)) return VXAbort(A.Progress, why);
  }
  // Float grey decodes into a bitmap of its own unless it is kept as it is.
  std::unique_ptr<TVXBitmap> temporary;
  if (C.TargetFormat == vx32f && !native) temporary = std::make_unique<TVXBitmap>();
  TVXBitmap& target = temporary ? *temporary : out;
  if (!target.Allocate(w, h, C.TargetFormat)) return VXAbort(A.Progress, "not enough memory for the image");
  if (C.TargetFormat == vx8p) {
    for (int i = 0; i < 256; ++i)
      target.SetPalette(i, size_t(i) < C.ColorMap.size() ? C.ColorMap[size_t(i)] : TRGB{0, 0, 0});
    target.SetPaletteUsed(256);
  }
  // Rows no strip or tile covers stay black (the JPEG decode blackens what its datastreams leave).
  const int64_t stripRows = int64_t(C.StripOffsets.size()) * C.RowsPerStrip / std::max(1, C.PlanarConfiguration == 2 ? C.SamplesPerPixel : 1);
  if (!jpeg && (tiled || stripRows < C.ImageHeight || A.IsExifThumb)) target.Fill(0);

  const TVXDataAccess access = target.Access();
  TTIFFDecodeJob job{C, target, A.Stream, A.Progress, conv, *d, P.TIFF_GetTile()};
  bool ok;
  if (jpeg) ok = VXTIFFDecodeJPEG(job, P);
  else if (tiled) ok = VXTIFFDecodeTiles(job);
  else if (C.PlanarConfiguration == 2 && C.SamplesPerPixel > 1) ok = VXTIFFDecodePlanarStrips(job);
  else ok = VXTIFFDecodeStrips(job);
  target.SetAccess(access);
  if (!ok) return false;

  if (C.TargetFormat == vx32f && P.TIFF_Normalize32fImages()) NormaliseFloats(target);
  if (temporary) {
    if (!out.Allocate(w, h, vx24RGB)) return VXAbort(A.Progress, "not enough memory for the image");
    out.CopyAndConvertFormat(temporary.get());
  }
  if (P.TIFF_EnableAdjustOrientation() && C.Orientation >= 2 && C.Orientation <= 8) {
    MaskIntoAlphaChannel(out, A.AlphaChannel);
    out.AdjustOrientation(C.Orientation);
    C.Orientation = 1;
  }
  return true;
}

bool ReadStream(TTIFFReaderContext& C, TReadArgs& A) {
  TIOParams& P = A.P;
  A.numi = 0;
  TVXTIFFIFDReader& ifd = C.MainIFD;
  ifd.SetStreamBase(A.TranslateBase ? A.Stream.Position() : 0);
  uint64_t first = 0;
  if (A.ProvidedHeader) {
    first = ifd.UseHeader(*A.ProvidedHeader);
  } else {
    if (!ifd.ReadHeader(first)) return VXAbort(A.Progress, "not a TIFF file: bad header");
    if (first == 0 || first >= static_cast<uint64_t>(ifd.BytesAfterBase()))
      return VXAbort(A.Progress, "the TIFF header points to no image directory");
  }
  const int index = P.TIFF_ImageIndex();
  const bool found = ifd.ReadIFD(index, A.numi, first);
  P.SetImageCount(A.numi);
  if (!found) {
    if (A.numi == 0) return VXAbort(A.Progress, "the TIFF file holds no readable image directory");
    if (index < 0 || index >= A.numi)
      return VXAbort(A.Progress, "the TIFF file has no image " + std::to_string(index) + " (it holds " + std::to_string(A.numi) + ")");
    return VXAbort(A.Progress, "TIFF image directory " + std::to_string(index) + " is damaged");
  }
  if (P.TIFF_SubIndex() >= 0) {
    const int sub = ifd.FindTAG(330);
    const uint64_t at = sub >= 0 ? ifd.GetItem(sub, uint64_t(P.TIFF_SubIndex())) : 0;
    if (at != 0) {
      int subCount = 0;
      if (!ifd.ReadIFD(0, subCount, at)) return VXAbort(A.Progress, "TIFF sub-image " + std::to_string(P.TIFF_SubIndex()) + " cannot be read");
    }
  }
  VXExifLocateIFDs(ifd, A.IsEXIFData, C.ExifIFD, C.GpsIFD, C.InteropIFD, P);
  if (!VXTIFFReadBaselineTags(C, P.TIFF_GetTile(), A.Progress)) {
    // An Exif block's parameters pass wants its metadata even when the image tags are unusable.
    if (A.IsEXIFData) VXTIFFFillParams(C, P, A.numi);
    return false;
  }
  VXTIFFFillParams(C, P, A.numi);
  // Directory 0 of an Exif block describes the image of the file around it: it need not state a
  // size, and its pixels are never read.
  if (A.IsEXIFData && (A.Preview || !A.Bitmap)) return true;
  if ((C.ImageWidth < 1 || C.ImageHeight < 1) && !A.IsExifThumb)
    return VXAbort(A.Progress, "invalid image size " + std::to_string(C.ImageWidth) + " x " + std::to_string(C.ImageHeight));
  if (C.Compression == 5) {
    C.LZWDecompFunc = P.TIFF_LZWDecompFunc() ? P.TIFF_LZWDecompFunc() : VXGlobalSettings().DefTIFF_LZWDECOMPFUNC();
    if (!C.LZWDecompFunc) return VXAbort(A.Progress, "TIFF compression 5 (LZW) is not supported: no LZW decoder is installed");
  }
  if (A.Preview || !A.Bitmap) return true;
  return DecodePixels(C, A);
}

}  // namespace

void ReadTIFF(TVXBitmap* Bitmap, TVXStream& Stream, int& numi, const TTIFFHeader* ProvidedHeader, bool IsEXIFData,
              bool IsExifThumb, bool IgnoreAlpha, bool TranslateBase, std::unique_ptr<TVXMask>& AlphaChannel,
              bool Preview, TProgressRec& Progress, TIOParams& IOParams) {
  numi = 0;
  VXGuardReader(Progress, [&] {
    TVXBufferedReadStream directories(Stream, false, kDirectoryBuffer);
    TTIFFReaderContext C;
    C.RefParams = &IOParams;
    C.MainIFD.SetStream(&directories);
    TReadArgs A{Bitmap, Stream, numi, ProvidedHeader, IsEXIFData, IsExifThumb, IgnoreAlpha, TranslateBase,
                AlphaChannel, Preview, Progress, IOParams};
    ReadStream(C, A);
    // A colour transform built from the file's profile was applied: it is released here.
    if (IOParams.HasInputICCProfile()) IOParams.InputICCProfile()->FreeTransform();
  });
}

void VXReadTIFF(TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress, bool Preview) {
  int numi = 0;
  ReadTIFF(&Bitmap, Stream, numi, nullptr, false, false, false, true, Progress.AlphaMask, Preview, Progress, IOParams);
}

int VXTIFFPageCount(TVXStream& Stream) {
  int64_t pos = 0;
  try {
    pos = Stream.Position();
  } catch (...) {
    return 0;
  }
  TIOParams params;
  bool aborting = false;
  TProgressRec progress;
  progress.Aborting = &aborting;
  std::unique_ptr<TVXMask> mask;
  int numi = 0;
  ReadTIFF(nullptr, Stream, numi, nullptr, false, false, true, true, mask, true, progress, params);
  try {
    Stream.Seek(pos, soBeginning);
  } catch (...) {
  }
  return numi;
}

}  // namespace vx
