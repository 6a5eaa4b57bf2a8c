// The TIFF writer (see tiff_writer.h): a page is its strips, then its Exif, GPS and
// Interoperability directories, then its own directory with the values that do not fit it; the
// header's (or the previous page's) pointer is set once the directory's offset is known.
#include "codecs/tiff/tiff_writer.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/math.h"
#include "base/version.h"
#include "codecs/common/resolution.h"
#include "codecs/exif/exif_write.h"
#include "codecs/tiff/tiff_lzw_encode.h"
#include "codecs/tiff/tiff_write_ifd.h"
#include "codecs/tiff/tiff_write_jpeg.h"
#include "codecs/tiff/tiff_write_layout.h"
#include "codecs/tiff/tiff_write_strips.h"
#include "io/tiff_ifd.h"
#include "io/writer.h"
#include "settings/global_settings.h"

namespace vx {

namespace {

// Raw image data past this make the file BigTIFF without being asked: with the directories and
// a compression that expands a little, a classic file could not reach them.
constexpr uint64_t kBigTIFFFrom = uint64_t(3800) << 20;

// Gives the compression's name only for the fax codings and JPEG, the codings whose pixel-format
// checks in PreparePage can fail; every other coding gets an empty name.
const char* CompressionName(TIOTIFFCompression c) {
  switch (c) {
    case ioTIFF_CCITT1D: return "CCITT modified Huffman";
    case ioTIFF_G3FAX1D: return "CCITT Group 3";
    case ioTIFF_G3FAX2D: return "CCITT Group 3 2D";
    case ioTIFF_G4FAX: return "CCITT Group 4";
    case ioTIFF_JPEG:
    case ioTIFF_OLDJPEG: return "JPEG";
    default: return "";
  }
}

// Describes the pixel format for failure messages; any format not listed is reported as "empty".
std::string FormatText(TVXPixelFormat pf) {
  switch (pf) {
    case vx1g: return "1-bit";
    case vx8p: return "8-bit palette";
    case vx8g: return "8-bit grey";
    case vx16g: return "16-bit grey";
    case vx24RGB: return "24-bit RGB";
    case vx32f: return "32-bit float";
    case vxCMYK: return "CMYK";
    case vx48RGB: return "48-bit RGB";
    case vxCIELab: return "L*a*b*";
    case vx32RGB: return "32-bit RGB";
    default: return "empty";
  }
}

// The coding the parameters ask for; false with Why for one that cannot be written.
bool ChooseCompression(TIOParams& P, TVXTIFFCoding& C, std::string& Why) {
  // Maps the parameter to the Compression tag value that TVXTIFFCoding carries; G3 2D is the same
  // tag value 3 with T4Options bit 0 set, so one coder handles both G3 forms.
  switch (P.TIFF_Compression()) {
    case ioTIFF_UNCOMPRESSED: C.Compression = 1; return true;
    case ioTIFF_CCITT1D: C.Compression = 2; return true;
    case ioTIFF_G3FAX1D: C.Compression = 3; return true;
    case ioTIFF_G3FAX2D: C.Compression = 3; C.T4Options = 1; return true;
    case ioTIFF_G4FAX: C.Compression = 4; return true;
    case ioTIFF_LZW: C.Compression = 5; return true;
    case ioTIFF_OLDJPEG:
      // Old-style JPEG is never produced: the page gets new-style compression 7, and the warning
      // tells the caller.
      VXAddWarning(P, "old-style TIFF JPEG is not written: the image was saved with new-style JPEG compression");
      C.Compression = 7;
      return true;
    case ioTIFF_JPEG: C.Compression = 7; return true;
    case ioTIFF_PACKBITS: C.Compression = 32773; return true;
    case ioTIFF_ZIP: C.Compression = 32946; return true;
    case ioTIFF_DEFLATE: C.Compression = 8; return true;
    default: Why = "unknown TIFF compression " + std::to_string(int(P.TIFF_Compression())); return false;
  }
}

// TIFF_ZIPCompression 0 (or below), 1 and 2 are the named speeds; higher values are taken as the
// libdeflate level, capped at 12. For example, 0 gives 1, 2 gives 9, 5 gives 5 and 20 gives 12.
int DeflateLevel(int32_t v) { return v <= 0 ? 1 : v == 1 ? 6 : v == 2 ? 9 : std::min(v, 12); }

// Local time in the "YYYY:MM:DD HH:MM:SS" form the DateTime tag uses; its 19 characters and the
// terminator fit the 32-byte buffer.
std::string Now() {
  const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm tm{};
  localtime_r(&t, &tm);
  char b[32];
  std::strftime(b, sizeof b, "%Y:%m:%d %H:%M:%S", &tm);
  return b;
}

void AddExifEntries(TVXTIFFDirectoryWriter& D, const std::vector<TVXExifEntry>& E) {
  for (const TVXExifEntry& e : E) D.Add(e.Tag, e.Type, e.Count, e.Value);
}

// Writes the directory of entries E at the stream's position; its offset, or false when the
// form's offsets cannot reach it.
bool WriteSubDirectory(TVXStream& S, int64_t Base, const TVXTIFFFormat& F, const std::vector<TVXExifEntry>& E,
                       const std::vector<std::pair<TVXTIFFTag, uint64_t>>& Pointers, uint64_t& Offset) {
  // A sub-directory starts no chain of its own: its next offset is written as 0, and the
  // next-field position returned through next is not needed.
  TVXTIFFDirectoryWriter d(F);
  AddExifEntries(d, E);
  for (const auto& [tag, at] : Pointers) d.Pointer(tag, at);
  int64_t next = 0;
  return d.Write(S, Base, 0, Offset, next);
}

// The page's metadata tags (everything but the image structure).
bool AddMetadata(TVXTIFFDirectoryWriter& D, TVXStream& S, int64_t Base, const TVXTIFFFormat& F, TIOParams& P,
                 TProgressRec& Progress) {
  // VXExifEntries reports, by tag number, the entries whose values their type could not hold; they
  // are joined as "a, b, c" in one warning, and the save goes on without them.
  std::vector<uint16_t> dropped;
  const TVXExifDirectories exif = VXExifEntries(P, F.Little, dropped);
  if (!dropped.empty()) {
    std::string tags;
    for (uint16_t t : dropped) tags += (tags.empty() ? "" : ", ") + std::to_string(t);
    VXAddWarning(P, "Exif tags whose values their type cannot hold were left out (tags " + tags + ")");
  }
  // The Exif fields of the main directory first: the TIFF_ fields given replace them.
  AddExifEntries(D, exif.Main);
  const char* tooFar = "the TIFF file passed 4 GB: save with BigTIFF (TIFF_BigTIFF) instead";
  // The Interoperability directory is written before the Exif directory, because the Exif
  // directory stores its offset. Both go at the stream's position after the strips and before the
  // main directory, whose pointer needs the Exif directory's offset.
  if (VXExifHasData(P) && !exif.Exif.empty()) {
    uint64_t interop = 0, at = 0;
    if (!exif.Interop.empty() && !WriteSubDirectory(S, Base, F, exif.Interop, {}, interop)) return VXAbort(Progress, tooFar);
    std::vector<std::pair<TVXTIFFTag, uint64_t>> pointers;
    if (interop) pointers.push_back({tifftag::InteropIFD, interop});
    if (!WriteSubDirectory(S, Base, F, exif.Exif, pointers, at)) return VXAbort(Progress, tooFar);
    D.Pointer(tifftag::ExifIFD, at);
  }
  if (!exif.Gps.empty()) {
    uint64_t at = 0;
    if (!WriteSubDirectory(S, Base, F, exif.Gps, {}, at)) return VXAbort(Progress, tooFar);
    D.Pointer(tifftag::GPSIFD, at);
  }
  // Always stated (libtiff's copies state it too): the TIFF_ field, else the Exif field, else 1.
  if (P.TIFF_Orientation() >= 2 && P.TIFF_Orientation() <= 8) D.Short(tifftag::Orientation, {uint32_t(P.TIFF_Orientation())});
  else if (!D.Has(tifftag::Orientation.Id)) D.Short(tifftag::Orientation, {1});
  D.Ascii(tifftag::DocumentName, P.TIFF_DocumentName());
  D.Ascii(tifftag::ImageDescription, P.TIFF_ImageDescription());
  D.Ascii(tifftag::PageName, P.TIFF_PageName());
  // PageNumber is two SHORTs, so the number is capped at 65535 and the count is clamped into
  // 0..65535. Page 0 of an unknown count (both 0) writes nothing.
  if (P.TIFF_PageNumber() >= 0 && (P.TIFF_PageNumber() > 0 || P.TIFF_PageCount() > 0))
    D.Short(tifftag::PageNumber, {uint32_t(std::min(P.TIFF_PageNumber(), 65535)), uint32_t(std::clamp(P.TIFF_PageCount(), 0, 65535))});
  if (P.TIFF_NewSubfileType() != 0) D.Long(tifftag::NewSubfileType, uint32_t(P.TIFF_NewSubfileType()));
  // Software and DateTime come from the Exif main entries when those set them; only otherwise are
  // the library's name and the current time written.
  if (!D.Has(tifftag::Software.Id)) D.Ascii(tifftag::Software, std::string("Vantrix ") + VXVersion());
  if (!D.Has(tifftag::DateTime.Id)) D.Ascii(tifftag::DateTime, Now());
  if (P.DpiX() > 0 && P.DpiY() > 0) {
    const bool cm = P.EXIF_ResolutionUnit() == 3;
    // The exact Exif resolution is kept only when, rounded and passed through VXClampDpi, it
    // equals the bitmap's dpi. For example, an exact 299.7 with dpi 300 writes 299.7, while an
    // exact 250 with dpi 300 writes 300.
    auto res = [&](double Exact, int32_t Dpi) { return Exact > 0 && VXClampDpi(Round(Exact)) == Dpi ? Exact : double(Dpi); };
    const double x = res(P.EXIF_XResolution(), P.DpiX()), y = res(P.EXIF_YResolution(), P.DpiY());
    // In centimetre units the per-inch value is divided by 2.54, so 300 dpi is written as about
    // 118.11 per centimetre.
    D.Rational(tifftag::XResolution, cm ? x / 2.54 : x);
    D.Rational(tifftag::YResolution, cm ? y / 2.54 : y);
    D.Short(tifftag::ResolutionUnit, {cm ? 3u : 2u});
  }
  // The page's position, in the resolution's unit as the reader takes it (nudged up by a
  // millionth, so that the reader's truncation gives the whole number back).
  if (P.TIFF_XPos() > 0 || P.TIFF_YPos() > 0) {
    const double unit = P.DpiX() > 0 && P.DpiY() > 0 && P.EXIF_ResolutionUnit() == 3 ? 2.54 : 1.0;
    // A negative position is written as 0 when only the other coordinate is positive.
    D.Rational(tifftag::XPosition, (std::max(0, P.TIFF_XPos()) + 1e-6) / unit);
    D.Rational(tifftag::YPosition, (std::max(0, P.TIFF_YPos()) + 1e-6) / unit);
  }
  if (P.HasInputICCProfile()) {
    TVXICC* in = P.InputICCProfile();
    // When the input profile has been applied to the pixels, the output profile is the one
    // written; an empty raw profile writes no tag.
    const TVXICC* icc = in->IsApplied() ? P.OutputICCProfile() : in;
    if (!icc->Raw().empty()) D.Bytes(tifftag::ICCProfile, icc->Raw());
  }
  const std::string& xmp = P.XMP_Info();
  if (!xmp.empty()) D.Bytes(tifftag::XMP, std::vector<uint8_t>(xmp.begin(), xmp.end()));
  if (P.IPTC_Info().Count() > 0) D.Bytes(tifftag::IPTC, P.IPTC_Info().SaveToStandardBuffer());
  D.Bytes(tifftag::PhotoshopResources, P.TIFF_PhotoshopImageResources());
  D.Bytes(tifftag::PhotoshopImageSourceData, P.TIFF_PhotoshopImageSourceData());
  if (P.HasImagingAnnot()) D.Bytes(tifftag::ImagingAnnotations, P.ImagingAnnot()->Data());
  D.Bytes(tifftag::VantrixObjects, P.VantrixAnnot().Data());
  return true;
}

// Tiles asked by TIFF_TileWidth and TIFF_TileHeight: both multiples of 16, each tile's raw data
// within kMaxTileBytes; none asked (both 0): strips.
constexpr int64_t kMaxTileBytes = int64_t(64) << 20;
bool ChooseTiles(TIOParams& P, TVXBitmap& Bitmap, TVXTIFFCoding& C, TProgressRec& Progress) {
  const int64_t w = P.TIFF_TileWidth(), h = P.TIFF_TileHeight();
  if (w == 0 && h == 0) return true;
  const std::string asked = std::to_string(w) + " x " + std::to_string(h);
  if (w <= 0 || h <= 0 || w % 16 != 0 || h % 16 != 0)
    return VXAbort(Progress, "TIFF tiles must be a multiple of 16 pixels on each side (asked " + asked + ")");
  // Bits per pixel, with 16 added for an alpha channel and at least 1. For example, a 256 x 256
  // tile at 24 bits is 256*256/8*24 = 196608 bytes.
  const int64_t bits = std::max(1, BitsOf(Bitmap.PixelFormat()) + (Bitmap.HasAlphaChannel() ? 16 : 0));
  // The side checks come first, so that the product w*h stays within int64 before it is scaled by
  // the bits.
  if (w > kMaxTileBytes || h > kMaxTileBytes || (w * h / 8) * bits > kMaxTileBytes)
    return VXAbort(Progress, "TIFF tiles of " + asked + " pixels are too large (64 MB of data each at most)");
  C.TileWidth = w;
  C.TileHeight = h;
  return true;
}

// The page's pixels and coding, chosen and checked before anything is written.
struct TPage {
  std::unique_ptr<TVXBitmap> Holder;
  TVXTIFFLayout L;
  TVXTIFFCoding C;
  std::unique_ptr<TVXTIFFJpegCoder> Jpeg;
};

// Every check and choice that can fail runs here, so a page that cannot be written fails before
// any byte reaches the stream.
bool PreparePage(TVXBitmap& Bitmap, TIOParams& P, TPage& G, TProgressRec& Progress) {
  if (Bitmap.IsEmpty()) return VXAbort(Progress, "no image to save");
  std::string why;
  if (!ChooseCompression(P, G.C, why)) return VXAbort(Progress, why);
  const int c = G.C.Compression;
  // Codings 2 to 4 are the CCITT fax codings.
  const bool fax = c >= 2 && c <= 4, jpeg = c == 7;
  const TVXPixelFormat pf = Bitmap.PixelFormat();
  if (fax && pf != vx1g)
    return VXAbort(Progress, std::string("TIFF ") + CompressionName(P.TIFF_Compression()) +
                                 " compression takes 1-bit images only; this image is " + FormatText(pf));
  if (jpeg && pf != vx8g && pf != vx8p && pf != vx24RGB && pf != vx32RGB)
    return VXAbort(Progress, "TIFF JPEG compression takes 8-bit grey and colour images only; this image is " + FormatText(pf));
  if (jpeg && (P.TIFF_JPEGQuality() < 1 || P.TIFF_JPEGQuality() > 100))
    return VXAbort(Progress, "TIFF_JPEGQuality " + std::to_string(P.TIFF_JPEGQuality()) + " is outside 1 to 100");
  if (!ChooseTiles(P, Bitmap, G.C, Progress)) return false;
  // The layout may need a converted bitmap; Holder owns it for as long as the page lives.
  if (!VXTIFFChooseLayout(Bitmap, P, fax, jpeg, G.Holder, G.L, why)) return VXAbort(Progress, why);
  // Differencing is used only with LZW, Deflate and ZIP, and only when the layout's samples allow
  // it.
  if ((c == 5 || c == 8 || c == 32946) && G.L.Predictable()) G.C.Predictor = 2;
  // Fill order 2 is kept where it is met: bilevel pages, uncompressed or fax-coded.
  G.C.ReverseBits = P.TIFF_FillOrder() == 2 && G.L.Bits == 1 && G.L.Samples == 1 && c <= 4;
  G.C.DeflateLevel = DeflateLevel(P.TIFF_ZIPCompression());
  if (c == 5) {
    const TTIFFLZWCompFunc hook = P.TIFF_LZWCompFunc() ? P.TIFF_LZWCompFunc() : VXGlobalSettings().DefTIFF_LZWCOMPFUNC();
    if (!hook) return VXAbort(Progress, "TIFF LZW compression cannot be written: no LZW encoder is installed");
    // The built-in encoder is stored as null, the value TVXTIFFCoding takes for its own encoder; a
    // hook installed by the caller is kept.
    G.C.LZW = hook == &VXTIFFLZWCompress ? nullptr : hook;
  }
  int multiple = 1;
  if (jpeg) {
    G.Jpeg = std::make_unique<TVXTIFFJpegCoder>();
    if (G.L.Width > 65500 || G.L.Height > 65500)
      return VXAbort(Progress, "the image is too large for TIFF JPEG compression (65500 pixels a side at most)");
    // When tiled, the JPEG coder is set up for the tile's width, not the page's.
    const int64_t width = G.C.Tiled() ? G.C.TileWidth : G.L.Width;
    if (!G.Jpeg->Begin(width, G.L.Samples, P.TIFF_JPEGQuality())) return VXAbort(Progress, G.Jpeg->Failure());
    G.C.Jpeg = G.Jpeg.get();
    // Strips must hold whole MCU rows, so the rows per strip become a multiple of the coder's MCU
    // height.
    multiple = G.Jpeg->RowsPerMCU();
  }
  G.C.RowsPerStrip = VXTIFFRowsPerStrip(G.L, multiple);
  return true;
}



// Writes a prepared page at the stream's position: strips, sub-directories, directory (whose next
// offset is Next). IFD gets the directory's offset, NextField the position of its next offset.
bool WritePage(TVXStream& S, int64_t Base, const TVXTIFFFormat& F, TPage& G, TIOParams& P, TProgressRec& Progress,
               uint64_t Next, uint64_t& IFD, int64_t& NextField) {
  const TVXTIFFLayout& L = G.L;
  std::vector<uint64_t> offsets, counts;
  // The strips go first, so that their offsets and counts are known when the directory is built.
  if (!VXTIFFWriteStrips(S, Base, L, G.C, F, offsets, counts, Progress)) return false;
  TVXTIFFDirectoryWriter d(F);
  // AddMetadata also writes the Exif, GPS and Interoperability directories, so they land between
  // the strips and this page's directory.
  if (!AddMetadata(d, S, Base, F, P, Progress)) return false;
  d.ShortOrLong(tifftag::ImageWidth, uint32_t(L.Width));
  d.ShortOrLong(tifftag::ImageLength, uint32_t(L.Height));
  d.Short(tifftag::BitsPerSample, std::vector<uint32_t>(size_t(L.Samples), uint32_t(L.Bits)));
  d.Short(tifftag::Compression, {uint32_t(G.C.Compression)});
  // JPEG colour is coded as YCbCr, so its photometric interpretation is 6 whatever the layout
  // says.
  const bool ycbcr = G.C.Compression == 7 && L.Samples == 3;
  d.Short(tifftag::Photometric, {uint32_t(ycbcr ? 6 : L.Photometric)});
  d.Short(tifftag::SamplesPerPixel, {uint32_t(L.Samples)});
  if (G.C.Tiled()) {
    d.ShortOrLong(tifftag::TileWidth, uint32_t(G.C.TileWidth));
    d.ShortOrLong(tifftag::TileLength, uint32_t(G.C.TileHeight));
    d.Offsets(tifftag::TileOffsets, offsets);
    d.Offsets(tifftag::TileByteCounts, counts);
  } else {
    d.Offsets(tifftag::StripOffsets, offsets);
    d.ShortOrLong(tifftag::RowsPerStrip, uint32_t(G.C.RowsPerStrip));
    d.Offsets(tifftag::StripByteCounts, counts);
  }
  d.Short(tifftag::PlanarConfiguration, {1});
  if (G.C.ReverseBits) d.Short(tifftag::FillOrder, {2});
  if (G.C.Compression == 3) d.Long(tifftag::T4Options, uint32_t(G.C.T4Options));
  if (G.C.Compression == 4) d.Long(tifftag::T6Options, 0);
  if (G.C.Predictor != 1) d.Short(tifftag::Predictor, {uint32_t(G.C.Predictor)});
  if (!L.Palette.empty()) {
    std::vector<uint32_t> map;
    for (int k = 0; k < 3; ++k)
      for (const TRGB& c : L.Palette) map.push_back((k == 0 ? c.r : k == 1 ? c.g : c.b) * 257u);
    d.Short(tifftag::ColorMap, map);
  }
  // ExtraSamples 2 marks the extra sample as unassociated alpha.
  if (L.Alpha) d.Short(tifftag::ExtraSamples, {2});
  if (L.SampleFormat != 1) d.Short(tifftag::SampleFormat, std::vector<uint32_t>(size_t(L.Samples), uint32_t(L.SampleFormat)));
  if (G.C.Compression == 7) {
    d.Bytes(tifftag::JPEGTables, G.Jpeg->Tables());
    if (ycbcr) {
      // 2, 2 matches the coder's chroma halved both ways.
      d.Short(tifftag::YCbCrSubSampling, {2, 2});
      std::vector<uint8_t> ref;
      // Six rationals, each a numerator and a denominator of 1: Y 0..255, Cb 128..255, Cr
      // 128..255, in the file's byte order.
      for (uint32_t v : {0u, 1u, 255u, 1u, 128u, 1u, 255u, 1u, 128u, 1u, 255u, 1u}) F.Put32(ref, v);
      d.Add(tifftag::ReferenceBlackWhite.Id, tifftag::kRational, 6, ref);
    }
  }
  // Write also places the values too large for their entries, and fails when an offset would pass
  // what the form can hold.
  if (!d.Write(S, Base, Next, IFD, NextField))
    return VXAbort(Progress, "the TIFF file passed 4 GB: save with BigTIFF (TIFF_BigTIFF) instead");
  return true;
}

TVXTIFFFormat FormatFor(TVXBitmap& Bitmap, TIOParams& P) {
  TVXTIFFFormat F;
  F.Little = P.TIFF_ByteOrder() != ioBigEndian;
  // An estimate of the raw bytes, with alpha counted as 8 extra bits. For example, 40000 x 40000
  // at 24 bits is 4.8e9 bytes, which is past kBigTIFFFrom (3800 MB) and so forces BigTIFF.
  const uint64_t raw = uint64_t(Bitmap.Width()) * uint64_t(Bitmap.Height()) * uint64_t(std::max(1, BitsOf(Bitmap.PixelFormat()) + (Bitmap.HasAlphaChannel() ? 8 : 0))) / 8;
  F.Big = P.TIFF_BigTIFF() || raw >= kBigTIFFFrom;
  return F;
}

// Points the offset field at Field (a stream position) to Value.
void Patch(TVXStream& S, const TVXTIFFFormat& F, int64_t Field, uint64_t Value) {
  // The position is restored afterwards, so that later writes go on at the end of the data.
  const int64_t end = S.Position();
  std::vector<uint8_t> b;
  F.PutOffset(b, Value);
  S.Seek(Field, soBeginning);
  S.WriteBuffer(b.data(), int64_t(b.size()));
  S.Seek(end, soBeginning);
}

// The directories of a TIFF file's chain: where each lies and where its next offset is stored.
struct TChain {
  TVXTIFFFormat F;
  std::vector<uint64_t> IFDs;
  std::vector<uint64_t> NextFields;  // file offsets; the header's field for the first page is HeaderField
  uint64_t HeaderField = 4;
};

// Walks the page chain of an existing file, recording each directory and where its next offset is
// stored, so that a new page can be linked in without rewriting the pages.
bool ReadChain(TVXStream& Source, TChain& Chain, std::string& Why) {
  TVXTIFFIFDReader r(&Source);
  uint64_t first = 0;
  if (!r.ReadHeader(first)) {
    Why = "the file to add a page to is not a TIFF file";
    return false;
  }
  Chain.F.Little = r.LittleEndian();
  Chain.F.Big = r.IsBigTIFF();
  // The first-directory offset sits after the 4-byte classic header, or after the 8 bytes that
  // open a BigTIFF header.
  Chain.HeaderField = Chain.F.Big ? 8 : 4;
  const int64_t size = Source.Size();
  // A directory entry is 12 bytes classic or 20 BigTIFF, and the entry count is 2 or 8 bytes.
  const uint64_t entry = Chain.F.Big ? 20 : 12, countSize = Chain.F.Big ? 8 : 2;
  std::set<uint64_t> seen;
  auto read = [&](uint64_t At, int Bytes, uint64_t& V) {
    uint8_t b[8] = {};
    if (At + uint64_t(Bytes) > uint64_t(size) || Source.Seek(int64_t(At), soBeginning) < 0 || Source.Read(b, Bytes) != Bytes)
      return false;
    V = 0;
    // The bytes are assembled by hand in the file's byte order: little-endian puts byte k at bits
    // 8k, big-endian puts the first byte highest.
    for (int k = 0; k < Bytes; ++k) V |= uint64_t(b[k]) << (Chain.F.Little ? 8 * k : 8 * (Bytes - 1 - k));
    return true;
  };
  for (uint64_t at = first; at != 0;) {
    uint64_t n = 0, next = 0;
    // A directory fails when it lies inside the header, is seen twice (a loop in the chain), has
    // no entries, or would run past the file's end.
    if (at < 8 || !seen.insert(at).second || !read(at, int(countSize), n) || n == 0 ||
        n > (uint64_t(size) - std::min<uint64_t>(at, uint64_t(size))) / entry) {
      Why = "the TIFF file is damaged: its page " + std::to_string(Chain.IFDs.size()) + " cannot be read";
      return false;
    }
    // The next offset follows the entries. For example, a classic directory at 8 with 10 entries
    // has its field at 8 + 2 + 120 = 130.
    const uint64_t field = at + countSize + n * entry;
    if (!read(field, Chain.F.OffsetSize(), next)) {
      Why = "the TIFF file is damaged: its page " + std::to_string(Chain.IFDs.size()) + " cannot be read";
      return false;
    }
    Chain.IFDs.push_back(at);
    Chain.NextFields.push_back(field);
    at = next;
  }
  if (Chain.IFDs.empty()) {
    Why = "the TIFF file holds no page";
    return false;
  }
  return true;
}

}  // namespace

void VXWriteTIFF(TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress) {
  TPage page;
  if (!PreparePage(Bitmap, IOParams, page, Progress)) return;
  const TVXTIFFFormat F = FormatFor(Bitmap, IOParams);
  const int64_t base = Stream.Position();
  const std::vector<uint8_t> header = F.Header(0);
  Stream.WriteBuffer(header.data(), int64_t(header.size()));
  uint64_t ifd = 0;
  int64_t next = 0;
  if (!WritePage(Stream, base, F, page, IOParams, Progress, 0, ifd, next)) return;
  Patch(Stream, F, base + (F.Big ? 8 : 4), ifd);
}

void VXWriteTIFFImages(TVXStream& Stream, TVXImageList& Images, TIOParams& IOParams, TProgressRec& Progress) {
  const int n = Images.Count();
  if (n == 0) {
    VXAbort(Progress, "no image to save");
    return;
  }
  // Every page is chosen and checked before anything is written.
  std::vector<TPage> pages(static_cast<size_t>(n));
  // The byte order and the requested BigTIFF form come from the file's record and the first
  // bitmap; the pages' summed raw size may still switch the form to BigTIFF below.
  TVXTIFFFormat F = FormatFor(*Images[0].Bitmap, IOParams);
  uint64_t raw = 0;
  for (int k = 0; k < n; ++k) {
    TVXBitmap& b = *Images[k].Bitmap;
    // Each page is checked with its own record; when there are several pages, the failing page's
    // index is put before the reason.
    if (!PreparePage(b, Images.ParamsOf(k, IOParams), pages[size_t(k)], Progress)) {
      if (n > 1) Progress.AbortReason = "page " + std::to_string(k) + ": " + Progress.AbortReason;
      return;
    }
    raw += uint64_t(b.Width()) * uint64_t(b.Height()) * uint64_t(std::max(1, BitsOf(b.PixelFormat()) + (b.HasAlphaChannel() ? 8 : 0))) / 8;
  }
  F.Big = F.Big || raw >= kBigTIFFFrom;
  const int64_t base = Stream.Position();
  const std::vector<uint8_t> header = F.Header(0);
  Stream.WriteBuffer(header.data(), int64_t(header.size()));
  // This starts as the header's first-directory field; after each page it moves to that page's
  // next-offset field.
  int64_t pointer = base + (F.Big ? 8 : 4);  // where the next page's offset goes
  for (int k = 0; k < n; ++k) {
    // Each page's progress is its share of the whole.
    TProgressRec page;
    // The page's record shares the abort flag and sender, so a cancel still stops the page.
    page.Aborting = Progress.Aborting;
    page.Sender = Progress.Sender;
    page.MemoryLimit = Progress.MemoryLimit;
    if (Progress.fOnProgress)
      page.fOnProgress = [&Progress, k, n](TVXObject* Sender, int Per) {
        // Progress is scaled into the page's share. For example, page 1 of 4 at 50% reports (100 +
        // 50) / 4 = 37.
        Progress.fOnProgress(Sender, int((int64_t(k) * 100 + Per) / n));
      };
    uint64_t ifd = 0;
    int64_t next = 0;
    // Each page is written as the last one (Next 0). It is linked only after it has been written,
    // so an abort leaves the chain ending at the previous whole page.
    const bool ok = WritePage(Stream, base, F, pages[size_t(k)], Images.ParamsOf(k, IOParams), page, 0, ifd, next);
    if (!ok || VXAborted(page)) {
      if (!page.AbortReason.empty()) VXAbort(Progress, (n > 1 ? "page " + std::to_string(k) + ": " : std::string()) + page.AbortReason);
      return;
    }
    Patch(Stream, F, pointer, ifd);
    pointer = next;
  }
}

void VXWriteTIFFPageInto(TVXStream& Source, int Replace, TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& IOParams,
                         TProgressRec& Progress) {
  TChain chain;
  std::string why;
  if (!ReadChain(Source, chain, why)) {
    VXAbort(Progress, why);
    return;
  }
  // A page index past the chain fails before anything is written.
  if (Replace >= 0 && size_t(Replace) >= chain.IFDs.size()) {
    VXAbort(Progress, "the TIFF file has no page " + std::to_string(Replace) + " (it holds " +
                          std::to_string(chain.IFDs.size()) + ")");
    return;
  }
  TPage page;
  if (!PreparePage(Bitmap, IOParams, page, Progress)) return;
  const int64_t base = Stream.Position();
  // The copy starts at base, so the file's own offsets stay right relative to base, which is also
  // the Base given to WritePage.
  Source.Seek(0, soBeginning);
  Stream.CopyFrom(Source, Source.Size());
  // The new page uses the existing file's byte order and form, whatever the parameters ask.
  const TVXTIFFFormat& F = chain.F;
  // The page after the replaced one follows the new page.
  uint64_t next = 0;
  // When replacing, the replaced page's next offset is read, so the new page points at the page
  // that followed it. When appending, next stays 0 and the new page ends the chain.
  if (Replace >= 0) {
    const uint64_t field = chain.NextFields[size_t(Replace)];
    std::vector<uint8_t> b(size_t(F.OffsetSize()));
    Source.Seek(int64_t(field), soBeginning);
    Source.ReadBuffer(b.data(), int64_t(b.size()));
    for (size_t k = 0; k < b.size(); ++k) next |= uint64_t(b[k]) << (F.Little ? 8 * k : 8 * (b.size() - 1 - k));
  }
  uint64_t ifd = 0;
  int64_t nextField = 0;
  if (!WritePage(Stream, base, F, page, IOParams, Progress, next, ifd, nextField)) return;
  // Appending links from the last page's next field; replacing page 0 links from the header; any
  // other replacement links from the previous page's next field.
  const uint64_t pointer = Replace < 0 ? chain.NextFields.back()
                           : Replace == 0 ? chain.HeaderField
                                          : chain.NextFields[size_t(Replace - 1)];
  // The chain's field positions are offsets within the copied file, so base is added to reach them
  // in Stream.
  Patch(Stream, F, base + int64_t(pointer), ifd);
}

}  // namespace vx
