// The BMP writer (see bmp_writer.h): the plan of what is written, the headers, then the rows,
// plain or RLE-coded.
#include "codecs/bmp/bmp_writer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codecs/common/fields.h"
#include "codecs/common/row_progress.h"
#include "codecs/common/write_source.h"
#include "io/writer.h"

namespace vx {

namespace {

constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kInfoV3 = 40, kInfoV4 = 108, kInfoV5 = 124;
constexpr uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3;
constexpr uint32_t kColourSpaceSRGB = 0x73524742;  // 'sRGB'
constexpr uint32_t kIntentImages = 4;               // LCS_GM_IMAGES: perceptual

enum class TKind { Mono, Index, Grey, RGB, RGBA };

// What the file holds: the pixels to write, their layout and the headers' choices.
struct TPlan {
  TKind Kind = TKind::RGB;
  TVXBitmap* Src = nullptr;    // the bitmap, or its copy in the written pixel format
  TVXBitmap* Alpha = nullptr;  // RGBA: the bitmap's alpha channel
  int Bits = 24;
  std::vector<TRGB> Palette;
  uint32_t Compression = kRgb;
  uint32_t InfoSize = kInfoV3;
  int64_t Stride = 0;  // bytes of a stored row, uncompressed
};

// Chooses the layout; false after VXAbort when the converted copy cannot be made.
bool MakePlan(TVXBitmap& Bitmap, TIOParams& P, std::unique_ptr<TVXBitmap>& Holder, TPlan& Plan,
              TProgressRec& Progress) {
  // A transparent image of any kind is stored as 32-bit colour with its alpha.
  const TVXStoredKind stored = VXStoredKind(Bitmap.PixelFormat());
  const bool alpha = VXHasTransparency(Bitmap);
  const TVXPixelFormat target = alpha ? vx24RGB : VXStoredFormat(stored);
  Plan.Kind = alpha                              ? TKind::RGBA
              : stored == TVXStoredKind::Mono  ? TKind::Mono
              : stored == TVXStoredKind::Index ? TKind::Index
              : stored == TVXStoredKind::Grey  ? TKind::Grey
                                               : TKind::RGB;
  Plan.Src = VXSourceAs(Bitmap, target, Holder, false);
  if (!Plan.Src) return VXAbort(Progress, "not enough memory to convert the image for saving");

  const bool rle = P.BMP_Compression() == ioBMP_RLE;
  switch (Plan.Kind) {
    case TKind::Mono:
      Plan.Bits = 1;
      Plan.Palette = {TRGB{0, 0, 0}, TRGB{255, 255, 255}};
      break;
    case TKind::Index: {
      const int n = VXPaletteEntriesNeeded(*Plan.Src);
      Plan.Bits = n <= 2 && !rle ? 1 : n <= 16 ? 4 : 8;  // RLE has no 1-bit form
      for (int i = 0; i < n; ++i) Plan.Palette.push_back(Plan.Src->GetPalette(i));
      break;
    }
    case TKind::Grey:
      Plan.Bits = 8;
      for (int i = 0; i < 256; ++i) Plan.Palette.push_back(TRGB{uint8_t(i), uint8_t(i), uint8_t(i)});
      break;
    case TKind::RGB: Plan.Bits = 24; break;
    case TKind::RGBA:
      Plan.Bits = 32;
      Plan.Alpha = Bitmap.AlphaChannelOpt();
      Plan.Compression = kBitFields;
      break;
  }
  if (rle) {
    if (Plan.Kind == TKind::Index || Plan.Kind == TKind::Grey)
      Plan.Compression = Plan.Bits == 4 ? kRle4 : kRle8;
    else
      VXAddWarning(P, "the BMP format has RLE compression for 4 and 8-bit palette images only: the image was written "
                      "uncompressed");
  }
  const TIOBMPVersion version = P.BMP_Version();
  Plan.InfoSize = version == ioBMP_V5 ? kInfoV5 : version == ioBMP_V4 || Plan.Kind == TKind::RGBA ? kInfoV4 : kInfoV3;
  Plan.Stride = (int64_t(Plan.Src->Width()) * Plan.Bits + 31) / 32 * 4;
  return true;
}

// The file header, the info header and the palette, for pixel data of DataSize bytes.
std::vector<uint8_t> Headers(const TPlan& Plan, int w, int h, uint32_t DataSize, TIOParams& P) {
  const uint32_t offBits = kFileHeaderSize + Plan.InfoSize + uint32_t(4 * Plan.Palette.size());
  std::vector<uint8_t> head(offBits, 0);
  uint8_t* f = head.data();
  f[0] = 'B';
  f[1] = 'M';
  VXPutU32LE(f + 2, offBits + DataSize);
  VXPutU32LE(f + 10, offBits);
  uint8_t* i = f + kFileHeaderSize;
  VXPutU32LE(i, Plan.InfoSize);
  VXPutU32LE(i + 4, uint32_t(w));
  VXPutU32LE(i + 8, uint32_t(h));
  VXPutU16LE(i + 12, 1);
  VXPutU16LE(i + 14, uint32_t(Plan.Bits));
  VXPutU32LE(i + 16, Plan.Compression);
  VXPutU32LE(i + 20, DataSize);
  VXPutU32LE(i + 24, VXDpiToPixelsPerMetre(P.DpiX()));
  VXPutU32LE(i + 28, VXDpiToPixelsPerMetre(P.DpiY()));
  VXPutU32LE(i + 32, uint32_t(Plan.Palette.size()));
  if (Plan.InfoSize >= kInfoV4) {
    if (Plan.Compression == kBitFields) {  // masks of red, green, blue and alpha
      VXPutU32LE(i + 40, 0x00FF0000);
      VXPutU32LE(i + 44, 0x0000FF00);
      VXPutU32LE(i + 48, 0x000000FF);
      VXPutU32LE(i + 52, 0xFF000000);
    }
    VXPutU32LE(i + 56, kColourSpaceSRGB);  // end points and gamma (60 to 107) unused with sRGB
  }
  if (Plan.InfoSize >= kInfoV5) VXPutU32LE(i + 108, kIntentImages);
  uint8_t* pal = i + Plan.InfoSize;
  for (const TRGB& c : Plan.Palette) {
    pal[0] = c.b;
    pal[1] = c.g;
    pal[2] = c.r;
    pal += 4;
  }
  return head;
}

// ---- RLE ----

// The length of the run of values equal to p[0], at most Max.
int RunLength(const uint8_t* p, int n, int Max) {
  int k = 1;
  while (k < n && k < Max && p[k] == p[0]) ++k;
  return k;
}

// The length of a literal from p[0]: up to where three equal values begin, at most Max.
int LiteralLength(const uint8_t* p, int n, int Max) {
  int k = 1;
  while (k < n && k < Max && !(k + 2 < n && p[k] == p[k + 1] && p[k] == p[k + 2])) ++k;
  return k;
}

// Appends the RLE8 codes of a row of n indexes and its end-of-row code: runs of two or more equal
// indexes as runs, stretches between them of three or more as absolute runs (padded to an even
// length), shorter ones as runs of one.
void Rle8Row(const uint8_t* p, int n, std::vector<uint8_t>& out) {
  for (int i = 0; i < n;) {
    const int run = RunLength(p + i, n - i, 255);
    if (run >= 2) {
      out.push_back(uint8_t(run));
      out.push_back(p[i]);
      i += run;
      continue;
    }
    const int len = LiteralLength(p + i, n - i, 255);
    if (len >= 3) {
      out.push_back(0);
      out.push_back(uint8_t(len));
      out.insert(out.end(), p + i, p + i + len);
      if (len & 1) out.push_back(0);
    } else {
      for (int k = 0; k < len; ++k) {
        out.push_back(1);
        out.push_back(p[i + k]);
      }
    }
    i += len;
  }
  out.push_back(0);
  out.push_back(0);
}

// The same for RLE4, one index below 16 per byte of p: runs of one index repeated; absolute runs
// of an even length of four or more (readers that take an odd one's last nibble for padding are
// common), two pixels a byte, padded to an even number of bytes; the rest as runs of two
// alternating indexes.
void Rle4Row(const uint8_t* p, int n, std::vector<uint8_t>& out) {
  for (int i = 0; i < n;) {
    const int run = RunLength(p + i, n - i, 255);
    if (run >= 2) {
      out.push_back(uint8_t(run));
      out.push_back(uint8_t(p[i] << 4 | p[i]));
      i += run;
      continue;
    }
    int len = LiteralLength(p + i, n - i, 254);
    if (len >= 4) {
      len &= ~1;
      out.push_back(0);
      out.push_back(uint8_t(len));
      for (int k = 0; k < len; k += 2) out.push_back(uint8_t(p[i + k] << 4 | p[i + k + 1]));
      if ((len / 2) & 1) out.push_back(0);
    } else {
      for (int k = 0; k < len; k += 2) {
        const int m = std::min(2, len - k);
        out.push_back(uint8_t(m));
        out.push_back(uint8_t(p[i + k] << 4 | (m == 2 ? p[i + k + 1] : 0)));
      }
    }
    i += len;
  }
  out.push_back(0);
  out.push_back(0);
}

// ---- rows ----

// Stored row y of an uncompressed image into Out (Stride bytes, padding zero). Mono and palette
// rows are packed from the bitmap's; RGBA rows interleave the colour and the alpha.
void PackRow(const TPlan& Plan, int y, uint8_t* Out) {
  const int w = Plan.Src->Width();
  const auto* s = static_cast<const uint8_t*>(Plan.Src->ScanLine(y));
  std::memset(Out, 0, size_t(Plan.Stride));
  switch (Plan.Kind) {
    case TKind::Mono: {
      const size_t bytes = (size_t(w) + 7) / 8;
      std::memcpy(Out, s, bytes);
      if (w & 7) Out[bytes - 1] &= uint8_t(0xFF << (8 - (w & 7)));  // bits past the width are 0
      break;
    }
    case TKind::Index:
      if (Plan.Bits == 8) std::memcpy(Out, s, size_t(w));
      else if (Plan.Bits == 4)
        for (int x = 0; x < w; ++x) Out[x >> 1] |= uint8_t((s[x] & 15) << ((x & 1) ? 0 : 4));
      else
        for (int x = 0; x < w; ++x) Out[x >> 3] |= uint8_t((s[x] & 1) << (7 - (x & 7)));
      break;
    case TKind::Grey: std::memcpy(Out, s, size_t(w)); break;
    case TKind::RGB: std::memcpy(Out, s, size_t(w) * 3); break;
    case TKind::RGBA: {
      const auto* a = static_cast<const uint8_t*>(Plan.Alpha->ScanLine(y));
      for (int x = 0; x < w; ++x) {
        std::memcpy(Out + 4 * size_t(x), s + 3 * size_t(x), 3);
        Out[4 * size_t(x) + 3] = a ? a[x] : 255;
      }
      break;
    }
  }
}

// The bitmap's own row can be written as it is, followed by padding: 8 and 24-bit rows.
bool RowIsStored(const TPlan& Plan) {
  return Plan.Kind == TKind::RGB || Plan.Kind == TKind::Grey || (Plan.Kind == TKind::Index && Plan.Bits == 8);
}

bool TooLarge(int64_t FileSize, TProgressRec& Progress) {
  if (FileSize <= int64_t(UINT32_MAX)) return false;
  VXAbort(Progress, "the image is too large for a BMP file: its file would pass 4 GB");
  return true;
}

void WriteBmp(TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& P, TProgressRec& Progress) {
  std::unique_ptr<TVXBitmap> holder;
  TPlan plan;
  if (!MakePlan(Bitmap, P, holder, plan, Progress)) return;
  TVXBitmap& src = *plan.Src;
  const int w = src.Width(), h = src.Height();
  TVXBitmapAccessGuard guard(src, TVXDataAccess{vxdRead});
  TVXRowProgress prog(Progress, h);
  const int64_t head = kFileHeaderSize + plan.InfoSize + 4 * int64_t(plan.Palette.size());

  if (plan.Compression == kRle4 || plan.Compression == kRle8) {
    // The codes are gathered first: the headers give their length.
    std::vector<uint8_t> codes;
    std::vector<uint8_t> nibbles;
    for (int k = 0; k < h; ++k) {
      const auto* s = static_cast<const uint8_t*>(src.ScanLine(h - 1 - k));
      if (plan.Compression == kRle8) {
        Rle8Row(s, w, codes);
      } else {
        nibbles.assign(s, s + w);
        for (uint8_t& v : nibbles) v &= 15;
        Rle4Row(nibbles.data(), w, codes);
      }
      if (TooLarge(head + int64_t(codes.size()), Progress) || !prog.Step(k + 1)) return;
    }
    codes.push_back(0);
    codes.push_back(1);  // end of bitmap
    if (TooLarge(head + int64_t(codes.size()), Progress)) return;
    const std::vector<uint8_t> headers = Headers(plan, w, h, uint32_t(codes.size()), P);
    Stream.WriteBuffer(headers.data(), int64_t(headers.size()));
    Stream.WriteBuffer(codes.data(), int64_t(codes.size()));
    return;
  }

  const int64_t dataSize = plan.Stride * h;
  if (TooLarge(head + dataSize, Progress)) return;
  const std::vector<uint8_t> headers = Headers(plan, w, h, uint32_t(dataSize), P);
  Stream.WriteBuffer(headers.data(), int64_t(headers.size()));
  const bool stored = RowIsStored(plan);
  const int64_t used = stored ? int64_t(w) * plan.Bits / 8 : plan.Stride;
  std::ptrdiff_t step = 0;
  const uint8_t* top = stored && used == plan.Stride ? src.RowBlock(step) : nullptr;
  if (top && step == -plan.Stride) {
    // The bitmap keeps its rows bottom-up and unpadded in one block, as the file stores them:
    // the block is written from the bitmap's memory in pieces of at least 1 MB (which the save
    // stream writes to the file without copying them), a progress step each.
    const uint8_t* bottom = top + step * (h - 1);
    const int rows = int(((int64_t(1) << 20) + plan.Stride - 1) / plan.Stride);
    for (int k = 0; k < h; k += rows) {
      const int n = std::min(rows, h - k);
      Stream.WriteBuffer(bottom + int64_t(k) * plan.Stride, int64_t(n) * plan.Stride);
      if (!prog.Step(k + n)) return;
    }
    return;
  }
  const uint8_t zeros[4] = {};
  std::vector<uint8_t> row(stored ? 0 : size_t(plan.Stride));
  for (int k = 0; k < h; ++k) {
    const int y = h - 1 - k;
    if (stored) {
      Stream.WriteBuffer(src.ScanLine(y), used);
      Stream.WriteBuffer(zeros, plan.Stride - used);
    } else {
      PackRow(plan, y, row.data());
      Stream.WriteBuffer(row.data(), plan.Stride);
    }
    if (!prog.Step(k + 1)) return;
  }
}

}  // namespace

void VXWriteBMP(TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress) {
  WriteBmp(Stream, Bitmap, IOParams, Progress);
}

}  // namespace vx
