// The PCX reader (see pcx_reader.h): header, validation, palettes, then rows through the line
// decoder of pcx_rows.h.
#include "codecs/pcx/pcx_reader.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codecs/common/fields.h"
#include "codecs/common/image_size.h"
#include "codecs/common/input_window.h"
#include "codecs/common/row_progress.h"
#include "codecs/pcx/pcx_rows.h"
#include "settings/global_settings.h"

namespace vx {

namespace {

using namespace pcxdetail;

// The header is a fixed 128 bytes; the trailing palette is 256 entries of 3 bytes each.
constexpr int64_t kHeaderSize = 128;
constexpr int64_t kPalette256Size = 768;
// The most bytes one two-byte run code gives.
constexpr int64_t kMaxRun = 63;

// Mono is 1 bit in 1 plane and stays 1-bit grey. Index8 goes through the 256-colour palette. RGB
// is three 8-bit planes. Planar is 1, 2 or 4 bits over planes totalling at most 4 bits, indexing
// the header palette.
enum class TLayout { Mono, Index8, RGB, Planar };

// The layout of Bits bits per pixel in Planes planes; false for one this reader does not decode.
bool LayoutOf(int Bits, int Planes, TLayout& Layout) {
  // For example, 1 bit x 4 planes and 2 x 2 are Planar, while 4 x 2 (8 bits) and 8 x 4 are
  // refused.
  if (Bits == 1 && Planes == 1) Layout = TLayout::Mono;
  else if (Bits == 8 && Planes == 1) Layout = TLayout::Index8;
  else if (Bits == 8 && Planes == 3) Layout = TLayout::RGB;
  else if ((Bits == 1 || Bits == 2 || Bits == 4) && Planes >= 1 && Bits * Planes <= 4) Layout = TLayout::Planar;
  else return false;
  return true;
}

// The three bytes of a palette entry are passed to TRGB in reverse: byte 2 first.
TRGB RGBAt(const uint8_t* p) { return TRGB{p[2], p[1], p[0]}; }

// The reader's body: true when the image was read, else false after VXAbort gave the reason.
bool ReadPCX(TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& P, TProgressRec& Progress, bool Preview,
             int64_t DataSize) {
  // The palette seek and the data window are measured from start, so a DCX page read mid-stream
  // works.
  const int64_t start = Stream.Position();
  if (start < 0) return VXAbort(Progress, "the stream cannot be read");
  // DataSize is the DCX page span or everything left, never more than the stream holds.
  DataSize = std::min(DataSize, VXBytesLeft(Stream));
  uint8_t h[kHeaderSize];
  if (DataSize < kHeaderSize || !VXReadExact(Stream, h, kHeaderSize))
    return VXAbort(Progress, "the PCX file ends inside its header");
  if (h[0] != 10)
    return VXAbort(Progress, "not a PCX file: the manufacturer byte is " + std::to_string(h[0]) + ", not 10");
  // Header byte 2 is the encoding (0 plain, 1 RLE), byte 3 the bits per pixel in one plane, and
  // byte 65 the plane count.
  const int encoding = h[2], bits = h[3], planes = h[65];
  if (encoding > 1) return VXAbort(Progress, "unsupported PCX encoding " + std::to_string(encoding));
  if (bits > 8) return VXAbort(Progress, "unsupported PCX depth of " + std::to_string(bits) + " bits per pixel");
  const int xmin = VXGetU16LE(h + 4), ymin = VXGetU16LE(h + 6), xmax = VXGetU16LE(h + 8), ymax = VXGetU16LE(h + 10);
  if (xmax < xmin || ymax < ymin)
    return VXAbort(Progress, "invalid PCX image bounds " + std::to_string(xmin) + "," + std::to_string(ymin) + " to " +
                                 std::to_string(xmax) + "," + std::to_string(ymax));
  // The bounds are inclusive, so xmin 0 and xmax 639 give a width of 640; 16-bit bounds cannot
  // overflow int.
  const int width = xmax - xmin + 1, height = ymax - ymin + 1;
  TLayout layout;
  if (!LayoutOf(bits, planes, layout))
    return VXAbort(Progress, "unsupported PCX layout of " + std::to_string(bits) + " bits per pixel in " +
                                 std::to_string(planes) + " planes");
  // Each plane line must hold the pixels of the width.
  const int64_t bytesPerLine = VXGetU16LE(h + 66);
  // For example, width 640 at 1 bit needs 80 bytes, and width 3 at 4 bits needs 12 bits, which
  // round up to 2 bytes.
  const int64_t lineNeeds = (int64_t(width) * bits + 7) / 8;
  if (bytesPerLine < lineNeeds)
    return VXAbort(Progress, "PCX plane lines of " + std::to_string(bytesPerLine) + " bytes are too short for a width of " +
                                 std::to_string(width) + " pixels");

  P.SetImageCount(1);
  // If either resolution is zero, both are replaced by the defaults.
  int dpiX = VXGetU16LE(h + 12), dpiY = VXGetU16LE(h + 14);
  if (dpiX == 0 || dpiY == 0) {
    dpiX = VXGlobalSettings().DefaultDPIX();
    dpiY = VXGlobalSettings().DefaultDPIY();
  }
  P.SetDpiX(dpiX);
  P.SetDpiY(dpiY);

  // Palettes: 16 entries in the header; 256 in the last 768 bytes of the data for 8-bit indexes.
  TRGB pal16[16];
  // The header palette sits at offset 16: 16 entries of 3 bytes.
  for (int i = 0; i < 16; ++i) pal16[i] = RGBAt(h + 16 + 3 * i);
  std::vector<TRGB> pal256;
  if (layout == TLayout::Index8) {
    if (DataSize < kHeaderSize + kPalette256Size)
      return VXAbort(Progress, "the PCX file is too short to hold its 256-colour palette");
    uint8_t raw[kPalette256Size];
    // The palette is read from the last 768 bytes of the data, then the stream returns to just
    // after the header, where the rows begin; any short seek or read aborts.
    if (Stream.Seek(start + DataSize - kPalette256Size, soBeginning) != start + DataSize - kPalette256Size ||
        !VXReadExact(Stream, raw, kPalette256Size) || Stream.Seek(start + kHeaderSize, soBeginning) != start + kHeaderSize)
      return VXAbort(Progress, "the PCX palette cannot be read");
    pal256.resize(256);
    for (int i = 0; i < 256; ++i) pal256[size_t(i)] = RGBAt(raw + 3 * i);
  }

  P.SetOriginalWidth(width);
  P.SetWidth(width);
  P.SetOriginalHeight(height);
  P.SetHeight(height);
  P.SetPCX_Version(h[1]);
  P.SetPCX_Compression(encoding == 1 ? ioPCX_RLE : ioPCX_UNCOMPRESSED);
  // Clearing first keeps no entries from an earlier image.
  P.FreeColorMap();
  switch (layout) {
    case TLayout::Index8:
      P.ColorMap() = pal256;
      P.SetBitsPerSample(8);
      P.SetSamplesPerPixel(1);
      break;
    case TLayout::RGB:
      P.SetBitsPerSample(8);
      P.SetSamplesPerPixel(3);
      break;
    default:  // Mono and Planar: one index of bits x planes bits into the header palette
      // The map gets 2 to the power bits x planes entries: 2 for Mono, 16 for 1 bit x 4 planes.
      P.ColorMap().assign(pal16, pal16 + (1 << (bits * planes)));
      P.SetBitsPerSample(bits * planes);
      P.SetSamplesPerPixel(1);
      break;
  }
  // A preview ends here with the parameters filled and no rows read.
  if (Preview) return true;

  // Every layout but Mono is expanded to 24-bit RGB, with palettes resolved during decoding.
  const TVXPixelFormat pf = layout == TLayout::Mono ? vx1g : vx24RGB;
  if (!VXCheckImageSize(width, height, pf == vx1g ? 0 : 3, Progress)) return false;
  // Refuse a size the data cannot hold before allocating: plain lines take their length in
  // bytes, a run code of two bytes gives at most 63.
  const int64_t rowBytes = bytesPerLine * planes;
  // The pixel data excludes the header and, for 8-bit indexes, the trailing palette.
  const int64_t pixelData = DataSize - kHeaderSize - (layout == TLayout::Index8 ? kPalette256Size : 0);
  // For example, RLE with 1000 bytes can hold at most 500 x 63 + 63 = 31563 bytes, so a 1-bit 640
  // x 480 image (80 x 480 = 38400) is refused. At most 4 planes and 16-bit sizes keep the product
  // well within int64.
  const int64_t canHold = encoding == 1 ? pixelData / 2 * kMaxRun + kMaxRun : pixelData;
  if (rowBytes * height > canHold)
    return VXAbort(Progress, "PCX image data of " + std::to_string(pixelData) + " bytes cannot hold an image of " +
                                 std::to_string(width) + " x " + std::to_string(height));
  if (!Bitmap.Allocate(width, height, pf)) return VXAbort(Progress, "not enough memory for the image");

  std::unique_ptr<TPcxColors> colors;
  if (layout == TLayout::Index8) colors = std::make_unique<TPcxColors>(pal256.data());
  // Index8 needs no line buffer because IndexRow writes straight into the bitmap row.
  std::vector<uint8_t> line(layout == TLayout::Index8 ? 0 : static_cast<size_t>(rowBytes));
  // The window is given the pixel data's length, which leaves out the trailing palette.
  TVXInputWindow in(Stream, pixelData);
  // true selects run-length decoding.
  TPcxLineDecoder decoder(in, encoding == 1);
  TVXRowProgress progress(Progress, height);
  TVXBitmapAccessGuard access(Bitmap, TVXDataAccess{vxdWrite});
  for (int y = 0; y < height; ++y) {
    void* row = Bitmap.ScanLine(y);
    if (!row) return VXAbort(Progress, "the image rows cannot be written");
    // 8-bit indexes are decoded straight into the row; other layouts through the line buffer.
    const bool decoded = layout == TLayout::Index8
                             ? decoder.IndexRow(*colors, size_t(width), size_t(bytesPerLine), static_cast<TRGB*>(row))
                             : decoder.Line(line.data(), line.size());
    if (!decoded)
      return VXAbort(Progress, "the PCX image data ends at row " + std::to_string(y) + " of " + std::to_string(height));
    switch (layout) {
      case TLayout::Mono:
        // Only the bytes the width needs are copied; the padding at the end of a plane line is
        // dropped.
        std::memcpy(row, line.data(), static_cast<size_t>(lineNeeds));
        break;
      case TLayout::Index8:
        break;
      case TLayout::RGB:
        PcxPlanesToRGB(line.data(), size_t(bytesPerLine), width, static_cast<TRGB*>(row));
        break;
      case TLayout::Planar:
        PcxPlanarToRGB(line.data(), size_t(bytesPerLine), bits, planes, pal16, width, static_cast<TRGB*>(row));
        break;
    }
    // A false Step ends the read without a reason given here.
    if (!progress.Step(y + 1)) return false;
  }
  return true;
}

}  // namespace

// The caller gives the data size (a DCX page span); the bool result of ReadPCX is dropped because
// any failure reason is already in Progress.
void VXReadPCXData(TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress, bool Preview,
                   int64_t DataSize) {
  VXGuardReader(Progress, [&] { ReadPCX(Stream, Bitmap, IOParams, Progress, Preview, DataSize); });
}

// A stand-alone PCX file takes all the bytes left as its data.
void VXReadPCX(TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress, bool Preview) {
  VXGuardReader(Progress, [&] { ReadPCX(Stream, Bitmap, IOParams, Progress, Preview, VXBytesLeft(Stream)); });
}

}  // namespace vx
