// The baseline tags of a TIFF directory and the parameters record filled from them.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "base/math.h"
#include "codecs/common/resolution.h"
#include "codecs/exif/exif_fields.h"
#include "codecs/tiff/tiff_context.h"
#include "settings/global_settings.h"

namespace vx {

namespace {

// The library's own vector objects travel in this private tag.
constexpr int kVantrixObjectsTag = tifftag::VantrixObjects.Id;
// More samples than this per pixel describe no image a reader meets; the bound keeps rows small.
constexpr int kMaxSamplesPerPixel = 64;

// ColorMap: all reds, all greens, all blues, N = 2^bits entries each. A map shorter than that
// gives the entries it holds; the rest of the palette (at least 256 entries, so that every index
// byte has a colour) is black.
void ReadColorMap(TTIFFReaderContext& C) {
  C.ColorMap.clear();
  if (C.BitsPerSample > 16) return;
  const size_t full = size_t(1) << C.BitsPerSample;
  std::vector<uint64_t> v;
  C.MainIFD.ReadArrayIntegers(tifftag::ColorMap.Id, v, 3 * uint64_t(full));
  const size_t n = std::min(full, v.size() / 3);
  if (n == 0) return;
  uint64_t largest = 0;
  for (size_t i = 0; i < 3 * n; ++i) largest = std::max(largest, v[i] & 0xFFFF);
  const int shift = largest < 256 ? 0 : 8;
  auto level = [&](size_t i) { return static_cast<uint8_t>((v[i] & 0xFFFF) >> shift); };
  C.ColorMap.assign(std::max<size_t>(full, 256), TRGB{0, 0, 0});
  for (size_t i = 0; i < n; ++i) C.ColorMap[i] = TRGB{level(2 * n + i), level(n + i), level(i)};
}

TIOTIFFCompression CompressionOf(int c, int64_t t4) {
  switch (c) {
    case 1: return ioTIFF_UNCOMPRESSED;
    case 2: return ioTIFF_CCITT1D;
    case 3: return (t4 & 1) ? ioTIFF_G3FAX2D : ioTIFF_G3FAX1D;
    case 4: return ioTIFF_G4FAX;
    case 5: return ioTIFF_LZW;
    case 6: return ioTIFF_OLDJPEG;
    case 7: return ioTIFF_JPEG;
    case 8: return ioTIFF_DEFLATE;
    case 32773: return ioTIFF_PACKBITS;
    case 32946: return ioTIFF_ZIP;
    default: return ioTIFF_UNKNOWN;
  }
}

int32_t ClampInt(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// A resolution or position from the file, bounded before it is rounded (a DOUBLE or a rational
// may hold anything); not-a-number and the infinities count as 0, which is "not given".
double Bounded(double v) { return std::isfinite(v) ? std::clamp(v, -1e9, 1e9) : 0.0; }

uint64_t CeilDiv(uint64_t a, uint64_t b) { return b == 0 ? 0 : a / b + (a % b != 0); }
uint64_t SaturatedProduct(uint64_t a, uint64_t b) { return b != 0 && a > UINT64_MAX / b ? UINT64_MAX : a * b; }

// The most strips or tiles the directory can use: one strip per RowsPerStrip rows, or one tile
// per cell of the tile grid, of every plane of planar data, counted on the image the directory
// states (a single tile read picks one of these). Offsets and byte counts past that are never
// read, so they are not kept; at least one is, for a directory that states no size.
uint64_t BlocksUsed(TTIFFReaderContext& C) {
  TVXTIFFIFDReader& d = C.MainIFD;
  const uint64_t w = uint64_t(std::clamp<int64_t>(d.ReadInteger(tifftag::ImageWidth.Id, 0), 0, UINT32_MAX));
  const uint64_t h = uint64_t(std::clamp<int64_t>(d.ReadInteger(tifftag::ImageLength.Id, 0), 0, UINT32_MAX));
  const uint64_t planes = C.PlanarConfiguration == 2 ? uint64_t(C.SamplesPerPixel) : 1;
  const int64_t rpsTag = d.ReadInteger(tifftag::RowsPerStrip.Id, 0);
  const uint64_t rps = rpsTag <= 0 || uint64_t(rpsTag) > h ? h : uint64_t(rpsTag);
  uint64_t used = CeilDiv(h, rps);
  if (C.TileWidth > 0 && C.TileLength > 0)
    used = std::max(used, SaturatedProduct(CeilDiv(w, uint64_t(C.TileWidth)), CeilDiv(h, uint64_t(C.TileLength))));
  return std::max<uint64_t>(SaturatedProduct(used, planes), 1);
}

}  // namespace

bool VXTIFFReadBaselineTags(TTIFFReaderContext& C, int GetTile, TProgressRec& Progress) {
  TVXTIFFIFDReader& d = C.MainIFD;
  C.LittleEndian = d.LittleEndian();
  // Tiles need both dimensions; a directory with only one of them is read by strips.
  C.TileWidth = d.ReadInteger(tifftag::TileWidth.Id, -1);
  C.TileLength = d.ReadInteger(tifftag::TileLength.Id, -1);
  if (C.TileWidth <= 0 || C.TileLength <= 0) C.TileWidth = C.TileLength = -1;
  if (GetTile == -1 || C.TileWidth < 0) {
    C.ImageWidth = d.ReadInteger(tifftag::ImageWidth.Id, 0);
    C.ImageHeight = d.ReadInteger(tifftag::ImageLength.Id, 0);
  } else {
    C.ImageWidth = C.TileWidth;
    C.ImageHeight = C.TileLength;
  }
  C.SamplesPerPixel = static_cast<int>(std::clamp<int64_t>(d.ReadInteger(tifftag::SamplesPerPixel.Id, 1), 0, kMaxSamplesPerPixel + 1));
  if (C.SamplesPerPixel < 1 || C.SamplesPerPixel > kMaxSamplesPerPixel)
    return VXAbort(Progress, "TIFF image with " + std::to_string(d.ReadInteger(tifftag::SamplesPerPixel.Id, 1)) + " samples per pixel");

  const int bpsTag = d.FindTAG(tifftag::BitsPerSample.Id);
  int64_t bits = d.ReadInteger(tifftag::BitsPerSample.Id, 1);
  if (bpsTag >= 0) {
    const uint64_t n = std::min<uint64_t>(d.GetDataNum(bpsTag), uint64_t(C.SamplesPerPixel));
    for (uint64_t i = 1; i < n; ++i)
      if (static_cast<int64_t>(d.GetItem(bpsTag, i)) != bits)
        return VXAbort(Progress, "TIFF samples of different bit depths are not supported");
  }
  if (bits < 1 || bits > 32) return VXAbort(Progress, "TIFF samples of " + std::to_string(bits) + " bits are not supported");
  C.BitsPerSample = static_cast<int>(bits);

  const int64_t rps = d.ReadInteger(tifftag::RowsPerStrip.Id, C.ImageHeight);
  C.RowsPerStrip = (rps <= 0 || rps == 0xFFFFFFFF || rps > C.ImageHeight) ? C.ImageHeight : rps;
  C.StatedRowsPerStrip = std::max<int64_t>(rps, 0);
  // Without the tag a single sample is grey (black is zero), as TIFF readers commonly take it.
  C.PhotometricInterpretation = static_cast<int>(d.ReadInteger(tifftag::Photometric.Id, C.SamplesPerPixel == 1 ? 1 : 2));
  C.PlanarConfiguration = static_cast<int>(d.ReadInteger(tifftag::PlanarConfiguration.Id, 1));
  C.Orientation = static_cast<int>(d.ReadInteger(tifftag::Orientation.Id, 1));
  C.Compression = static_cast<int>(d.ReadInteger(tifftag::Compression.Id, 1));
  C.SampleFormat = static_cast<int>(d.ReadInteger(tifftag::SampleFormat.Id, 1));
  // A bilevel image claiming RGB is grey; with the fax compressions white is zero.
  if (C.SamplesPerPixel == 1 && C.BitsPerSample == 1 && C.Compression >= 1 && C.Compression <= 4 &&
      C.PhotometricInterpretation == 2)
    C.PhotometricInterpretation = 0;
  const uint64_t blocks = BlocksUsed(C);
  d.ReadArrayIntegers(tifftag::StripOffsets.Id, C.StripOffsets, blocks);
  d.ReadArrayIntegers(tifftag::StripByteCounts.Id, C.StripByteCounts, blocks);
  d.ReadArrayIntegers(tifftag::TileOffsets.Id, C.TileOffsets, blocks);
  d.ReadArrayIntegers(tifftag::TileByteCounts.Id, C.TileByteCounts, blocks);
  ReadColorMap(C);
  std::vector<uint64_t> tf;
  d.ReadArrayIntegers(tifftag::TransferFunction.Id, tf, C.BitsPerSample <= 16 ? uint64_t(3) << C.BitsPerSample : UINT64_MAX);
  if (C.BitsPerSample <= 16) tf.resize(std::min(tf.size(), size_t(3) << C.BitsPerSample));
  C.TransferFunction.assign(tf.begin(), tf.end());
  C.Predictor = static_cast<int>(d.ReadInteger(tifftag::Predictor.Id, 1));
  // The tables serve new-style JPEG data only.
  if (C.Compression == 7) C.JPEGTables = d.ReadRawData(tifftag::JPEGTables.Id);
  C.T4Options = d.ReadInteger(tifftag::T4Options.Id, 0);
  C.T6Options = d.ReadInteger(tifftag::T6Options.Id, 0);
  C.FillOrder = static_cast<int>(d.ReadInteger(tifftag::FillOrder.Id, 1));
  if (C.FillOrder != 1 && C.FillOrder != 2) C.FillOrder = 1;
  C.Software = d.ReadString(tifftag::Software.Id);
  for (int i = 0; i < 2; ++i) {
    const int64_t s = d.ReadInteger(tifftag::YCbCrSubSampling.Id, 2, uint64_t(i));
    C.YCbCrSubSampling[i] = s == 0 ? 2 : static_cast<int>(std::clamp<int64_t>(s, 0, 64));
  }
  C.JPEGProc = d.ReadInteger(tifftag::JPEGProc.Id, 0);
  C.JPEGInterchangeFormat = d.ReadInteger(tifftag::JPEGInterchangeFormat.Id, 0);
  C.JPEGInterchangeFormatLength = d.ReadInteger(tifftag::JPEGInterchangeFormatLength.Id, 0);
  C.JPEGRestartInterval = d.ReadInteger(tifftag::JPEGRestartInterval.Id, 0);
  for (int i = 0; i < std::min(C.SamplesPerPixel, 7); ++i) {
    C.JPEGLosslessPredictors[i] = d.ReadInteger(tifftag::JPEGLosslessPredictors.Id, 0, uint64_t(i));
    C.JPEGPointTransforms[i] = d.ReadInteger(tifftag::JPEGPointTransforms.Id, 0, uint64_t(i));
    C.JPEGQTables[i] = d.ReadInteger(tifftag::JPEGQTables.Id, 0, uint64_t(i));
    C.JPEGDCTables[i] = d.ReadInteger(tifftag::JPEGDCTables.Id, 0, uint64_t(i));
    C.JPEGACTables[i] = d.ReadInteger(tifftag::JPEGACTables.Id, 0, uint64_t(i));
  }
  const int extra = d.FindTAG(tifftag::ExtraSamples.Id);
  C.ExtraSamples = static_cast<int>(d.ReadInteger(tifftag::ExtraSamples.Id, 0));
  C.ExtraSamplesCount = extra < 0 ? 0 : static_cast<int>(std::min<uint64_t>(d.GetDataNum(extra), 10));
  for (int i = 0; i < C.ExtraSamplesCount; ++i) C.ExtraSamplesVal[i] = static_cast<int>(d.GetItem(extra, uint64_t(i)));
  // An array or a block the memory budget could not hold failed the load.
  return !VXAborted(Progress);
}

void VXTIFFFillParams(TTIFFReaderContext& C, TIOParams& P, int ImageCount) {
  TVXTIFFIFDReader& d = C.MainIFD;
  P.SetBitsPerSample(C.BitsPerSample);
  P.SetSamplesPerPixel(C.SamplesPerPixel);
  P.SetWidth(ClampInt(C.ImageWidth));
  P.SetHeight(ClampInt(C.ImageHeight));
  P.SetOriginalWidth(P.Width());
  P.SetOriginalHeight(P.Height());
  P.SetTIFF_BigTIFF(d.IsBigTIFF());
  P.SetTIFF_ByteOrder(d.LittleEndian() ? ioLittleEndian : ioBigEndian);
  P.SetImageCount(ImageCount);
  P.SetTIFF_Orientation(C.Orientation);
  P.SetTIFF_PlanarConf(C.PlanarConfiguration);
  P.SetTIFF_FillOrder(C.FillOrder);
  P.SetTIFF_Compression(CompressionOf(C.Compression, C.T4Options));
  switch (C.PhotometricInterpretation) {
    case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 8:
      P.SetTIFF_PhotometInterpret(static_cast<TIOTIFFPhotometInterpret>(C.PhotometricInterpretation));
      break;
    default: break;
  }
  P.SetTIFF_DocumentName(d.ReadString(tifftag::DocumentName.Id));
  P.SetTIFF_ImageDescription(d.ReadString(tifftag::ImageDescription.Id));
  P.SetTIFF_PageName(d.ReadString(tifftag::PageName.Id));
  P.SetTIFF_PageNumber(ClampInt(d.ReadInteger(tifftag::PageNumber.Id, 0, 0)));
  P.SetTIFF_PageCount(ClampInt(d.ReadInteger(tifftag::PageNumber.Id, 0, 1)));
  P.SetTIFF_NewSubfileType(ClampInt(d.ReadInteger(tifftag::NewSubfileType.Id, 0)));
  P.FreeColorMap();
  if (!C.ColorMap.empty()) {
    const size_t n = C.BitsPerSample <= 16 ? std::min(C.ColorMap.size(), size_t(1) << C.BitsPerSample) : 0;
    P.ColorMap().assign(C.ColorMap.begin(), C.ColorMap.begin() + static_cast<std::ptrdiff_t>(n));
  }

  VXExifReadFields(d, C.ExifIFD, C.GpsIFD, C.InteropIFD, P);
  // Resolution: per inch, or per centimetre with unit 3, converted here once (EXIF_XResolution
  // and EXIF_YResolution hold the per-inch values).
  P.SetEXIF_ResolutionUnit(ClampInt(d.ReadInteger(tifftag::ResolutionUnit.Id, 2)));
  const double factor = P.EXIF_ResolutionUnit() == 3 ? 2.54 : 1.0;
  const double xres = Bounded(d.ReadURational(tifftag::XResolution.Id, 0, 0) * factor), yres = Bounded(d.ReadURational(tifftag::YResolution.Id, 0, 0) * factor);
  const int32_t dpiX = VXClampDpi(Round(xres)), dpiY = VXClampDpi(Round(yres));
  P.SetDpiX(dpiX != 0 ? dpiX : VXGlobalSettings().DefaultDPIX());
  P.SetDpiY(dpiY != 0 ? dpiY : VXGlobalSettings().DefaultDPIY());
  if (dpiX != 0) P.SetEXIF_XResolution(xres);
  if (dpiY != 0) P.SetEXIF_YResolution(yres);
  P.SetTIFF_XPos(VXClampDpi(static_cast<double>(Trunc(Bounded(d.ReadURational(tifftag::XPosition.Id, 0, 0) * factor)))));
  P.SetTIFF_YPos(VXClampDpi(static_cast<double>(Trunc(Bounded(d.ReadURational(tifftag::YPosition.Id, 0, 0) * factor)))));

  // Metadata blocks.
  if (P.GetMetaData()) {
    if (d.FindTAG(tifftag::IPTC.Id) >= 0) {
      const std::vector<uint8_t> iptc = d.ReadRawData(tifftag::IPTC.Id);
      P.IPTC_Info().Clear();
      P.IPTC_Info().LoadFromStandardBuffer(iptc.data(), static_cast<int>(std::min<size_t>(iptc.size(), INT32_MAX)));
    }
    const int xmp = d.FindTAG(tifftag::XMP.Id);
    if (xmp >= 0 && (d.GetDataType(xmp) == 1 || d.GetDataType(xmp) == 7)) {
      const std::vector<uint8_t> x = d.ReadRawData(tifftag::XMP.Id);
      P.SetXMP_Info(std::string(x.begin(), x.end()));
    }
  }
  if (d.FindTAG(tifftag::PhotoshopResources.Id) >= 0) P.TIFF_PhotoshopImageResources() = d.ReadRawData(tifftag::PhotoshopResources.Id);
  if (d.FindTAG(tifftag::PhotoshopImageSourceData.Id) >= 0) P.TIFF_PhotoshopImageSourceData() = d.ReadRawData(tifftag::PhotoshopImageSourceData.Id);
  if (d.FindTAG(tifftag::ImagingAnnotations.Id) >= 0) {
    const std::vector<uint8_t> a = d.ReadRawData(tifftag::ImagingAnnotations.Id);
    P.ImagingAnnot()->LoadFromBuffer(a.data(), a.size());
  }
  if (d.FindTAG(kVantrixObjectsTag) >= 0) {
    const std::vector<uint8_t> a = d.ReadRawData(kVantrixObjectsTag);
    P.VantrixAnnot().LoadFromBuffer(a.data(), a.size());
  }
  if (d.FindTAG(tifftag::ICCProfile.Id) >= 0) {
    const std::vector<uint8_t> icc = d.ReadRawData(tifftag::ICCProfile.Id);
    if (!icc.empty()) P.InputICCProfile()->LoadFromBuffer(icc.data(), icc.size());
  }
}

}  // namespace vx
