// The TGA reader (see tga_reader.h): footer and extension area, header, image ID and colour map,
// then rows through the packet decoder of tga_rows.h.
#include "codecs/tga/tga_reader.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "codecs/common/fields.h"
#include "codecs/common/image_size.h"
#include "codecs/common/input_window.h"
#include "codecs/common/row_progress.h"
#include "codecs/tga/tga_extension.h"
#include "codecs/tga/tga_rows.h"
#include "settings/global_settings.h"

namespace vx {

namespace {

using namespace tgadetail;

constexpr int kHeaderSize = 18;

// The palette 8-bit pixels index: a colour cube, a grey ramp, black and white, or the colour map.
struct TWorkPalette {
  // Index 32i + 4j + k holds cube colour {64k + 60, 32j + 28, 32i + 28}; for example, index 37 (i
  // 1, j 1, k 1) is {124, 60, 60}.
  TRGB Colors[256];
  uint8_t Alpha[256];
  bool HasAlpha = false;

  TWorkPalette() {
    for (int i = 0; i < 8; ++i)
      for (int j = 0; j < 8; ++j)
        for (int k = 0; k < 4; ++k)
          Colors[32 * i + 4 * j + k] = TRGB{uint8_t(64 * k + 60), uint8_t(32 * j + 28), uint8_t(32 * i + 28)};
    // Every entry starts opaque, so indexes that no 32-bit map entry reaches keep alpha 255.
    std::memset(Alpha, 255, sizeof Alpha);
  }
};

// Reads the colour map's Length entries of Bits bits into the palette from index First; entries
// past 255 are read and dropped. A map of an entry size without a decoding is skipped.
bool ReadColorMap(TVXInputWindow& In, int First, int Length, int Bits, TWorkPalette& Pal) {
  // Entry sizes in bytes: 15 and 16 bits take 2, 24 bits take 3 and 32 bits take 4.
  const size_t bytes = size_t(Bits + 7) / 8;
  // For other sizes, Length times the rounded-up byte count is skipped and the palette keeps its
  // defaults; for example, 10 entries of 8 bits skip 10 bytes.
  if (Bits != 15 && Bits != 16 && Bits != 24 && Bits != 32) return In.Skip(int64_t(Length) * int64_t(bytes));
  for (int i = 0; i < Length; ++i) {
    uint8_t e[4];
    if (!In.Take(e, bytes)) return false;
    const int at = First + i;
    // Entries past 255 are still taken so the window stays at the start of the image data.
    if (at > 255) continue;
    if (bytes == 2) {
      Tga555Row(e, 1, &Pal.Colors[at]);
    } else {
      Pal.Colors[at] = TRGB{e[0], e[1], e[2]};
      // Only 4-byte entries carry alpha, and a single such entry marks the whole palette as having
      // alpha.
      if (bytes == 4) {
        Pal.Alpha[at] = e[3];
        Pal.HasAlpha = true;
      }
    }
  }
  return true;
}

// Stops at the first nonzero alpha; a row whose scan line is null counts as fully transparent.
bool AnyAlpha(TVXBitmap& Alpha) {
  for (int y = 0; y < Alpha.Height(); ++y) {
    const auto* a = static_cast<const uint8_t*>(Alpha.ScanLine(y));
    if (a && std::any_of(a, a + Alpha.Width(), [](uint8_t v) { return v != 0; })) return true;
  }
  return false;
}

// The reader's body: true when the image was read, else false after VXAbort gave the reason.
bool ReadTGA(TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& P, TProgressRec& Progress, bool Preview,
             bool IgnoreAlpha) {
  const int64_t start = Stream.Position();
  if (start < 0) return VXAbort(Progress, "the stream cannot be read");
  const int64_t size = VXBytesLeft(Stream);
  // The footer sits at the end of the data, so the extension area is read first and the stream is
  // then sought back to the header.
  ReadTgaExtension(Stream, start, size, P);
  if (Stream.Seek(start, soBeginning) != start) return VXAbort(Progress, "the stream cannot be read");

  uint8_t h[kHeaderSize];
  if (!VXReadExact(Stream, h, kHeaderSize)) return VXAbort(Progress, "the TGA file ends inside its header");
  const int idLength = h[0], mapType = h[1], type = h[2];
  const int mapFirst = VXGetU16LE(h + 3), mapLength = VXGetU16LE(h + 5), mapBits = h[7];
  const int width = VXGetU16LE(h + 12), height = VXGetU16LE(h + 14), depth = h[16], desc = h[17];
  P.SetTGA_XPos(VXGetU16LE(h + 8));
  P.SetTGA_YPos(VXGetU16LE(h + 10));
  if (type != 1 && type != 2 && type != 3 && type != 9 && type != 10 && type != 11)
    return VXAbort(Progress, "unsupported TGA image type " + std::to_string(type));
  if (depth != 1 && depth != 8 && depth != 16 && depth != 24 && depth != 32)
    return VXAbort(Progress, "unsupported TGA pixel depth of " + std::to_string(depth) + " bits");
  // The low three bits give the base kind, so the run-length types 9, 10 and 11 map to 1, 2 and 3.
  const int baseType = type & 7;
  if (baseType == 1 && depth != 8)
    return VXAbort(Progress, "unsupported TGA colour-mapped pixel depth of " + std::to_string(depth) + " bits");
  const bool rle = type >= 9;
  // Grey and alpha pairs come only from grey types (3 or 11) at 16 bits.
  const bool greyAlpha = baseType == 3 && depth == 16;
  const bool hasMap = mapType == 1;

  // The window covers only the bytes after the header, so the ID, colour map and pixels cannot be
  // read past the data measured at the start.
  TVXInputWindow in(Stream, size - kHeaderSize);
  std::string id(size_t(idLength), '\0');
  if (!in.Take(reinterpret_cast<uint8_t*>(id.data()), id.size()))
    return VXAbort(Progress, "the TGA file ends inside its image ID");
  // The ID field has a fixed length and is cut at its first NUL.
  id.resize(std::strlen(id.c_str()));
  P.SetTGA_Descriptor(id);

  TWorkPalette pal;
  if (hasMap) {
    if (!ReadColorMap(in, mapFirst, mapLength, mapBits, pal))
      return VXAbort(Progress, "the TGA file ends inside its colour map");
  } else if (depth == 8) {
    for (int i = 0; i < 256; ++i) pal.Colors[i] = TRGB{uint8_t(i), uint8_t(i), uint8_t(i)};
  } else if (depth == 1) {
    pal.Colors[0] = TRGB{0, 0, 0};
    pal.Colors[1] = TRGB{255, 255, 255};
  }
  P.FreeColorMap();
  // The kept map is copied from palette index 0, capped at 256 entries.
  if (hasMap) P.ColorMap().assign(pal.Colors, pal.Colors + std::min(mapLength, 256));
  P.SetTGA_GrayLevel((!hasMap && depth == 8) || greyAlpha);
  P.SetTGA_Compressed(rle);
  switch (depth) {
    case 1: P.SetBitsPerSample(1); P.SetSamplesPerPixel(1); break;
    case 8: P.SetBitsPerSample(8); P.SetSamplesPerPixel(1); break;
    case 16:
      // 16 bits are either two 8-bit samples (grey and alpha) or three 5-bit colour samples.
      P.SetBitsPerSample(greyAlpha ? 8 : 5);
      P.SetSamplesPerPixel(greyAlpha ? 2 : 3);
      break;
    case 24: P.SetBitsPerSample(8); P.SetSamplesPerPixel(3); break;
    default: P.SetBitsPerSample(8); P.SetSamplesPerPixel(4); break;
  }
  P.SetOriginalWidth(width);
  P.SetWidth(width);
  P.SetOriginalHeight(height);
  P.SetHeight(height);
  // The header carries no resolution, so the global defaults are used.
  P.SetDpiX(VXGlobalSettings().DefaultDPIX());
  P.SetDpiY(VXGlobalSettings().DefaultDPIY());
  P.SetImageCount(1);
  // A preview stops here, before any size check or allocation.
  if (Preview) return true;

  const TVXPixelFormat pf = depth == 1 ? vx1g : vx24RGB;
  if (!VXCheckImageSize(width, height, pf == vx1g ? 0 : 3, Progress)) return false;
  // Depth 1 rows are counted in bytes of 8 pixels.
  const size_t valueBytes = depth == 1 ? 1 : size_t(depth) / 8;
  const size_t rowValues = depth == 1 ? (size_t(width) + 7) / 8 : size_t(width);
  // Refuse a size the data cannot hold before allocating: plain rows take their length, a
  // repeat packet of 1 + value bytes gives at most 128 values.
  const int64_t data = int64_t(in.Available()) + VXBytesLeft(Stream);
  const int64_t needValues = int64_t(rowValues) * height;
  // For example, with run-length 24-bit data (3 value bytes) of 400 bytes, 400 / 4 = 100 repeat
  // packets, and the +1 allows for a partial one, giving 101 × 128 = 12928 values at most; plain
  // data holds 400 / 3 = 133.
  const int64_t canHold = rle ? (data / int64_t(1 + valueBytes) + 1) * 128 : data / int64_t(valueBytes);
  if (needValues > canHold)
    return VXAbort(Progress, "TGA image data of " + std::to_string(data) + " bytes cannot hold an image of " +
                                 std::to_string(width) + " x " + std::to_string(height));
  if (!Bitmap.Allocate(width, height, pf)) return VXAbort(Progress, "not enough memory for the image");

  // Alpha comes from 32-bit pixels, an 8-bit image whose map had 32-bit entries, or grey and alpha
  // pairs.
  const bool wantAlpha = !IgnoreAlpha && (depth == 32 || (depth == 8 && pal.HasAlpha) || greyAlpha);
  TVXBitmap* alpha = nullptr;
  if (wantAlpha) {
    alpha = Bitmap.AlphaChannel();
    if (!alpha) return VXAbort(Progress, "not enough memory for the image");
    alpha->SetFull(false);
  } else {
    // Without wanted alpha, any alpha channel the bitmap already has is dropped.
    Bitmap.FreeAlphaChannel();
  }

  const bool topDown = (desc & 0x20) != 0, rightToLeft = (desc & 0x10) != 0;
  // 24-bit values are the bitmap's own pixels: they are decoded straight into its rows.
  const bool direct = depth == 24;
  // Scratch room for one stored row; 24-bit rows need none.
  std::vector<uint8_t> values(direct ? 0 : rowValues * valueBytes);
  TTgaRowDecoder decoder(in, rle, valueBytes);
  TVXRowProgress progress(Progress, height);
  TVXBitmapAccessGuard access(Bitmap, TVXDataAccess{vxdWrite});
  for (int k = 0; k < height; ++k) {
    // Rows are stored bottom-up unless descriptor bit 5 is set; for example, with height 100 and
    // bottom-up storage, the first stored row (k 0) goes to bitmap row 99.
    const int y = topDown ? k : height - 1 - k;
    void* row = Bitmap.ScanLine(y);
    uint8_t* a = alpha ? static_cast<uint8_t*>(alpha->ScanLine(y)) : nullptr;
    if (!row || (alpha && !a)) return VXAbort(Progress, "the image rows cannot be written");
    // A failure here keeps the rows already written and reports the row reached.
    if (!decoder.Row(direct ? static_cast<uint8_t*>(row) : values.data(), rowValues))
      return VXAbort(Progress, "the TGA image data ends at row " + std::to_string(k) + " of " + std::to_string(height));
    auto* rgb = static_cast<TRGB*>(row);
    switch (depth) {
      // Depth 1 rows are already packed bits, so the bytes are copied as they are.
      case 1: std::memcpy(row, values.data(), rowValues); break;
      case 8: TgaIndexRow(values.data(), pal.Colors, pal.HasAlpha ? pal.Alpha : nullptr, width, rgb, a); break;
      case 16:
        if (greyAlpha) TgaGreyAlphaRow(values.data(), width, rgb, a);
        else Tga555Row(values.data(), width, rgb);
        break;
      case 32: TgaBGRARow(values.data(), width, rgb, a); break;
      default: break;  // 24: decoded in place
    }
    // Mirroring happens after conversion, so pixels, alpha bytes or single bits are reversed in
    // bitmap order.
    if (rightToLeft) {
      if (depth == 1) {
        TgaMirrorBits(static_cast<uint8_t*>(row), width);
      } else {
        TgaMirrorPixels(rgb, width);
        if (a) TgaMirrorBytes(a, width);
      }
    }
    // A stop from progress returns false without a VXAbort reason.
    if (!progress.Step(k + 1)) return false;
  }
  // A channel whose every alpha is 0 holds no transparency worth keeping.
  if (alpha && !AnyAlpha(*alpha)) Bitmap.FreeAlphaChannel();
  return true;
}

}  // namespace

void VXReadTGAStream(TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress, bool Preview,
                     bool IgnoreAlpha) {
  // ReadTGA's result is not used; failures are reported through Progress by VXAbort.
  VXGuardReader(Progress, [&] { ReadTGA(Stream, Bitmap, IOParams, Progress, Preview, IgnoreAlpha); });
}

void VXReadTGA(TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress, bool Preview) {
  // The registry entry always keeps alpha.
  VXReadTGAStream(Stream, Bitmap, IOParams, Progress, Preview, false);
}

}  // namespace vx
