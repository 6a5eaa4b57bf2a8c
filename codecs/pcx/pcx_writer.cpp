// The PCX writer (see pcx_writer.h): the plan of what is written, the header, the plane lines
// plain or run-coded, then the 256-colour palette of 8-bit images.
#include "codecs/pcx/pcx_writer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "codecs/common/fields.h"
#include "codecs/common/row_progress.h"
#include "codecs/common/write_source.h"
#include "io/writer.h"

namespace vx {

namespace {

constexpr int kHeaderSize = 128;
constexpr uint8_t kPaletteMarker = 12;

using TKind = TVXStoredKind;

struct TPlan {
  TKind Kind = TKind::RGB;
  TVXBitmap* Src = nullptr;  // the bitmap, or its copy in the written pixel format
  int Bits = 8;              // bits a pixel in a plane
  int Planes = 3;
  int BytesPerLine = 0;      // of one plane line, even
};

bool MakePlan(TVXBitmap& Bitmap, TIOParams& P, std::unique_ptr<TVXBitmap>& Holder, TPlan& Plan,
              TProgressRec& Progress) {
  Plan.Kind = VXStoredKind(Bitmap.PixelFormat());
  const TVXPixelFormat target = VXStoredFormat(Plan.Kind);
  if (VXHasTransparency(Bitmap)) VXAddWarning(P, "the PCX format cannot hold an alpha channel: it was left out");
  Plan.Src = VXSourceAs(Bitmap, target, Holder, false);
  if (!Plan.Src) return VXAbort(Progress, "not enough memory to convert the image for saving");
  Plan.Bits = Plan.Kind == TKind::Mono ? 1 : 8;
  Plan.Planes = Plan.Kind == TKind::RGB ? 3 : 1;
  const int bytes = (Plan.Src->Width() * Plan.Bits + 7) / 8;
  Plan.BytesPerLine = bytes + (bytes & 1);
  return true;
}

uint32_t Clamp16(int32_t v) { return uint32_t(std::clamp<int32_t>(v, 0, 65535)); }

std::vector<uint8_t> Header(const TPlan& Plan, bool Rle, TIOParams& P) {
  std::vector<uint8_t> h(kHeaderSize, 0);
  h[0] = 10;  // manufacturer
  h[1] = 5;   // version
  h[2] = Rle ? 1 : 0;
  h[3] = uint8_t(Plan.Bits);
  VXPutU16LE(&h[8], uint32_t(Plan.Src->Width() - 1));
  VXPutU16LE(&h[10], uint32_t(Plan.Src->Height() - 1));
  VXPutU16LE(&h[12], Clamp16(P.DpiX()));
  VXPutU16LE(&h[14], Clamp16(P.DpiY()));
  if (Plan.Kind == TKind::Mono) std::fill_n(&h[19], 3, 255);  // entry 0 black, entry 1 white
  h[65] = uint8_t(Plan.Planes);
  VXPutU16LE(&h[66], uint32_t(Plan.BytesPerLine));
  VXPutU16LE(&h[68], Plan.Kind == TKind::Grey ? 2 : 1);  // palette type: grey, or colour
  return h;
}

// The plane lines of row y into Lines (Planes x BytesPerLine bytes, padding zero).
void RowLines(const TPlan& Plan, int y, uint8_t* Lines) {
  const int w = Plan.Src->Width();
  const size_t bpl = size_t(Plan.BytesPerLine);
  const auto* s = static_cast<const uint8_t*>(Plan.Src->ScanLine(y));
  std::memset(Lines, 0, bpl * size_t(Plan.Planes));
  if (Plan.Kind == TKind::Mono) {
    const size_t bytes = (size_t(w) + 7) / 8;
    std::memcpy(Lines, s, bytes);
    if (w & 7) Lines[bytes - 1] &= uint8_t(0xFF << (8 - (w & 7)));  // bits past the width are 0
  } else if (Plan.Kind != TKind::RGB) {
    std::memcpy(Lines, s, size_t(w));
  } else {
    const auto* rgb = reinterpret_cast<const TRGB*>(s);
    uint8_t* r = Lines;
    uint8_t* g = Lines + bpl;
    uint8_t* b = Lines + 2 * bpl;
    for (int x = 0; x < w; ++x) {
      r[x] = rgb[x].r;
      g[x] = rgb[x].g;
      b[x] = rgb[x].b;
    }
  }
}

// Appends the run codes of one line of n bytes: a run of up to 63 equal bytes as a count byte
// (0xC0 + count) and the value; a single byte as itself unless its top two bits are set.
void RunCodeLine(const uint8_t* p, size_t n, std::vector<uint8_t>& out) {
  for (size_t i = 0; i < n;) {
    size_t run = 1;
    while (i + run < n && run < 63 && p[i + run] == p[i]) ++run;
    if (run > 1 || p[i] >= 0xC0) out.push_back(uint8_t(0xC0 | run));
    out.push_back(p[i]);
    i += run;
  }
}

void WritePcx(TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& P, TProgressRec& Progress) {
  const int maxWidth = Bitmap.PixelFormat() == vx1g ? 65536 : 65534;
  if (Bitmap.Width() > maxWidth || Bitmap.Height() > 65536) {
    VXAbort(Progress, "the image is too large for a PCX file: it may have at most 65534 pixels a row (65536 in "
                      "black and white) and 65536 rows");
    return;
  }
  std::unique_ptr<TVXBitmap> holder;
  TPlan plan;
  if (!MakePlan(Bitmap, P, holder, plan, Progress)) return;
  TVXBitmap& src = *plan.Src;
  const int h = src.Height();
  TVXBitmapAccessGuard guard(src, TVXDataAccess{vxdRead});
  const bool rle = P.PCX_Compression() == ioPCX_RLE;

  const std::vector<uint8_t> header = Header(plan, rle, P);
  Stream.WriteBuffer(header.data(), int64_t(header.size()));
  const size_t bpl = size_t(plan.BytesPerLine), rowBytes = bpl * size_t(plan.Planes);
  std::vector<uint8_t> lines(rowBytes), codes;
  TVXRowProgress prog(Progress, h);
  for (int y = 0; y < h; ++y) {
    RowLines(plan, y, lines.data());
    if (rle) {
      codes.clear();
      for (int k = 0; k < plan.Planes; ++k) RunCodeLine(lines.data() + size_t(k) * bpl, bpl, codes);
      Stream.WriteBuffer(codes.data(), int64_t(codes.size()));
    } else {
      Stream.WriteBuffer(lines.data(), int64_t(rowBytes));
    }
    if (!prog.Step(y + 1)) return;
  }
  if (plan.Kind == TKind::Index || plan.Kind == TKind::Grey) {
    uint8_t pal[1 + 768] = {kPaletteMarker};
    const int n = plan.Kind == TKind::Index ? VXPaletteEntriesNeeded(src) : 256;
    for (int i = 0; i < n; ++i) {
      const TRGB c = plan.Kind == TKind::Index ? src.GetPalette(i) : TRGB{uint8_t(i), uint8_t(i), uint8_t(i)};
      pal[1 + 3 * i] = c.r;
      pal[2 + 3 * i] = c.g;
      pal[3 + 3 * i] = c.b;
    }
    Stream.WriteBuffer(pal, sizeof pal);
  }
}

}  // namespace

void VXWritePCX(TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress) {
  WritePcx(Stream, Bitmap, IOParams, Progress);
}

}  // namespace vx
