// The BMP reader: file and info headers of every common version (OS/2 1.x core, 3.x, OS/2 2.x,
// 4 and 5), palettes, 1/2/4/8/16/24/32 bits per pixel, bit-field masks and RLE4/RLE8.
#include "codecs/bmp/bmp_reader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "codecs/bmp/bmp_common.h"
#include "codecs/common/fields.h"
#include "codecs/common/image_size.h"
#include "codecs/common/row_progress.h"

namespace vx {

using namespace bmpdetail;

namespace {

// The most pixels an RLE image may have per byte of its data. Runs give about 128 per byte;
// moves and early ends of rows skip more, and sprites that leave most of their area undefined
// stay well below this.
constexpr int64_t kRlePixelsPerByte = 8192;

struct TMaskField {
  uint32_t mask = 0;
  int shift = 0;  // lowest set bit
  int bits = 0;   // length of the run of set bits from there
  explicit TMaskField(uint32_t m = 0) : mask(m) {
    if (m == 0) return;
    shift = std::countr_zero(m);
    bits = std::countr_one(m >> shift);
  }
  // The field scaled to 8 bits: shorter fields are shifted up (0x1F of 5 bits -> 248), longer
  // ones keep their top 8 bits.
  uint8_t Get(uint32_t px) const {
    if (mask == 0) return 0;
    uint32_t v = (px & mask) >> shift;
    if (bits < 8) return static_cast<uint8_t>(v << (8 - bits));
    return static_cast<uint8_t>(v >> (bits - 8));
  }
  // An alpha field scaled to the full range, so that a field with every bit set stays opaque
  // (4 bits 0xF -> 255, where shifting would give 240).
  uint8_t GetAlpha(uint32_t px) const {
    if (mask == 0 || bits >= 8) return Get(px);
    const uint32_t top = (1u << bits) - 1;
    return static_cast<uint8_t>((((px & mask) >> shift) * 255 + top / 2) / top);
  }
};

// Index of pixel x in a packed row of 1, 2, 4 or 8 bits per pixel, high bits first.
inline uint8_t IndexAt(const uint8_t* row, int x, int bpp) {
  switch (bpp) {
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 2: return (row[x >> 2] >> (6 - 2 * (x & 3))) & 3;
    case 4: return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15;
    default: return row[x];
  }
}

// Decodes RLE8 (Bpp 8) or RLE4 (Bpp 4) one storage row at a time: Emit(k, indexes) receives
// every storage row k from 0 to h - 1 exactly once, in order, with one index byte per pixel;
// pixels the codes never reach (skipped by a move, an early end of row or of the data) are
// index 0. Only a row's worth of indexes is held.
//
// Pixels that fall past the end of a row are dropped in both depths: over-long runs, and the
// padding pixel of odd-width rows that encoders write to fill the stored row length. The column
// never leaves the row (0 <= x <= w), so a dropped pixel costs nothing and the work follows the
// length of the data, however large the counts.
//
// Returns null, or the reason the data is corrupt (a move past the image, a literal run cut off).
template <class TEmit>
const char* DecodeRLE(const uint8_t* d, size_t n, int Bpp, int w, int h, TVXRowProgress& prog, TEmit&& Emit) {
  std::vector<uint8_t> cur(size_t(w), 0);
  const std::vector<uint8_t> blank(size_t(w), 0);
  size_t i = 0;
  int x = 0, row = 0;
  // Hands over the current row and the rows up to (not including) Next, which the codes skipped.
  auto moveTo = [&](int Next) {
    if (row < h) Emit(row, cur.data());
    for (int k = row + 1; k < Next && k < h; ++k) Emit(k, blank.data());
    std::fill(cur.begin(), cur.end(), 0);
    row = Next;
  };
  // Nibble j of a run or literal: high first.
  auto nibble = [](uint8_t b, int j) { return static_cast<uint8_t>((j & 1) ? (b & 15) : (b >> 4)); };
  const char* error = nullptr;
  while (i + 1 < n && row < h) {
    const uint8_t c = d[i], v = d[i + 1];
    i += 2;
    if (c != 0) {  // a run of c pixels
      const int k = std::min<int>(c, w - x);
      uint8_t* p = cur.data() + x;
      if (Bpp == 8) std::fill_n(p, k, v);
      else
        for (int j = 0; j < k; ++j) p[j] = nibble(v, j);
      x += k;
      continue;
    }
    if (v == 0) {  // end of row
      x = 0;
      moveTo(row + 1);
      if (!prog.Step(row, true)) break;
    } else if (v == 1) {  // end of bitmap
      break;
    } else if (v == 2) {  // delta
      if (i + 1 >= n) break;
      const int dx = d[i], dy = d[i + 1];
      i += 2;
      if (row + dy > h || (row + dy == h && (x + dx > 0 || dy == 0))) {
        error = "an RLE move goes past the end of the image";
        break;
      }
      x = std::min(x + dx, w);  // the column carries over to the row the move lands on
      if (dy > 0) moveTo(row + dy);
    } else {  // literal run of v indexes
      const size_t bytes = Bpp == 8 ? v : (size_t(v) + 1) / 2;
      if (i + bytes > n) {
        error = "the RLE data ends inside a literal run";
        break;
      }
      const int k = std::min<int>(v, w - x);
      uint8_t* p = cur.data() + x;
      for (int j = 0; j < k; ++j) p[j] = Bpp == 8 ? d[i + size_t(j)] : nibble(d[i + size_t(j) / 2], j);
      x += k;
      i += (bytes + 1) & ~size_t(1);
    }
  }
  moveTo(h);  // the rest of the image keeps index 0
  return error;
}

// The name of a compression code, for messages.
const char* CompressionName(uint32_t Compression, bool OS2) {
  switch (Compression) {
    case 1: return " (RLE8)";
    case 2: return " (RLE4)";
    case 3: return OS2 ? " (Huffman)" : " (bit fields)";
    case 4: return OS2 ? " (RLE24)" : " (JPEG)";
    case 5: return " (PNG)";
    case 6: return " (bit fields with alpha)";
    default: return "";
  }
}

// The BMP reader's body: true when the image was read, else false after VXAbort gave the reason.
bool ReadBmp(TVXStream& Stream, TVXBitmap& Bitmap, int64_t BlockSize, TIOParams& IOParams, TProgressRec& Progress,
             bool Preview, bool NoFileHeader, std::unique_ptr<TVXMask>& AlphaMask, bool IgnoreAlpha) {
  const int64_t start = Stream.Position();
  const int64_t ssize = Stream.Size();
  if (start < 0 || ssize < start) return VXAbort(Progress, "the stream cannot be read");
  const int64_t avail = ssize - start;

  // 1. file header
  int64_t fileSize = avail;
  uint32_t dataOffset = 0;
  const bool headerless = NoFileHeader || IOParams.IsResource();
  if (!headerless) {
    uint8_t fh[14];
    if (!VXReadExact(Stream, fh, 14)) return VXAbort(Progress, "the BMP file ends inside its file header");
    if (fh[0] != 'B' || fh[1] != 'M') return VXAbort(Progress, "not a BMP file: the BM signature is missing");
    fileSize = VXGetU32LE(fh + 2);
    dataOffset = VXGetU32LE(fh + 10);
    // The file size only bounds compressed data (step 6); writers often get it wrong, so a
    // value beyond the stream is no reason to fail. Missing rows are found below.
  }

  // 2. info header
  const int64_t infoPos = Stream.Position();
  uint8_t h4[4];
  if (!VXReadExact(Stream, h4, 4)) return VXAbort(Progress, "the BMP file ends inside its info header");
  const uint32_t hsize = VXGetU32LE(h4);
  if (hsize > ssize)
    return VXAbort(Progress, "BMP info header size " + std::to_string(hsize) + " is larger than the file");
  // Known forms: 12 (OS/2 1.x), 16..64 (3.x and OS/2 2.x, possibly shortened), 108 (4), 124 and
  // longer (5 and later). Sizes in between are not bitmap headers.
  if (hsize < 12 || (hsize > 12 && hsize < 16) || (hsize > 64 && hsize != 108 && hsize < 124))
    return VXAbort(Progress, "unsupported BMP info header size " + std::to_string(hsize));
  Stream.Seek(infoPos, soBeginning);
  IOParams.FreeColorMap();

  std::array<uint8_t, 124> ih{};
  const uint32_t readLen = std::min<uint32_t>(hsize, 124);
  if (!VXReadExact(Stream, ih.data(), readLen) || (hsize > 124 && Stream.Seek(hsize - 124, soCurrent) < 0))
    return VXAbort(Progress, "the BMP file ends inside its info header");

  int64_t width, height;
  int planes, bpp;
  uint32_t comp = 0, imageSize = 0, clrUsed = 0;
  bool topDown = false;
  if (hsize == 12) {
    IOParams.SetBMP_Version(ioBMP_BMOS2V1);
    width = VXGetU16LE(&ih[4]);
    height = VXGetU16LE(&ih[6]);
    planes = VXGetU16LE(&ih[8]);
    bpp = VXGetU16LE(&ih[10]);
    IOParams.SetDpiX(VXGlobalSettings().DefaultDPIX());
    IOParams.SetDpiY(VXGlobalSettings().DefaultDPIY());
  } else {
    IOParams.SetBMP_Version(hsize == 108 ? ioBMP_V4 : hsize >= 124 ? ioBMP_V5 : hsize == 64 ? ioBMP_BMOS2V2
                                                                           : hsize == 40 ? ioBMP_BM3 : ioBMP_BM);
    width = VXGetI32LE(&ih[4]);
    height = VXGetI32LE(&ih[8]);
    planes = VXGetU16LE(&ih[12]);
    bpp = VXGetU16LE(&ih[14]);
    comp = VXGetU32LE(&ih[16]);
    imageSize = VXGetU32LE(&ih[20]);
    clrUsed = VXGetU32LE(&ih[32]);
    if (height < 0) {
      topDown = true;
      height = -height;
    }
    IOParams.SetDpiX(VXDpiFromPerMetreOrDefault(VXGetI32LE(&ih[24]), true));
    IOParams.SetDpiY(VXDpiFromPerMetreOrDefault(VXGetI32LE(&ih[28]), false));
  }
  if (planes != 1) return VXAbort(Progress, "BMP plane count " + std::to_string(planes) + " is not 1");
  if (width < 0) return VXAbort(Progress, "negative BMP width " + std::to_string(width));
  if (bpp != 1 && bpp != 2 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
    return VXAbort(Progress, "unsupported BMP bit count " + std::to_string(bpp));
  // Compressions: 0 none, 1 RLE8, 2 RLE4, 3 bit fields, 6 bit fields with alpha. OS/2 2.x uses 3
  // and 4 for Huffman and RLE24, which are not read; JPEG (4) and PNG (5) payloads neither.
  const bool os2v2 = hsize == 64;
  const bool knownComp = comp <= 2 || (!os2v2 && (comp == 3 || comp == 6));
  const bool okComp = comp == 0 || (comp == 1 && bpp == 8) || (comp == 2 && bpp == 4) ||
                      (!os2v2 && (comp == 3 || comp == 6) && (bpp == 16 || bpp == 32));
  if (!okComp)
    return VXAbort(Progress, "unsupported BMP compression " + std::to_string(comp) + CompressionName(comp, os2v2) +
                                 (knownComp ? " with " + std::to_string(bpp) + " bits per pixel" : std::string()));
  const bool rle = comp == 1 || comp == 2;
  if (rle && topDown) return VXAbort(Progress, "an RLE-compressed BMP cannot be stored top-down");

  // palette
  std::vector<TRGB> pal;
  if (bpp <= 8) {
    int64_t count;
    int entry;
    if (hsize == 12) {
      count = int64_t(1) << bpp;
      entry = 3;
    } else {
      entry = 4;
      // More than 256 colours cannot be indexed: such a count is taken as absent.
      count = clrUsed > 256 ? 0 : clrUsed;
      if (count == 0) count = int64_t(1) << bpp;
    }
    std::vector<uint8_t> raw(size_t(count) * entry);
    if (!VXReadExact(Stream, raw.data(), int64_t(raw.size())))
      return VXAbort(Progress, "the BMP file ends inside its palette");
    pal.resize(size_t(count));
    for (size_t i = 0; i < pal.size(); ++i) pal[i] = TRGB{raw[i * entry], raw[i * entry + 1], raw[i * entry + 2]};
    IOParams.SetColorMap(pal);
  }

  // bit-field masks
  uint32_t rm = 0, gm = 0, bm = 0, am = 0;
  if (bpp == 16 && comp == 0) {
    rm = 0x7C00; gm = 0x03E0; bm = 0x001F;
  } else if (bpp == 32 && comp == 0) {
    rm = 0xFF0000; gm = 0xFF00; bm = 0xFF; am = 0xFF000000;
  } else if (comp == 3 || comp == 6) {
    if (hsize >= 52) {  // 4.x/5.x style headers carry the masks
      rm = VXGetU32LE(&ih[40]); gm = VXGetU32LE(&ih[44]); bm = VXGetU32LE(&ih[48]);
      if (hsize >= 56) am = VXGetU32LE(&ih[52]);
    } else {
      // Red, green and blue masks follow the header; an alpha mask follows them with
      // compression 6, and with 32 bits when the pixel data leaves room for it.
      uint8_t mk[16];
      const int64_t room = dataOffset != 0 ? start + int64_t(dataOffset) - Stream.Position() : 12;
      const int n = comp == 6 || (bpp == 32 && room >= 16) ? 16 : 12;
      if (!VXReadExact(Stream, mk, n)) return VXAbort(Progress, "the BMP file ends inside its bit-field masks");
      rm = VXGetU32LE(mk); gm = VXGetU32LE(mk + 4); bm = VXGetU32LE(mk + 8);
      if (n == 16) am = VXGetU32LE(mk + 12);
    }
  }

  IOParams.SetOriginalWidth(static_cast<int32_t>(std::min<int64_t>(width, INT32_MAX)));
  IOParams.SetWidth(IOParams.OriginalWidth());
  IOParams.SetOriginalHeight(static_cast<int32_t>(std::min<int64_t>(height, INT32_MAX)));
  IOParams.SetHeight(IOParams.OriginalHeight());
  IOParams.SetImageCount(1);
  IOParams.SetBMP_Compression(rle ? ioBMP_RLE : ioBMP_UNCOMPRESSED);

  // 5. pixel data position
  if (dataOffset != 0 && Stream.Position() != start + int64_t(dataOffset)) {
    if (start + int64_t(dataOffset) > ssize)
      return VXAbort(Progress, "BMP pixel data offset " + std::to_string(dataOffset) + " lies beyond the end of the file");
    Stream.Seek(start + dataOffset, soBeginning);
  }
  const int64_t pos = Stream.Position();
  const int64_t left = ssize - pos;
  // 6. size of the data
  int64_t D = imageSize;
  if (BlockSize > 0) D = BlockSize + start - pos;
  else if (!headerless && fileSize > 0) D = fileSize + start - pos;
  else if (headerless) D = left;
  D = std::clamp<int64_t>(D, 0, left);

  // 7, 8
  switch (bpp) {
    case 1: case 2: case 4: case 8: IOParams.SetBitsPerSample(bpp); IOParams.SetSamplesPerPixel(1); break;
    case 16: IOParams.SetBitsPerSample(5); IOParams.SetSamplesPerPixel(3); break;
    case 24: IOParams.SetBitsPerSample(8); IOParams.SetSamplesPerPixel(3); break;
    default: IOParams.SetBitsPerSample(8); IOParams.SetSamplesPerPixel(4); break;
  }
  // An image without pixels (0 x 0) is read as its header; one with a single side zero holds
  // nothing a bitmap can show, and fails the size check below.
  if (Preview || (width == 0 && height == 0)) return true;

  // 9. target format
  const bool native = IOParams.NativePixelFormat();
  const TMaskField fr(rm), fg(gm), fb(bm), fa(am);
  const bool grey16 = bpp == 16 && (fr.bits >= 16 || fg.bits >= 16 || fb.bits >= 16);
  bool invert1 = false, direct1 = false;
  if (bpp == 1) {
    const TRGB black{0, 0, 0}, white{255, 255, 255};
    if (pal.size() == 2 && pal[0] == black && pal[1] == white) direct1 = true;
    else if (pal.size() == 2 && pal[0] == white && pal[1] == black) direct1 = invert1 = true;
  }
  TVXPixelFormat pf = vx24RGB;
  if (direct1) pf = vx1g;
  else if (bpp <= 8 && native) pf = vx8p;
  else if (grey16) pf = native ? vx16g : vx24RGB;

  // Refuse sizes the data cannot hold before allocating anything.
  if (!VXCheckImageSize(width, height, pf == vx1g ? 0 : pf == vx8p ? 1 : pf == vx16g ? 2 : 3, Progress)) return false;
  const int64_t stride = ((width * bpp + 31) / 32) * 4;
  if (!rle) {
    const int64_t need = stride * (height - 1) + (width * bpp + 7) / 8;
    if (need > left)
      return VXAbort(Progress, "the BMP pixel data ends before the image is complete (" + std::to_string(left) +
                                   " of " + std::to_string(need) + " bytes)");
  } else {
    // A 2-byte run gives at most 255 pixels, a 4-byte delta skips at most 255 rows. Codes may
    // leave parts of an image undefined, but not nearly all of it: a size far beyond what the
    // data describes is a broken header, refused before allocating.
    if (width > 128 * D + 1 || height > 64 * D + 1 || width * height > kRlePixelsPerByte * std::max<int64_t>(D, 1))
      return VXAbort(Progress, "RLE data of " + std::to_string(D) + " bytes cannot describe an image of " +
                                   std::to_string(width) + " x " + std::to_string(height));
  }

  if (!Bitmap.Allocate(static_cast<int>(width), static_cast<int>(height), pf))
    return VXAbort(Progress, "not enough memory for the image");
  if (pf == vx8p) {
    for (size_t i = 0; i < pal.size() && i < 256; ++i) Bitmap.SetPalette(static_cast<int>(i), pal[i]);
    for (size_t i = pal.size(); i < 256; ++i) Bitmap.SetPalette(static_cast<int>(i), TRGB{0, 0, 0});
    Bitmap.SetPaletteUsed(1 << bpp);
  }
  std::vector<TRGB> pal256(256, TRGB{0, 0, 0});  // indexes beyond the palette read as black
  std::copy_n(pal.begin(), std::min<size_t>(pal.size(), 256), pal256.begin());

  const int w = static_cast<int>(width), h = static_cast<int>(height);
  const bool wantAlpha = !IgnoreAlpha && am != 0 && (bpp == 16 || bpp == 32);
  if (wantAlpha) NewOpaqueMask(AlphaMask, w, h);
  TVXRowProgress prog(Progress, h);

  auto putIndexRow = [&](int y, const uint8_t* idx, bool packed, int ibpp) {
    void* dst = Bitmap.ScanLine(y);
    if (pf == vx8p) {
      auto* p = static_cast<uint8_t*>(dst);
      for (int x = 0; x < w; ++x) p[x] = packed ? IndexAt(idx, x, ibpp) : idx[x];
    } else {
      auto* p = static_cast<TRGB*>(dst);
      for (int x = 0; x < w; ++x) p[x] = pal256[packed ? IndexAt(idx, x, ibpp) : idx[x]];
    }
  };

  if (rle) {
    std::vector<uint8_t> data(static_cast<size_t>(D));
    if (!VXReadExact(Stream, data.data(), D)) return VXAbort(Progress, "the BMP file ends inside its RLE data");
    if (const char* error = DecodeRLE(data.data(), data.size(), bpp, w, h, prog,
                                      [&](int k, const uint8_t* idx) { putIndexRow(h - 1 - k, idx, false, 8); }))
      return VXAbort(Progress, error);
    return !VXAborted(Progress);
  }

  const char* const kCut = "the BMP pixel data ends before the image is complete";
  const size_t rowBytes = static_cast<size_t>((width * bpp + 7) / 8);
  // 24-bit rows without padding are read straight into the bitmap's rows.
  const bool direct = bpp == 24 && pf == vx24RGB && int64_t(rowBytes) == stride &&
                      Bitmap.Rowlen() >= int64_t(rowBytes);
  // Other rows are read in blocks of about 1 MB and converted from there.
  const int blockRows = direct ? 1 : static_cast<int>(std::clamp<int64_t>((int64_t(1) << 20) / stride, 1, h));
  std::vector<uint8_t> block(direct ? 0 : static_cast<size_t>(stride) * size_t(blockRows));
  int blockFirst = 0, blockCount = 0;
  for (int k = 0; k < h; ++k) {
    if (bpp != 8 && !prog.Step(k)) return false;
    const int y = topDown ? k : h - 1 - k;
    if (direct) {
      if (!VXReadExact(Stream, Bitmap.ScanLine(y), stride)) return VXAbort(Progress, kCut);
      continue;
    }
    if (k >= blockFirst + blockCount) {
      blockFirst = k;
      blockCount = std::min(blockRows, h - k);
      // The last row may lack its padding.
      const int64_t want = stride * blockCount;
      int64_t got = 0;
      try {
        got = Stream.Read(block.data(), want);
      } catch (...) {
        got = -1;
      }
      if (got < want - stride + int64_t(rowBytes)) return VXAbort(Progress, kCut);
    }
    const uint8_t* rowp = &block[size_t(k - blockFirst) * size_t(stride)];
    if (pf == vx1g) {
      auto* p = static_cast<uint8_t*>(Bitmap.ScanLine(y));
      const size_t n = std::min<size_t>(rowBytes, static_cast<size_t>(Bitmap.Rowlen()));
      for (size_t i = 0; i < n; ++i) p[i] = invert1 ? static_cast<uint8_t>(~rowp[i]) : rowp[i];
    } else if (bpp <= 8) {
      putIndexRow(y, rowp, true, bpp);
    } else if (bpp == 24) {
      std::memcpy(Bitmap.ScanLine(y), rowp, size_t(w) * 3);
    } else {
      uint8_t* a = wantAlpha ? AlphaMask->GetScanLine(y) : nullptr;
      if (pf == vx16g) {
        auto* p = static_cast<uint16_t*>(Bitmap.ScanLine(y));
        for (int x = 0; x < w; ++x) p[x] = VXGetU16LE(&rowp[size_t(x) * 2]);
      } else {
        auto* p = static_cast<TRGB*>(Bitmap.ScanLine(y));
        for (int x = 0; x < w; ++x) {
          const uint32_t px = bpp == 16 ? VXGetU16LE(&rowp[size_t(x) * 2]) : VXGetU32LE(&rowp[size_t(x) * 4]);
          if (grey16) {
            const uint8_t g = static_cast<uint8_t>(px >> 8);
            p[x] = TRGB{g, g, g};
          } else {
            p[x] = TRGB{fb.Get(px), fg.Get(px), fr.Get(px)};
          }
          if (a) a[x] = fa.GetAlpha(px);
        }
      }
    }
    if (bpp == 8 && !prog.Step(k + 1)) return false;
  }
  if (wantAlpha) TidyMask(AlphaMask, true);
  return true;
}

}  // namespace

void VXReadBMP(TVXStream& Stream, TVXBitmap& Bitmap, int64_t BlockSize, TIOParams& IOParams,
               TProgressRec& Progress, bool Preview, bool NoFileHeader,
               std::unique_ptr<TVXMask>& AlphaMask, bool IgnoreAlpha) {
  VXGuardReader(Progress, [&] {
    ReadBmp(Stream, Bitmap, BlockSize, IOParams, Progress, Preview, NoFileHeader, AlphaMask, IgnoreAlpha);
  });
}

void VXReadBMPStream(TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
                     bool Preview) {
  VXReadBMP(Stream, Bitmap, 0, IOParams, Progress, Preview, false, Progress.AlphaMask,
            !IOParams.BMP_HandleTransparency());
}

}  // namespace vx
