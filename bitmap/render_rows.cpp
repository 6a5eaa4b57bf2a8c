// Direct path of rendering: per-format conversion of source pixels to RGB, then opaque or blended
// rows into the 24-bit destination.
#include "bitmap/render_rows.h"

#include <algorithm>
#include <cstring>

#include "base/math.h"
#include "bitmap/color_convert.h"
#include "bitmap/mask.h"

namespace vx {

namespace {

// Black is what every unreadable pixel gets: a null segment or row, an unknown format, or a
// palette entry past the palette's length. In the 1-bit format a set bit gives white.
constexpr TRGB kBlack{0, 0, 0}, kWhite{255, 255, 255};

// Copies the bytes of a V from a possibly unaligned address, so 16-bit, float and struct pixels
// can be read at any byte offset of a row.
template <typename V>
V Load(const uint8_t* p) {
  V v;
  std::memcpy(&v, p, sizeof(V));
  return v;
}

// Calls Out[i] = Decode(address of pixel Cols[i]) over a row of Bpp-byte pixels.
template <typename Decode>
void Gather(const uint8_t* Row, int Bpp, const int32_t* Cols, int Count, TRGB* Out, Decode decode) {
  // The column is widened to 64 bits before the multiply, so a large column times the pixel size
  // cannot overflow int. For example, column 1,000,000,000 of a 3-byte format is at offset
  // 3,000,000,000.
  for (int i = 0; i < Count; ++i) Out[i] = decode(Row + static_cast<int64_t>(Cols[i]) * Bpp);
}

// True when ScanLine addresses of the bitmap can be kept and read again later, that is, when it is
// neither file-backed nor virtual.
bool StableRows(TVXBitmap& b) { return b.Location() != vxFile && !b.IsVirtual(); }

}  // namespace

// The palette goes into a fixed 256-entry table so that any byte indexes it. For formats other
// than vx8p, and for entries past the palette's length, the entry is black. The stretch is copied
// only when one is given; otherwise fGrey16 stays off and vx16g keeps the high byte.
TVXRowFetch::TVXRowFetch(TVXBitmap& Src, const TVXGrey16Stretch* Grey16)
    : fSrc(Src), fFormat(Src.PixelFormat()), fVirtual(Src.IsVirtual()) {
  const int n = Src.GetPaletteLength();
  for (int i = 0; i < 256; ++i) fPalette[i] = fFormat == vx8p && i < n ? Src.GetPalette(i) : kBlack;
  if (Grey16) fGrey16 = *Grey16;
}

// Each branch fills all Count outputs, so Out never keeps stale values. Count <= 0 writes nothing.
void TVXRowFetch::operator()(const uint8_t* Row, int r, const int32_t* Cols, int Count, TRGB* Out) {
  if (Count <= 0) return;
  const TVXGrey16Stretch g16 = fGrey16;
  auto grey16 = [&g16](const uint8_t* p) {
    const auto v = Load<uint16_t>(p);
    // Without the stretch the high byte is kept: the 16-bit value 0x1234 gives grey 0x12.
    const uint8_t g = g16.On ? g16(v) : static_cast<uint8_t>(v >> 8);
    return TRGB{g, g, g};
  };
  auto grey8 = [](const uint8_t* p) { return TRGB{*p, *p, *p}; };
  auto rgb24 = [](const uint8_t* p) { return TRGB{p[0], p[1], p[2]}; };
  auto rgb32 = [](const uint8_t* p) { return TRGB{p[0], p[1], p[2]}; };
  auto float32 = [](const uint8_t* p) {
    const auto v = static_cast<uint8_t>(VXFloatToLevel(Load<float>(p), 255));
    return TRGB{v, v, v};
  };
  auto rgb48 = [](const uint8_t* p) {
    const auto c = Load<TRGB48>(p);
    // Each 16-bit channel keeps its high byte, as vx16g does without a stretch.
    return CreateRGB(static_cast<uint8_t>(c.r >> 8), static_cast<uint8_t>(c.g >> 8), static_cast<uint8_t>(c.b >> 8));
  };
  auto palette = [this](const uint8_t* p) { return fPalette[*p]; };

  if (fVirtual) {
    // A virtual source (a view of another bitmap, or pixels produced on demand): one pixel at a time.
    for (int i = 0; i < Count; ++i) {
      // For a virtual source the Row argument is not used; each pixel is requested separately.
      const int c = Cols[i];
      if (fFormat == vx1g) {
        const auto* row = static_cast<const uint8_t*>(fSrc.ScanLine(r));
        // A 1-bit pixel is not byte-addressable, so the whole row comes from ScanLine and the bit
        // is read most significant first. Column 10 tests mask 0x80 >> 2 = 0x20 of byte 1.
        Out[i] = row && (row[c >> 3] & (0x80 >> (c & 7))) ? kWhite : kBlack;
        continue;
      }
      const auto* p = static_cast<const uint8_t*>(fSrc.GetSegment(r, c, 1));
      if (!p) {
        Out[i] = kBlack;
        continue;
      }
      switch (fFormat) {
        case vx8p: Out[i] = palette(p); break;
        case vx8g: Out[i] = grey8(p); break;
        case vx16g: Out[i] = grey16(p); break;
        case vx24RGB: Out[i] = rgb24(p); break;
        case vx32f: Out[i] = float32(p); break;
        case vxCMYK: Out[i] = VXCMYK2RGB(Load<TCMYK>(p)); break;
        case vx48RGB: Out[i] = rgb48(p); break;
        case vxCIELab: Out[i] = VXCIELab2RGB(Load<TCIELab>(p)); break;
        case vx32RGB: Out[i] = rgb32(p); break;
        default: Out[i] = kBlack; break;
      }
    }
    return;
  }
  // A null row from a non-virtual source turns the whole output row black rather than leaving Out
  // unset.
  if (!Row) {
    std::fill(Out, Out + Count, kBlack);
    return;
  }
  switch (fFormat) {
    case vx1g:
      for (int i = 0; i < Count; ++i) {
        const int c = Cols[i];
        Out[i] = (Row[c >> 3] & (0x80 >> (c & 7))) ? kWhite : kBlack;
      }
      break;
    case vx8p: Gather(Row, 1, Cols, Count, Out, palette); break;
    case vx8g: Gather(Row, 1, Cols, Count, Out, grey8); break;
    case vx16g: Gather(Row, 2, Cols, Count, Out, grey16); break;
    case vx24RGB: Gather(Row, 3, Cols, Count, Out, rgb24); break;
    case vx32f: Gather(Row, 4, Cols, Count, Out, float32); break;
    case vxCMYK: {
      // Gathered first so the colour transform converts the whole row at once.
      fCMYK.resize(static_cast<size_t>(Count));
      // CMYK pixels are 4 bytes each. fCMYK grows to the longest row seen and is reused, which is
      // why one fetcher must not be shared between threads.
      for (int i = 0; i < Count; ++i) fCMYK[static_cast<size_t>(i)] = Load<TCMYK>(Row + static_cast<int64_t>(Cols[i]) * 4);
      VXCMYK2RGBRow(fCMYK.data(), Out, static_cast<size_t>(Count));
      break;
    }
    case vx48RGB: Gather(Row, 6, Cols, Count, Out, rgb48); break;
    case vxCIELab: {
      // The conversion is costly: a column repeated (enlarging) reuses the previous result.
      int last = -1;
      // last starts at -1, which no column equals, so the first pixel is always converted. For
      // columns 5, 5, 6 the conversion runs twice.
      TRGB lastRGB = kBlack;
      for (int i = 0; i < Count; ++i) {
        if (Cols[i] != last) {
          last = Cols[i];
          lastRGB = VXCIELab2RGB(Load<TCIELab>(Row + static_cast<int64_t>(last) * 3));
        }
        Out[i] = lastRGB;
      }
      break;
    }
    case vx32RGB: Gather(Row, 4, Cols, Count, Out, rgb32); break;
    default: std::fill(Out, Out + Count, kBlack); break;
  }
}

void VXRenderDirect(const TVXDirectJob& J) {
  const int n = J.X2 - J.X1 + 1;
  // An empty column or row range, or a missing bitmap, writes nothing.
  if (n <= 0 || J.Y2 < J.Y1 || !J.Src || !J.Dst) return;
  TVXBitmap& src = *J.Src;
  TVXBitmap& dst = *J.Dst;

  TVXDisplayAdjust adjust;
  adjust.Setup(src);
  // The stretch is passed only when Setup turned it on (vx16g with distinct black and white
  // points). It then works on the 16-bit value before the 8-bit tables apply.
  TVXRowFetch fetch(src, adjust.Grey16.On ? &adjust.Grey16 : nullptr);
  const bool adjusting = adjust.Active;
  const bool operating = J.Op != vxlNormal;
  // An empty mask counts as no mask, so every pixel gets the adjustments and the operation.
  const TVXMask* mask = src.AdjustmentsMask() && !src.AdjustmentsMask()->IsEmpty() ? src.AdjustmentsMask() : nullptr;
  // Opaque rows overwrite the destination without blending. They need full transparency, opacity
  // of at least 1 and no alpha channel.
  const bool opaque = J.Transparency > 254 && J.Opacity >= 1 && !J.Alpha;

  // Blend weights: with an alpha channel w = Trunc(Opacity x min(Transparency, a)); without one
  // every pixel has the constant Trunc(Transparency x Opacity) (opacity counted once).
  const double opacity = std::clamp(J.Opacity, 0.0, 1.0);
  const int transparency = std::clamp(J.Transparency, 0, 255);
  int weight[256];
  // With opacity 0.5 and transparency 200: alpha 255 gives Trunc(0.5 x 200) = 100, and alpha 80
  // gives 40. Alpha never raises the weight above transparency.
  for (int a = 0; a < 256; ++a) weight[a] = static_cast<int>(Trunc(opacity * std::min(transparency, a)));
  // For example, transparency 255 and opacity 0.5 give 127.
  const int constWeight = static_cast<int>(Trunc(transparency * opacity));

  // Offsets the table so that cols[i] is the source column of destination column X1 + i.
  const int32_t* cols = J.XTab + (J.X1 - J.XDst);
  std::vector<TRGB> sbuf(static_cast<size_t>(n));
  // Over a solid background, two destination rows mapped to the same source row come out
  // identical, unless the operation looks at row parity. The later row can then be copied instead
  // of computed again.
  const bool duplicate = J.SolidBackground && !VXRenderOpUsesRow(J.Op);
  const bool stableDst = StableRows(dst);
  std::vector<TRGB> prev;  // the last row written, when the destination's rows cannot be re-read
  if (duplicate && !stableDst) prev.resize(static_cast<size_t>(n));

  int prevR = -1, prevY = -1;
  for (int y = J.Y1; y <= J.Y2; ++y) {
    const int r = J.YTab[y - J.YDst];
    // Only consecutive repeats are caught, as when enlarging vertically. Row r reappearing after a
    // different row is rendered again.
    if (duplicate && r == prevR) {
      auto* drow = static_cast<uint8_t*>(dst.ScanLine(y));
      if (!drow) continue;
      TRGB* d = reinterpret_cast<TRGB*>(drow) + J.X1;
      if (stableDst) {
        // prevY is the last destination row written, so a run of copies chains from one row to the
        // next.
        const auto* from = static_cast<const uint8_t*>(dst.ScanLine(prevY));
        if (from) std::memmove(d, reinterpret_cast<const TRGB*>(from) + J.X1, static_cast<size_t>(n) * sizeof(TRGB));
      } else {
        std::memcpy(d, prev.data(), static_cast<size_t>(n) * sizeof(TRGB));
      }
      prevY = y;
      continue;
    }
    // A virtual source gets a null row: the fetcher reads its pixels itself.
    const auto* srow = fetch.Virtual() ? nullptr : static_cast<const uint8_t*>(src.ScanLine(r));
    auto* drow = static_cast<uint8_t*>(dst.ScanLine(y));
    if (!drow || (!srow && !fetch.Virtual())) continue;
    TRGB* d = reinterpret_cast<TRGB*>(drow) + J.X1;
    // The mask's Y1..Y2 are source rows. Outside them, no pixel of this row counts as inside a
    // non-empty mask.
    const bool maskRow = mask && r >= mask->Y1() && r <= mask->Y2();
    // Whether pixel i gets the adjustments and the operation (all of them without a mask).
    auto inside = [&](int i) { return !mask || (maskRow && mask->GetPixel(cols[i], r) != 0); };

    // The fast path converts straight into the destination, with no intermediate buffer.
    if (opaque && !adjusting && !operating) {
      fetch(srow, r, cols, n, d);
    } else {
      fetch(srow, r, cols, n, sbuf.data());
      const TRGB* s = sbuf.data();
      const bool plain = !adjusting && !operating;
      if (opaque) {
        for (int i = 0; i < n; ++i) {
          TRGB c = s[i];
          if (inside(i)) {
            if (adjusting) c = adjust(c);
            // The operation reads d[i] before it is overwritten, so it sees the old destination
            // pixel.
            if (operating) c = VXRenderOp(J.Op, c, d[i], y);
          }
          d[i] = c;
        }
      } else {
        const uint8_t* arow = J.Alpha ? static_cast<const uint8_t*>(J.Alpha->ScanLine(r)) : nullptr;
        for (int i = 0; i < n; ++i) {
          // The alpha channel is indexed by source column and source row, that is, in source
          // coordinates.
          const int w = arow ? weight[arow[cols[i]]] : constWeight;
          TRGB c = s[i];
          if (!plain && inside(i)) {
            if (adjusting) c = adjust(c);
            if (operating) c = VXRenderOp(J.Op, c, d[i], y);
          }
          // d + floor((s - d) w / 256): the arithmetic shift floors negative differences.
          d[i].b = static_cast<uint8_t>(d[i].b + (((c.b - d[i].b) * w) >> 8));
          // The same rule is applied to every channel. For d = 200, c = 100, w = 128: (-100 x 128)
          // >> 8 = -50, giving 150. For d = 201, c = 200, w = 255: (-255) >> 8 = -1, giving 200.
          d[i].g = static_cast<uint8_t>(d[i].g + (((c.g - d[i].g) * w) >> 8));
          d[i].r = static_cast<uint8_t>(d[i].r + (((c.r - d[i].r) * w) >> 8));
        }
      }
    }
    // The finished row is kept only when the destination cannot be re-read, for the copies above.
    if (!prev.empty()) std::memcpy(prev.data(), d, static_cast<size_t>(n) * sizeof(TRGB));
    prevR = r;
    prevY = y;
  }
}

}  // namespace vx
