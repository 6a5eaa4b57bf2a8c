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
         (s >= 2 && C.ExtraSamplesCount >= 1 && (C.ExtraSamplesVal[0] == 1 || C.ExtraSamplesVal[0] == 2)) ||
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

// ---- can the data fill the image? --------------------------------------------------------------
// The most bytes of packed 1-bit samples one byte of fax data becomes. One-dimensional rows
// (modified Huffman, Group 3 1D) code every run: the longest run a code gives is the 2560 pixels
// of the 12-bit extended makeup code, at most 214 pixels a bit. Two-dimensional rows (Group 3 2D,
// Group 4) may take a single bit each (one vertical code placing the row's only change where the
// reference line has its own copies the whole line), so a byte holds up to 8 rows: their bound
// is 8 rows' bytes (MaxExpansion).
constexpr int64_t kExpandFax1D = 214;

int64_t ImageBytes(int64_t Width, int64_t Height, int BytesPerPixel) {
  return (BytesPerPixel > 0 ? Width * BytesPerPixel : (Width + 7) / 8) * Height;
}

// The compression's largest expansion for rows of RowBytes coded bytes.
int64_t MaxExpansion(const TTIFFReaderContext& C, bool Jpeg, int64_t RowBytes) {
  if (Jpeg) return kExpandJPEG;
  switch (C.Compression) {
    case 5: return kExpandLZW;
    case 8: case 32946: return kExpandZlib;
    case 32773: return kExpandPackBits;
    case 2: return kExpandFax1D;
    case 3:
      if ((C.T4Options & 1) == 0) return kExpandFax1D;
      return std::max<int64_t>(kExpandFax1D, 8 * RowBytes);
    case 4: return std::max<int64_t>(kExpandFax1D, 8 * RowBytes);
    default: return kExpandNone;
  }
}

// The fewest coded bits a pixel takes: all its samples, except that JPEG and subsampled YCbCr
// data hold at least one full-resolution 8-bit or BitsPerSample sample a pixel (the others may be
// subsampled).
int CodedBitsPerPixel(const TTIFFReaderContext& C, bool Jpeg) {
  if (Jpeg) return 8;
  const bool subsampled = C.PhotometricInterpretation == 6 && (C.YCbCrSubSampling[0] > 1 || C.YCbCrSubSampling[1] > 1);
  return C.BitsPerSample * (subsampled ? 1 : C.SamplesPerPixel);
}

// The coded bytes the file holds for the blocks (strips or tiles): each block's byte count, for
// uncompressed data at least Block bytes (the loops read a block's rows whatever its count
// says), clipped to the end of the stream. A block that several offsets share counts for each:
// each of them is decoded.
int64_t HeldBytes(const std::vector<uint64_t>& Offsets, const std::vector<uint64_t>& Counts, uint64_t StreamSize,
                  uint64_t Block) {
  uint64_t sum = 0;
  for (size_t i = 0; i < Offsets.size(); ++i) {
    if (Offsets[i] >= StreamSize) continue;
    const uint64_t count = std::max(i < Counts.size() ? Counts[i] : 0, Block);
    sum = std::min<uint64_t>(sum + std::min(count, StreamSize - Offsets[i]), INT64_MAX);
  }
  return static_cast<int64_t>(sum);
}

