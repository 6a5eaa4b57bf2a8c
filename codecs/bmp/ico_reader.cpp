// The icon (ICO) and cursor (CUR) readers: the directory, then one image of it, either a
// device-independent bitmap with its XOR (colour) and AND (transparency) rows, or, in icons, a
// complete PNG file handed to the PNG reader.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "base/exception.h"
#include "codecs/bmp/bmp_common.h"
#include "codecs/bmp/bmp_reader.h"
#include "codecs/common/fields.h"
#include "codecs/common/image_size.h"
#include "codecs/common/row_progress.h"
#include "codecs/png/png_reader.h"

namespace vx {

using namespace bmpdetail;

namespace {

// Bits needed for a colour count: the exponent of a power of two, else the next one up.
int BitsForColors(int colors) {
  // A count of zero or less means the count is unknown. The result 0 lets the callers fall back to
  // another source for the bit count.
  if (colors <= 0) return 0;
  int b = 0;
  while ((1 << b) < colors && b < 16) ++b;
  // The loop stops at the first power of two that reaches the count, capped at 16. For example, 16
  // colours give 4, 17 give 5 and 256 give 8.
  return b;
}

// Bits are read most significant first. For x = 9 this takes byte 1, shifted right by 6.
inline bool Bit(const uint8_t* row, int x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }

// What the icon reader found besides the image.
struct TIconResult {
  // A 32-bit 256 x 256 image whose lower part (rows 66..255) is empty while something above is
  // not: typically a smaller picture stored in a large frame (the large-icon check).
  bool SuspiciousLargeIcon = false;
};

// The icon and cursor reader's body; failures go through VXAbort with their reason.
void ReadIcon(TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& P, bool Preview, TProgressRec& Progress,
              std::unique_ptr<TVXMask>& AlphaMask, bool IgnoreAlpha, int LargeIconCheck, bool Cursor,
              TIconResult& Result) {
  const char* const kind = Cursor ? "cursor" : "icon";
  const int64_t start = Stream.Position();
  const int64_t ssize = Stream.Size();
  // A negative position, or a size below the position, leaves nothing that can be read.
  if (start < 0 || ssize < start) return (void)VXAbort(Progress, "the stream cannot be read");
  const bool resource = P.IsResource();

  // The entry is zero-filled, so a resource (which has no directory) reads width, colour count and
  // bit count as 0, and the fallbacks further down apply.
  uint8_t entry[16] = {};
  int count = 1;
  bool anyWidthByte = false;
  if (!resource) {
    uint8_t hd[6];
    if (!VXReadExact(Stream, hd, 6)) return (void)VXAbort(Progress, std::string("the ") + kind + " file ends inside its directory");
    // The stream is rewound to where the reader started, and the BMP reader gets the bytes from
    // there to the end.
    if (hd[0] == 'B' && hd[1] == 'M') {  // a bitmap under an icon name
      Stream.Seek(start, soBeginning);
      return VXReadBMP(Stream, Bitmap, ssize - start, P, Progress, Preview, false, AlphaMask, IgnoreAlpha);
    }
    count = VXGetU16LE(hd + 4);
    const int index = Cursor ? P.CUR_ImageIndex() : P.ICO_ImageIndex();
    // An index outside the directory names no image: nothing can be loaded.
    if (index < 0 || index >= count)
      return (void)VXAbort(Progress, std::string("the ") + kind + " directory has no image " + std::to_string(index) +
                                         " (it holds " + std::to_string(count) + ")");
    // The check is done in 64 bits, so even 65535 entries (1048560 bytes) cannot overflow it.
    if (int64_t(count) * 16 > ssize - Stream.Position())
      return (void)VXAbort(Progress, std::string("the ") + kind + " directory of " + std::to_string(count) +
                                         " entries is longer than the file");
    std::vector<uint8_t> dir(size_t(count) * 16);
    if (!VXReadExact(Stream, dir.data(), int64_t(dir.size())))
      return (void)VXAbort(Progress, std::string("the ") + kind + " file ends inside its directory");
    P.SetImageCount(count);
    if (!Cursor) {
      P.SetICO_Sizes({});
      P.SetICO_BitCount({});
    }
    for (int i = 0; i < count; ++i) {
      const uint8_t* e = &dir[size_t(i) * 16];
      if (e[0] != 0) anyWidthByte = true;
      if (!Cursor && i < 16) {
        // A width or height byte of 0 stands for 256.
        P.ICO_Sizes()[i] = TIOICOSize{e[0] ? e[0] : 256, e[1] ? e[1] : 256};
        int bc = VXGetU16LE(e + 6);
        // An entry without a bit count takes it from its colour count (16 colours give 4). When
        // that is also 0, 24 is recorded.
        if (bc == 0) bc = BitsForColors(e[2]);
        P.ICO_BitCount()[i] = bc ? bc : 24;
      }
    }
    std::memcpy(entry, &dir[size_t(index) * 16], 16);
    if (Cursor) {
      // In a cursor's entry, the fields at offsets 4 and 6 hold the hot spot rather than planes
      // and bit count.
      P.SetCUR_XHotSpot(VXGetU16LE(entry + 4));
      P.SetCUR_YHotSpot(VXGetU16LE(entry + 6));
    }
    const int64_t offset = VXGetU32LE(entry + 12);
    // The offset must leave room for the 40-byte image header before the end of the stream.
    if (start + offset + 40 >= ssize)
      return (void)VXAbort(Progress, std::string(kind) + " image offset " + std::to_string(offset) +
                                         " lies beyond the end of the file");
    Stream.Seek(start + offset, soBeginning);
  } else if (Cursor) {
    uint8_t hs[4];
    if (!VXReadExact(Stream, hs, 4)) return (void)VXAbort(Progress, "the cursor resource ends inside its hot spot");
    P.SetCUR_XHotSpot(VXGetU16LE(hs));
    P.SetCUR_YHotSpot(VXGetU16LE(hs + 2));
  }

  const int64_t imgPos = Stream.Position();
  uint8_t ih[40];
  if (!VXReadExact(Stream, ih, 40))
    return (void)VXAbort(Progress, std::string("the ") + kind + " file ends inside its image header");
  static const uint8_t kPNG[8] = {0x89, 'P', 'N', 'G', 13, 10, 26, 10};
  // Only icons may embed a PNG; cursors are always read as a bitmap.
  if (!Cursor && std::memcmp(ih, kPNG, 8) == 0) {
    P.SetICO_Format(vxifPNG);
    Stream.Seek(imgPos, soBeginning);
    VXReadPNG(Stream, Bitmap, P, Progress, Preview);
    // The count and format are set again after the PNG reader, so the icon's values stand whatever
    // that reader wrote.
    P.SetImageCount(count);
    P.SetICO_Format(vxifPNG);
    return;
  }
  if (!Cursor) P.SetICO_Format(vxifICO);
  const uint32_t hsize = VXGetU32LE(ih);
  // Header sizes from 40 to 1024 bytes are accepted. Bytes past the first 40 are skipped before
  // the palette.
  if (hsize < 40 || hsize > 1024)
    return (void)VXAbort(Progress, "unsupported " + std::string(kind) + " image header size " + std::to_string(hsize));
  if (hsize > 40) Stream.Seek(hsize - 40, soCurrent);
  // The header's height covers the colour rows and the AND rows together, which is why it is
  // halved below.
  const int64_t Wh = VXGetI32LE(ih + 4), Hh = VXGetI32LE(ih + 8);
  if (resource) P.SetImageIndex(0);
  // A negative pixels-per-metre value is clamped to 0, which leaves the default DPI.
  P.SetDpiX(VXDpiFromPerMetreOrDefault(std::max(0, VXGetI32LE(ih + 24)), true));
  P.SetDpiY(VXDpiFromPerMetreOrDefault(std::max(0, VXGetI32LE(ih + 28)), false));

  int bpp = VXGetU16LE(ih + 14);
  // For cursors the directory's bit-count field holds the hot spot, so it is multiplied by 0 and
  // ignored.
  if (bpp == 0) bpp = VXGetU16LE(entry + 6) * (Cursor ? 0 : 1);
  if (bpp == 0) bpp = BitsForColors(entry[2]);
  if (bpp == 0) return (void)VXAbort(Progress, std::string("the ") + kind + " image has no bit count");
  if (bpp <= 8) {
    P.SetBitsPerSample(bpp);
    P.SetSamplesPerPixel(1);
  } else {
    P.SetBitsPerSample(8);
    // Cursors are always described as one sample per pixel. A 32-bit icon has 4 samples, other
    // deep icons 3.
    P.SetSamplesPerPixel(Cursor ? 1 : (bpp == 32 ? 4 : 3));
  }

  // Image size.
  int64_t w, h;
  const int64_t W = entry[0], H = entry[1];
  if (resource) {
    w = Wh;
    h = static_cast<uint32_t>(Hh) / 2;
  } else if (Cursor) {
    w = W ? W : 256;
    h = H ? H : 256;
  } else if ((Wh != W && Wh > 255) || (Hh != H && Hh > 255) || W == 0 || H == 0 ||
             (W != Wh && W != 0 && Wh != 0 && Wh < 2048 && Hh < 2048)) {
    // The header's size is used when a directory byte is 0, when a header dimension above 255
    // disagrees with the directory, or when both are non-zero, disagree and the header stays below
    // 2048. For example, a directory of 0 x 0 with a header of 256 x 512 gives 256 x 256.
    w = Wh;
    h = static_cast<uint32_t>(Hh) / 2;
  } else {
    // Here the directory agrees with the header's width, so a 32 x 32 entry with a 32 x 64 header
    // gives 32 x 32.
    w = W;
    h = H;
  }
  if (w <= 0 || h <= 0 || w > 65535 || h > 65535)
    return (void)VXAbort(Progress, "invalid " + std::string(kind) + " size " + std::to_string(w) + " x " + std::to_string(h));
  // Rows are padded to 32 bits. With w = 33 and 4 bits per pixel, (132 + 31) / 32 = 5, so each
  // colour row is 20 bytes; each AND row is (33 + 31) / 32 * 4 = 8 bytes.
  const int64_t xorStride = ((w * bpp + 31) / 32) * 4;
  const int64_t andStride = ((w + 31) / 32) * 4;

  std::vector<TRGB> pal;
  if (bpp <= 8) {
    // Icons read 2^bpp palette entries. Cursors read the entry's colour count instead, with 255
    // taken as 256 and 0 falling back to 2^bpp.
    int n = 1 << bpp;
    if (Cursor) {
      n = entry[2] == 255 ? 256 : entry[2];
      if (n == 0) n = 1 << bpp;
    }
    if (n <= 256) {
      std::vector<uint8_t> raw(size_t(n) * 4);
      if (!VXReadExact(Stream, raw.data(), int64_t(raw.size())))
        return (void)VXAbort(Progress, std::string("the ") + kind + " file ends inside its palette");
      pal.resize(size_t(n));
      // Each entry has four stored bytes, and the first three are copied in the order they are
      // stored, the same order in which 24-bit rows are copied below.
      for (int i = 0; i < n; ++i) pal[size_t(i)] = TRGB{raw[size_t(i) * 4], raw[size_t(i) * 4 + 1], raw[size_t(i) * 4 + 2]};
      P.SetColorMap(pal);
    }
  }
  // A directory that repeats the header's height (colour and AND rows together) instead of
  // the image's: when the file cannot hold that many colour rows, the image is half as high.
  if (!Cursor && !resource && Hh == H && Hh > 1 && h == H && xorStride * h > ssize - Stream.Position())
    h = Hh / 2;
  P.SetOriginalWidth(static_cast<int32_t>(w));
  P.SetWidth(P.OriginalWidth());
  P.SetOriginalHeight(static_cast<int32_t>(h));
  P.SetHeight(P.OriginalHeight());
  // A preview stops once the parameters are set, without reading any pixels.
  if (Preview) return;

  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
    return (void)VXAbort(Progress, "unsupported " + std::string(kind) + " bit count " + std::to_string(bpp));
  const int64_t remain = ssize - Stream.Position();
  const char* const kCut = Cursor ? "the cursor file ends before its colour rows are complete"
                                  : "the icon file ends before its colour rows are complete";
  // The colour rows are required. The AND rows that follow them are optional.
  if (xorStride * h > remain) return (void)VXAbort(Progress, kCut);

  // Only icons can keep their palette as vx8p, and only when native pixel formats are asked for.
  const bool native = !Cursor && P.NativePixelFormat();
  TVXPixelFormat pf = vx24RGB;
  // A cursor with a two-entry palette becomes black and white. Every other cursor becomes 24-bit,
  // even when it is paletted.
  if (Cursor) pf = pal.size() == 2 ? vx1g : vx24RGB;
  else if (bpp == 1) pf = vx1g;
  else if (native && bpp <= 8) pf = vx8p;
  // The bytes per pixel passed to the size check are 0 for vx1g, 1 for vx8p and 3 otherwise.
  if (!VXCheckImageSize(w, h, pf == vx1g ? 0 : pf == vx8p ? 1 : 3, Progress)) return;
  const int iw = static_cast<int>(w), ihh = static_cast<int>(h);
  if (!Bitmap.Allocate(iw, ihh, pf)) return (void)VXAbort(Progress, "not enough memory for the image");
  if (pf == vx8p) {
    // All 256 palette slots are filled, with entries beyond the file's palette set to black.
    for (size_t i = 0; i < 256; ++i) Bitmap.SetPalette(static_cast<int>(i), i < pal.size() ? pal[i] : TRGB{0, 0, 0});
    Bitmap.SetPaletteUsed(1 << bpp);
  }
  // This copy lets any index up to 255 find a colour, for example a 4-bit cursor whose palette has
  // only 2 entries.
  std::vector<TRGB> pal256(256, TRGB{0, 0, 0});
  std::copy_n(pal.begin(), std::min<size_t>(pal.size(), 256), pal256.begin());
  // The mask starts fully opaque. The AND bits and the alpha bytes then clear it pixel by pixel.
  if (!IgnoreAlpha) NewOpaqueMask(AlphaMask, iw, ihh);
  const TRGB bg = Cursor ? P.CUR_Background() : P.ICO_Background();
  const bool bgWhite = bg == TRGB{255, 255, 255};

  std::vector<uint8_t> xorData(size_t(xorStride * h));
  if (!VXReadExact(Stream, xorData.data(), int64_t(xorData.size()))) return (void)VXAbort(Progress, kCut);
  std::vector<uint8_t> andData;
  // AND rows are read only when they fit in the rest of the stream. A short read drops them, which
  // leaves the mask opaque.
  if (andStride * h <= VXBytesLeft(Stream)) {
    andData.resize(size_t(andStride * h));
    if (!VXReadExact(Stream, andData.data(), int64_t(andData.size()))) andData.clear();
  }
  const bool haveAnd = !andData.empty();
  TVXRowProgress prog(Progress, ihh);

  bool allAlphaZero = true;
  int firstAlphaRow = -1;  // image row of the first non-zero alpha byte in storage order
  for (int k = 0; k < ihh; ++k) {
    if (!prog.Step(k)) return;
    // Rows are stored bottom-up, so k = 0 fills image row ihh - 1.
    const int y = ihh - 1 - k;
    const uint8_t* xr = &xorData[size_t(k) * size_t(xorStride)];
    const uint8_t* ar = haveAnd ? &andData[size_t(k) * size_t(andStride)] : nullptr;
    uint8_t* m = (!IgnoreAlpha && AlphaMask) ? AlphaMask->GetScanLine(y) : nullptr;
    void* dst = Bitmap.ScanLine(y);
    if (pf == vx1g) {
      auto* p = static_cast<uint8_t*>(dst);
      if (bpp == 1) {
        // The copy takes the shorter of the bitmap's row length and the stored row length.
        std::memcpy(p, xr, std::min<size_t>(size_t(Bitmap.Rowlen()), size_t(xorStride)));
      } else {  // a two-colour cursor of more bits: white where the colour is bright
        for (int x = 0; x < iw; ++x) {
          const uint8_t i = bpp == 4 ? ((xr[x >> 1] >> ((x & 1) ? 0 : 4)) & 15) : xr[x];
          const TRGB c = pal256[i];
          // A colour counts as white from a channel sum of 384, so (128, 128, 128) is white.
          const bool white = c.r + c.g + c.b >= 384;
          p[x >> 3] = white ? (p[x >> 3] | (0x80 >> (x & 7))) : (p[x >> 3] & ~(0x80 >> (x & 7)));
        }
      }
      if (ar) {
        for (int x = 0; x < iw; ++x) {
          if (!Bit(ar, x)) continue;
          if (m) m[x] = 0;
          const bool xbit = (p[x >> 3] >> (7 - (x & 7))) & 1;
          // A masked pixel's bit is inverted when the background is white and left as it is
          // otherwise. For example, a white background turns a stored 1 into 0.
          const bool one = !((xbit && bgWhite) || (!xbit && !bgWhite));
          p[x >> 3] = one ? (p[x >> 3] | (0x80 >> (x & 7))) : (p[x >> 3] & ~(0x80 >> (x & 7)));
        }
      }
      continue;
    }
    if (bpp <= 8) {
      for (int x = 0; x < iw; ++x) {
        const uint8_t i = bpp == 1 ? uint8_t(Bit(xr, x)) : bpp == 4 ? ((xr[x >> 1] >> ((x & 1) ? 0 : 4)) & 15) : xr[x];
        // In 24-bit output a masked pixel is painted with the background colour. In vx8p output it
        // keeps its index, and only the mask marks it transparent.
        const bool transparent = ar && Bit(ar, x);
        if (transparent && m) m[x] = 0;
        if (pf == vx8p) static_cast<uint8_t*>(dst)[x] = i;
        else static_cast<TRGB*>(dst)[x] = transparent ? bg : pal256[i];
      }
      continue;
    }
    auto* p = static_cast<TRGB*>(dst);
    if (bpp == 16) {
      for (int x = 0; x < iw; ++x) {
        const uint16_t v = VXGetU16LE(xr + size_t(x) * 2);
        // Each 5-bit channel is shifted left by 3, so 31 becomes 248.
        p[x] = TRGB{uint8_t((v & 0x1F) << 3), uint8_t(((v >> 5) & 0x1F) << 3), uint8_t(((v >> 10) & 0x1F) << 3)};
        if (m && ar) m[x] = Bit(ar, x) ? 0 : 255;
      }
    } else if (bpp == 24) {
      std::memcpy(p, xr, size_t(iw) * 3);
      if (m && ar) for (int x = 0; x < iw; ++x) m[x] = Bit(ar, x) ? 0 : 255;
    } else {
      for (int x = 0; x < iw; ++x) {
        const uint8_t* s = xr + size_t(x) * 4;
        p[x] = TRGB{s[0], s[1], s[2]};
        // In 32-bit images the alpha byte sets the mask, and the AND rows are not used at this
        // point.
        if (m) m[x] = s[3];
        if (s[3] != 0) {
          allAlphaZero = false;
          // Storage runs bottom-up, so this records the lowest image row holding any alpha. A
          // value of 65 or less therefore means rows 66 to 255 are all empty.
          if (firstAlphaRow < 0) firstAlphaRow = y;
        }
      }
    }
  }
  // An alpha channel that is entirely zero is taken as having no alpha.
  if (bpp == 32 && allAlphaZero && AlphaMask && !IgnoreAlpha) {
    // No alpha at all: the AND rows decide, or the image is opaque.
    for (int k = 0; k < ihh; ++k) {
      uint8_t* m = AlphaMask->GetScanLine(ihh - 1 - k);
      const uint8_t* ar = haveAnd ? &andData[size_t(k) * size_t(andStride)] : nullptr;
      for (int x = 0; x < iw; ++x) m[x] = (ar && Bit(ar, x)) ? 0 : 255;
    }
  }
  if (!IgnoreAlpha) TidyMask(AlphaMask, false);

  // A 256 x 256 image whose lower part (rows 66..255) is empty while something above is not:
  // typically a smaller picture stored in a large frame.
  if (!Cursor && !resource && bpp == 32 && !anyWidthByte && ihh == 256 && firstAlphaRow >= 0 &&
      firstAlphaRow <= 65) {
    Result.SuspiciousLargeIcon = true;
    // Check mode 2 moves the mask into the bitmap's alpha channel and crops the image to it. The
    // mask is then released, since its content lives in the bitmap.
    if (LargeIconCheck == 2 && AlphaMask) {
      auto alpha = std::make_unique<TVXBitmap>(iw, ihh, vx8g);
      for (int y = 0; y < ihh; ++y) std::memcpy(alpha->ScanLine(y), AlphaMask->GetScanLine(y), size_t(iw));
      Bitmap.ReplaceAlphaChannel(std::move(alpha));
      AlphaMask.reset();
      Bitmap.CropAlpha();
    }
  }
}

}  // namespace

void VXReadICO(TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& IOParams, bool Preview, TProgressRec& Progress,
               std::unique_ptr<TVXMask>& AlphaMask, bool IgnoreAlpha, int LargeIconCheck) {
  // The result lives outside the guarded call, so the check after it can read the flag.
  TIconResult result;
  VXGuardReader(Progress, [&] {
    ReadIcon(Stream, Bitmap, IOParams, Preview, Progress, AlphaMask, IgnoreAlpha, LargeIconCheck, false, result);
  });
  // The one exception of the readers, raised only in the caller's explicit check mode 1.
  if (LargeIconCheck == 1 && result.SuspiciousLargeIcon) throw EVXException("Not valid 256x256 Icon");
}

void VXReadCUR(TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& IOParams, bool Preview, TProgressRec& Progress,
               std::unique_ptr<TVXMask>& AlphaMask, bool IgnoreAlpha) {
  TIconResult result;
  VXGuardReader(Progress, [&] {
    // Cursors always pass check mode 0, so they never get the large-icon check.
    ReadIcon(Stream, Bitmap, IOParams, Preview, Progress, AlphaMask, IgnoreAlpha, 0, true, result);
  });
}

void VXReadICOStream(TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
                     bool Preview) {
  // Stream entries use the Progress record's own mask, keep alpha, and skip the large-icon check.
  VXReadICO(Stream, Bitmap, IOParams, Preview, Progress, Progress.AlphaMask, false, 0);
}

void VXReadCURStream(TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
                     bool Preview) {
  // The cursor entry likewise uses the Progress record's mask and keeps alpha.
  VXReadCUR(Stream, Bitmap, IOParams, Preview, Progress, Progress.AlphaMask, false);
}

}  // namespace vx
