// The TGA writer (see tga_writer.h): the plan of what is written, the header with its image ID
// and colour map, the rows plain or in packets, then the extension area and footer.
#include "codecs/tga/tga_writer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codecs/common/fields.h"
#include "codecs/common/row_progress.h"
#include "codecs/common/write_source.h"
#include "codecs/tga/tga_extension.h"
#include "io/writer.h"

namespace vx {

namespace {

constexpr int kHeaderSize = 18;
constexpr int kMaxSide = 65535;

enum class TKind { Grey, GreyAlpha, Index, RGB, RGBA };

struct TPlan {
  TKind Kind = TKind::RGB;
  TVXBitmap* Src = nullptr;    // the bitmap, or its copy in the written pixel format
  TVXBitmap* Alpha = nullptr;  // GreyAlpha and RGBA: the bitmap's alpha channel
  int Type = 2;                // 1 colour-mapped, 2 true colour, 3 grey; + 8 run-length coded
  int Bytes = 3;               // bytes of a stored pixel
  int MapLength = 0;           // colour-map entries (Index)
};

bool MakePlan(TVXBitmap& Bitmap, TIOParams& P, std::unique_ptr<TVXBitmap>& Holder, TPlan& Plan,
              TProgressRec& Progress) {
  const TVXPixelFormat pf = Bitmap.PixelFormat();
  const bool alpha = VXHasTransparency(Bitmap);
  const bool grey = pf == vx1g || pf == vx8g || pf == vx16g || pf == vx32f;
  TVXPixelFormat target = vx24RGB;
  if (grey) {
    Plan.Kind = alpha ? TKind::GreyAlpha : TKind::Grey;
    target = vx8g;
  } else if (alpha) {
    Plan.Kind = TKind::RGBA;
  } else if (pf == vx8p) {
    Plan.Kind = TKind::Index;
    target = vx8p;
  }
  Plan.Src = VXSourceAs(Bitmap, target, Holder, false);
  if (!Plan.Src) return VXAbort(Progress, "not enough memory to convert the image for saving");
  if (alpha) Plan.Alpha = Bitmap.AlphaChannelOpt();
  switch (Plan.Kind) {
    case TKind::Grey: Plan.Type = 3; Plan.Bytes = 1; break;
    case TKind::GreyAlpha: Plan.Type = 3; Plan.Bytes = 2; break;
    case TKind::Index:
      Plan.Type = 1;
      Plan.Bytes = 1;
      Plan.MapLength = VXPaletteEntriesNeeded(*Plan.Src);
      break;
    case TKind::RGB: Plan.Type = 2; Plan.Bytes = 3; break;
    case TKind::RGBA: Plan.Type = 2; Plan.Bytes = 4; break;
  }
  if (P.TGA_Compressed()) Plan.Type += 8;
  return true;
}

// A value kept within 0 to 65535; a warning names the field when it was not.
uint32_t Clamp16(int32_t Value, TIOParams& P, const char* Field) {
  if (Value >= 0 && Value <= kMaxSide) return uint32_t(Value);
  VXAddWarning(P, std::string("the TGA ") + Field + " lies outside 0 to 65535: it was kept within that range");
  return Value < 0 ? 0 : kMaxSide;
}

// The header, the image ID and the colour map.
std::vector<uint8_t> Header(const TPlan& Plan, TIOParams& P) {
  std::string id = P.TGA_Descriptor();
  if (id.size() > 255) {
    id.resize(255);
    VXAddWarning(P, "the TGA image ID was cut to 255 characters");
  }
  std::vector<uint8_t> h(kHeaderSize, 0);
  h[0] = uint8_t(id.size());
  h[1] = Plan.MapLength > 0 ? 1 : 0;
  h[2] = uint8_t(Plan.Type);
  if (Plan.MapLength > 0) {
    VXPutU16LE(&h[5], uint32_t(Plan.MapLength));
    h[7] = 24;
  }
  VXPutU16LE(&h[8], Clamp16(P.TGA_XPos(), P, "X origin"));
  VXPutU16LE(&h[10], Clamp16(P.TGA_YPos(), P, "Y origin"));
  VXPutU16LE(&h[12], uint32_t(Plan.Src->Width()));
  VXPutU16LE(&h[14], uint32_t(Plan.Src->Height()));
  h[16] = uint8_t(8 * Plan.Bytes);
  h[17] = Plan.Kind == TKind::GreyAlpha || Plan.Kind == TKind::RGBA ? 8 : 0;  // alpha bits; rows bottom-up
  h.insert(h.end(), id.begin(), id.end());
  for (int i = 0; i < Plan.MapLength; ++i) {
    const TRGB c = Plan.Src->GetPalette(i);
    h.insert(h.end(), {c.b, c.g, c.r});
  }
  return h;
}

// The stored values of row y: Plan.Bytes bytes a pixel. Grey, index and colour rows are the
// bitmap's own (returned without a copy); rows with alpha are interleaved into Scratch.
const uint8_t* RowValues(const TPlan& Plan, int y, std::vector<uint8_t>& Scratch) {
  const auto* s = static_cast<const uint8_t*>(Plan.Src->ScanLine(y));
  if (Plan.Kind != TKind::GreyAlpha && Plan.Kind != TKind::RGBA) return s;
  const int w = Plan.Src->Width();
  const auto* a = static_cast<const uint8_t*>(Plan.Alpha->ScanLine(y));
  uint8_t* o = Scratch.data();
  for (int x = 0; x < w; ++x) {
    if (Plan.Kind == TKind::GreyAlpha) {
      *o++ = s[x];
    } else {
      std::memcpy(o, s + 3 * size_t(x), 3);
      o += 3;
    }
    *o++ = a ? a[x] : 255;
  }
  return Scratch.data();
}

// Appends the packets of one row of n values of B bytes: values repeated twice or more (three
// times for 1-byte values, whose shorter repeats cost as much as they save) as repeat packets, the
// stretches between them as raw packets, each of at most 128 values.
void PackRow(const uint8_t* v, int n, int B, std::vector<uint8_t>& out) {
  auto same = [&](int i, int j) { return std::memcmp(v + size_t(i) * B, v + size_t(j) * B, size_t(B)) == 0; };
  const int minRepeat = B == 1 ? 3 : 2;
  for (int i = 0; i < n;) {
    int run = 1;
    while (i + run < n && run < 128 && same(i, i + run)) ++run;
    if (run >= 2) {
      out.push_back(uint8_t(0x80 | (run - 1)));
      out.insert(out.end(), v + size_t(i) * B, v + size_t(i + 1) * B);
      i += run;
      continue;
    }
    int len = 1;
    while (i + len < n && len < 128) {
      const int j = i + len;
      int ahead = 1;
      while (ahead < minRepeat && j + ahead < n && same(j, j + ahead)) ++ahead;
      if (ahead >= minRepeat) break;
      ++len;
    }
    out.push_back(uint8_t(len - 1));
    out.insert(out.end(), v + size_t(i) * B, v + size_t(i + len) * B);
    i += len;
  }
}

void WriteTga(TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& P, TProgressRec& Progress) {
  if (Bitmap.Width() > kMaxSide || Bitmap.Height() > kMaxSide) {
    VXAbort(Progress, "the image is too large for a TGA file: it may have at most 65535 x 65535 pixels");
    return;
  }
  std::unique_ptr<TVXBitmap> holder;
  TPlan plan;
  if (!MakePlan(Bitmap, P, holder, plan, Progress)) return;
  TVXBitmap& src = *plan.Src;
  const int w = src.Width(), h = src.Height();
  TVXBitmapAccessGuard guard(src, TVXDataAccess{vxdRead});

  const std::vector<uint8_t> header = Header(plan, P);
  Stream.WriteBuffer(header.data(), int64_t(header.size()));
  int64_t written = int64_t(header.size());
  const bool rle = plan.Type > 8;
  const size_t rowBytes = size_t(w) * size_t(plan.Bytes);
  std::vector<uint8_t> scratch(plan.Alpha ? rowBytes : 0), packets;
  TVXRowProgress prog(Progress, h);
  for (int k = 0; k < h; ++k) {
    const uint8_t* values = RowValues(plan, h - 1 - k, scratch);
    if (rle) {
      packets.clear();
      PackRow(values, w, plan.Bytes, packets);
      Stream.WriteBuffer(packets.data(), int64_t(packets.size()));
      written += int64_t(packets.size());
    } else {
      Stream.WriteBuffer(values, int64_t(rowBytes));
      written += int64_t(rowBytes);
    }
    if (!prog.Step(k + 1)) return;
  }
  std::vector<uint8_t> tail;
  tgadetail::AppendTgaExtension(P, plan.Alpha != nullptr, written, tail);
  Stream.WriteBuffer(tail.data(), int64_t(tail.size()));
}

}  // namespace

void VXWriteTGA(TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress) {
  WriteTga(Stream, Bitmap, IOParams, Progress);
}

}  // namespace vx
