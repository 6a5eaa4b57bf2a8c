// TVantrixProc: negative, grey and sepia toning (selection frame) and the 1-bit expansion to
// 24 bits (whole image), over the row kernels of tone_rows.h.
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "base/math.h"
#include "bitmap/palette_map.h"
#include "platform/dib.h"
#include "proc/tone_rows.h"
#include "proc/vantrix_proc.h"
#include "settings/words.h"

namespace vx {

namespace {

// Passed through VXWord to RunInSelection or RunOnWholeImage, one per operation.
constexpr int kWordNegative = 246, kWordGray = 243, kWordSepia = 173, kWord24Bit = 171;

// The negative of a palette image: the whole palette when the region is the whole image,
// otherwise the region's pixels take the complemented colours within the palette (the other
// pixels keep theirs).
void NegativePalette(TVXBitmap& b, const TVXRegion& r) {
  // For the whole image, complementing the palette inverts every pixel without touching an index.
  // A smaller region must remap indices instead, since pixels outside it share the same entries.
  if (r.X1 == 0 && r.Y1 == 0 && r.X2 == b.Width() && r.Y2 == b.Height()) {
    for (int i = 0; i < b.GetPaletteLength(); ++i) {
      const TRGB c = b.GetPalette(i);
      b.SetPalette(i, TRGB{uint8_t(255 - c.b), uint8_t(255 - c.g), uint8_t(255 - c.r)});
    }
    return;
  }
  // Up to 256 entries are read once, so each index's complement comes from the palette as it was
  // on entry.
  std::array<TRGB, 256> old{};
  const int n = std::min(b.GetPaletteLength(), 256);
  for (int i = 0; i < n; ++i) old[static_cast<size_t>(i)] = b.GetPalette(i);
  TVXPaletteMapper mapper(b);
  // Caches the result per source index (-1 means not yet looked up). A region of 1000 pixels using
  // 3 indices calls IndexOf only 3 times.
  std::array<int, 256> map;
  map.fill(-1);
  for (int y = r.Y1; y < r.Y2; ++y) {
    auto* row = static_cast<uint8_t*>(b.ScanLine(y));
    if (!row) continue;
    for (int x = r.X1; x < r.X2; ++x) {
      int& m = map[row[x]];
      if (m < 0) {
        const TRGB c = old[row[x]];
        m = mapper.IndexOf(TRGB{uint8_t(255 - c.b), uint8_t(255 - c.g), uint8_t(255 - c.r)});
      }
      row[x] = static_cast<uint8_t>(m);
    }
  }
}

}  // namespace

void TVantrixProc::Negative() {
  RunInSelection(TVXPixelFormatSet{}, VXWord(kWordNegative), VXOpNegative, [&](TVXBitmap& b, const TVXRegion& r) {
    const TVXPixelFormat pf = b.PixelFormat();
    // VXNegativeRow leaves vx8p rows untouched, so palette images take this path.
    if (pf == vx8p) {
      NegativePalette(b, r);
      return;
    }
    VXRunRegionRows(b, r, [pf](uint8_t* row, int, int x1, int x2) { VXNegativeRow(pf, row, x1, x2); },
                    ProgressSink());
  });
}

void TVantrixProc::ConvertToGray() {
  RunInSelection(TVXPixelFormatSet{vx24RGB}, VXWord(kWordGray), VXOpConvertToGray, [&](TVXBitmap& b, const TVXRegion& r) {
    // Only 24-bit rows are converted; a bitmap in any other format is left as it is.
    if (b.PixelFormat() != vx24RGB) return;
    const TVXGreyWeights w = VXSettingsGreyWeights();
    VXRunRegionRows(b, r, [&w](uint8_t* row, int, int x1, int x2) { VXGrayRow24(row, x1, x2, w); }, ProgressSink());
  });
}

void TVantrixProc::ConvertToSepia(int32_t Depth) {
  // Only the low byte is kept: 300 becomes 44. Green then gets +44 and red +88, both saturating at
  // 255.
  const auto d = static_cast<uint8_t>(Depth & 0xFF);
  RunInSelection(TVXPixelFormatSet{vx24RGB}, VXWord(kWordSepia), VXOpSepia, [&](TVXBitmap& b, const TVXRegion& r) {
    if (b.PixelFormat() != vx24RGB) return;
    VXRunRegionRows(b, r, [d](uint8_t* row, int, int x1, int x2) { VXSepiaRow24(row, x1, x2, d); }, ProgressSink());
  });
}

void TVantrixProc::ConvertTo24Bit() {
  // Returns without running anything unless the bound bitmap, of either kind, is 1-bit.
  if (fVXBitmap && fVXBitmap->PixelFormat() != vx1g) return;
  if (fBitmap && fBitmap->PixelFormat() != pf1bit) return;
  RunOnWholeImage(TVXPixelFormatSet{vx1g}, VXWord(kWord24Bit), VXOpConvertTo24Bit, [&](TVXBitmap& b) {
    if (b.PixelFormat() != vx1g) return;
    // Eight 3-byte pixels per source byte, white for a set bit.
    static const auto kExpand = [] {
      std::array<std::array<uint8_t, 24>, 256> t{};
      for (int v = 0; v < 256; ++v)
        for (int bit = 0; bit < 8; ++bit)
          std::memset(&t[static_cast<size_t>(v)][static_cast<size_t>(3 * bit)], (v & (0x80 >> bit)) ? 255 : 0, 3);
      return t;
    }();
    // The copy keeps the 1-bit rows, because Allocate replaces b's storage.
    TVXBitmap copy;
    copy.AssignEx(&b, false);
    const int w = copy.Width(), h = copy.Height();
    if (!b.Allocate(w, h, vx24RGB)) return;
    TVXBitmapAccessGuard write(b, TVXDataAccess{vxdWrite});
    // With h = 10 the factor is 9.52 per row, so the last row reports Trunc(95.2) = 95.
    const double factor = 100.0 / (h + 0.5);
    const TVXProgressSink progress = ProgressSink();
    // One byte per eight pixels: w = 10 needs 2 bytes.
    std::vector<uint8_t> src(static_cast<size_t>((w + 7) / 8));
    for (int y = 0; y < h; ++y) {
      std::memcpy(src.data(), copy.ScanLine(y), src.size());
      auto* d = static_cast<uint8_t*>(b.ScanLine(y));
      int x = 0;
      for (; x + 8 <= w; x += 8) std::memcpy(d + 3 * x, kExpand[src[static_cast<size_t>(x >> 3)]].data(), 24);
      // With w = 10, x stops at 8, and only 6 bytes (2 pixels) of byte 1's table entry are copied.
      if (x < w) std::memcpy(d + 3 * x, kExpand[src[static_cast<size_t>(x >> 3)]].data(), static_cast<size_t>(3 * (w - x)));
      if (progress) progress.OnProgress(progress.Sender, static_cast<int>(Trunc((y + 1) * factor)));
    }
  });
}

}  // namespace vx