// Before anything is allocated for the pixels: the strips or tiles the file holds must be able to
// fill the image at the compression's largest expansion, and, the loops decoding every tile whole
// in width, the tiles they decode too (a huge tile over a small image is refused here).
bool DataCanFill(const TTIFFReaderContext& C, bool Tiled, bool Jpeg, const TTIFFRowConverter& Conv, uint64_t StreamSize,
                 int GetTile, TProgressRec& Progress) {
  const int bits = CodedBitsPerPixel(C, Jpeg);
  const bool planar = C.PlanarConfiguration == 2 && C.SamplesPerPixel > 1;
  // What an uncompressed block's rows take.
  uint64_t block = 0;
  if (C.Compression == 1 && !Jpeg) {
    const int64_t bw = Tiled ? C.TileWidth : C.ImageWidth, rows = Tiled ? C.TileLength : C.RowsPerStrip;
    block = planar ? uint64_t(VXTIFFRowBytes(C.BitsPerSample, 1, bw) * rows)
                   : uint64_t(Conv.StoredRowBytes(bw) * ((rows + Conv.VRows() - 1) / Conv.VRows()));
  }
  const int64_t held = Tiled ? HeldBytes(C.TileOffsets, C.TileByteCounts, StreamSize, block)
                             : HeldBytes(C.StripOffsets, C.StripByteCounts, StreamSize, block);
  if (!VXCheckDataCanFill(held, MaxExpansion(C, Jpeg, VXTIFFRowBytes(bits, 1, C.ImageWidth)), C.ImageWidth,
                          C.ImageHeight, bits, Progress))
    return false;
  if (!Tiled) return true;
  const bool single = GetTile >= 0;
  const uint64_t across = single ? 1 : uint64_t((C.ImageWidth + C.TileWidth - 1) / C.TileWidth);
  const uint64_t down = single ? 1 : uint64_t((C.ImageHeight + C.TileLength - 1) / C.TileLength);
  const int64_t tileRow = VXTIFFRowBytes(bits, 1, C.TileWidth);
  const int64_t expansion = MaxExpansion(C, Jpeg, tileRow);
  const unsigned __int128 raw = static_cast<unsigned __int128>(tileRow) * uint64_t(C.TileLength) * across * down;
  const unsigned __int128 needed = (raw + uint64_t(expansion) - 1) / uint64_t(expansion);
  if (static_cast<unsigned __int128>(held) >= needed) return true;
  const uint64_t shown = needed > INT64_MAX ? uint64_t(INT64_MAX) : uint64_t(needed);
  return VXAbort(Progress, "the file holds " + std::to_string(held) + " bytes of tile data; " +
                               std::to_string(across * down) + " tiles of " + std::to_string(C.TileWidth) + " x " +
                               std::to_string(C.TileLength) + " pixels need at least " + std::to_string(shown));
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
    const int64_t held = VXTIFFOldJPEGBytes(C, uint64_t(C.MainIFD.BytesAfterBase()));
    if (!VXCheckDataCanFill(held, kExpandJPEG, C.ImageWidth, C.ImageHeight, 8, A.Progress)) return false;
    if (!VXClaimMemory(A.Progress, ImageBytes(C.ImageWidth, C.ImageHeight, 3), "the image")) return false;
    if (!out.Allocate(int(C.ImageWidth), int(C.ImageHeight), vx24RGB)) return VXAbort(A.Progress, "not enough memory for the image");
    out.Fill(0);
  } else {
    out.Allocate(0, 0, vx24RGB);
  }
  TTIFFRowConverter unused;
  TTIFFDecodeJob job{C, out, A.Stream, A.Progress, unused, *VXTIFFDecompressor(1), -1};
  if (!VXTIFFDecodeOldJPEG(job, A.IsExifThumb ? kMaxExifThumbSide : -1)) return false;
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
  if (!DataCanFill(C, tiled, jpeg, conv, size, P.TIFF_GetTile(), A.Progress)) return false;

  const int w = static_cast<int>(C.ImageWidth), h = static_cast<int>(C.ImageHeight);
  // The image and its mask are claimed before they are allocated, and so is the float image that
  // is converted into the image (given back when it goes).
  const bool floats = C.TargetFormat == vx32f && !native;
  if (!VXClaimMemory(A.Progress, ImageBytes(w, h, floats ? 3 : BytesPerPixel(C.TargetFormat)), "the image")) return false;
  if (A.AlphaChannel && !VXClaimMemory(A.Progress, ImageBytes(w, h, 1), "the alpha mask")) return false;
  TVXMemoryClaim floatImage;
  if (floats && !floatImage.Set(A.Progress, ImageBytes(w, h, 4), "the float image")) return false;
  if (A.AlphaChannel) {
    A.AlphaChannel->AllocateBits(w, h, 8);
    A.AlphaChannel->Fill(255);
    C.AlphaChannel = A.AlphaChannel.get();
    // The converter decides per layout whether the mask receives samples.
    if (!conv.Choose(C, why)) return VXAbort(A.Progress, why);
  }
  // Float grey decodes into a bitmap of its own unless it is kept as it is.
  std::unique_ptr<TVXBitmap> temporary;
  if (floats) temporary = std::make_unique<TVXBitmap>();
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
  // A tag value the memory budget could not hold failed the load.
  if (VXAborted(A.Progress)) return false;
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
    for (TVXTIFFIFDReader* d : {&C.MainIFD, &C.ExifIFD, &C.GpsIFD, &C.InteropIFD}) d->SetBudget(&Progress);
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
