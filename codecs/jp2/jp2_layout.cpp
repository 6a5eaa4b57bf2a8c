#include "codecs/jp2/jp2_layout.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vx {

TVXJ2KStyle::TVXJ2KStyle() {
  std::fill(std::begin(PrecinctW), std::end(PrecinctW), uint8_t(15));
  std::fill(std::begin(PrecinctH), std::end(PrecinctH), uint8_t(15));
}

namespace {

constexpr uint8_t kJP2Signature[12] = {0, 0, 0, 12, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
constexpr uint16_t kSOC = 0xFF4F, kSIZ = 0xFF51, kCOD = 0xFF52, kCOC = 0xFF53, kSOT = 0xFF90, kSOD = 0xFF93;

uint32_t Get16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }
uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// One box of a JP2 file: its type and its contents' place.
struct TBox {
  char Type[4];
  size_t Body, End;
};

// The box at Pos, ending before End; false when none fits there.
bool ReadBox(const uint8_t* Data, size_t Pos, size_t End, TBox& Box) {
  if (End < Pos || End - Pos < 8) return false;
  uint64_t len = Get32(Data + Pos);
  size_t header = 8;
  if (len == 1) {
    if (End - Pos < 16) return false;
    len = uint64_t(Get32(Data + Pos + 8)) << 32 | Get32(Data + Pos + 12);
    header = 16;
  } else if (len == 0) {
    len = End - Pos;  // the last box runs to the end
  }
  if (len < header || len > End - Pos) return false;
  std::memcpy(Box.Type, Data + Pos + 4, 4);
  Box.Body = Pos + header;
  Box.End = Pos + size_t(len);
  return true;
}

// The identifier of the "uuid" box that holds an Exif block.
constexpr uint8_t kExifUUID[16] = {'J', 'p', 'g', 'T', 'i', 'f', 'f', 'E', 'x', 'i', 'f', '-', '>', 'J', 'P', '2'};

// The code stream's start (the first top-level "jp2c" box's contents, or 0 for a bare code
// stream; Size when there is none) and the palette channels of the JP2 header.
size_t FindCodeStream(const uint8_t* Data, size_t Size, uint32_t& PaletteChannels) {
  if (!VXIsJP2File(Data, Size)) return 0;
  bool palette = false;
  uint32_t mapped = 0;
  TBox box;
  for (size_t pos = 0; ReadBox(Data, pos, Size, box); pos = box.End) {
    if (std::memcmp(box.Type, "jp2c", 4) == 0) {
      PaletteChannels = palette ? mapped : 0;
      return box.Body;
    }
    if (std::memcmp(box.Type, "jp2h", 4) != 0) continue;
    TBox child;
    for (size_t at = box.Body; ReadBox(Data, at, box.End, child); at = child.End) {
      if (std::memcmp(child.Type, "pclr", 4) == 0) palette = true;
      if (std::memcmp(child.Type, "cmap", 4) == 0) mapped = uint32_t((child.End - child.Body) / 4);
    }
  }
  return Size;
}

// The style fields of a COD or COC segment from the decomposition levels on (SPcod, SPcoc), with
// precinct sizes when Precincts; false when they do not fit in Len bytes.
bool ReadStyle(const uint8_t* p, size_t Len, bool Precincts, TVXJ2KStyle& Style) {
  if (Len < 5) return false;
  Style.Levels = std::min<uint32_t>(p[0], 32);
  Style.CodeBlockW = std::min<uint32_t>(p[1], 8) + 2;
  Style.CodeBlockH = std::min<uint32_t>(p[2], 8) + 2;
  if (Precincts) {
    if (Len < 5 + size_t(Style.Levels) + 1) return false;
    for (uint32_t r = 0; r <= Style.Levels; ++r) {
      Style.PrecinctW[r] = p[5 + r] & 0x0F;
      Style.PrecinctH[r] = p[5 + r] >> 4;
    }
  }
  return true;
}

// A COD or COC segment's body (after its length) of the main header (Tile kVXJ2KMainHeader) or a
// tile's header, into the layout.
void ReadCodingStyle(uint16_t Marker, const uint8_t* p, size_t Len, uint32_t Tile, TVXJ2KLayout& L) {
  if (Marker == kCOD) {
    if (Len < 5) return;
    TVXJ2KStyle style;
    if (!ReadStyle(p + 5, Len - 5, (p[0] & 1) != 0, style)) return;
    const uint32_t layers = std::max<uint32_t>(Get16(p + 2), 1);
    if (Tile == kVXJ2KMainHeader) {
      L.MainStyle = style;
      L.Layers = layers;
    } else {
      L.Styles.push_back({Tile, -1, style, layers});
    }
    return;
  }
  const size_t index = L.Components < 257 ? 1 : 2;
  if (Len < index + 1) return;
  const uint32_t component = index == 1 ? p[0] : Get16(p);
  TVXJ2KStyle style;
  if (component >= L.SubX.size() || !ReadStyle(p + index + 1, Len - index - 1, (p[index] & 1) != 0, style)) return;
  L.Styles.push_back({Tile, int32_t(component), style, 0});
}

// The marker segments from Pos up to the one that ends the header (SOT for the main header, SOD
// for a tile-part's); their coding styles go into the layout. The position of that marker, or
// Size when the data end first.
size_t ReadHeader(const uint8_t* Data, size_t Pos, size_t Size, uint16_t Stop, uint32_t Tile, TVXJ2KLayout& L) {
  while (Size - Pos >= 2) {
    const uint16_t marker = uint16_t(Get16(Data + Pos));
    if (marker == Stop) return Pos;
    if (Size - Pos < 4) break;
    const size_t len = Get16(Data + Pos + 2);
    if (len < 2 || len > Size - Pos - 2) break;
    if (marker == kCOD || marker == kCOC) ReadCodingStyle(marker, Data + Pos + 4, len - 2, Tile, L);
    Pos += 2 + len;
  }
  return Size;
}

uint64_t AddSat(uint64_t A, uint64_t B) { return A > UINT64_MAX - B ? UINT64_MAX : A + B; }
uint64_t MulSat(uint64_t A, uint64_t B) { return B != 0 && A > UINT64_MAX / B ? UINT64_MAX : A * B; }

int64_t CeilShift(int64_t A, uint32_t S) { return -((-A) >> S); }
int64_t FloorShift(int64_t A, uint32_t S) { return A >> S; }
int64_t CeilDiv(int64_t A, int64_t B) { return (A + B - 1) / B; }

// The cells of a grid of 2^Ex x 2^Ey cells anchored at 0 that the area [X0, X1) x [Y0, Y1) meets.
uint64_t Cells(int64_t X0, int64_t X1, int64_t Y0, int64_t Y1, uint32_t Ex, uint32_t Ey) {
  if (X1 <= X0 || Y1 <= Y0) return 0;
  return MulSat(uint64_t(CeilShift(X1, Ex) - FloorShift(X0, Ex)), uint64_t(CeilShift(Y1, Ey) - FloorShift(Y0, Ey)));
}

}  // namespace

bool VXIsJP2File(const uint8_t* Data, size_t Size) { return Size >= 12 && std::memcmp(Data, kJP2Signature, 12) == 0; }

TVXJ2KLayout VXReadJ2KLayout(const uint8_t* Data, size_t Size) {
  TVXJ2KLayout L;
  const size_t at = FindCodeStream(Data, Size, L.PaletteChannels);
  // SOC, SIZ marker and length, capabilities, eight 32-bit fields, the component count.
  if (at > Size || Size - at < 4 + 4 + 32 + 2 || Get16(Data + at) != kSOC || Get16(Data + at + 2) != kSIZ)
    return L;
  L.StreamBytes = int64_t(Size - at);
  const size_t sizLen = Get16(Data + at + 4);
  const uint8_t* f = Data + at + 8;
  const uint32_t comps = Get16(f + 32);
  if (sizLen < 38 || sizLen > Size - at - 4 || comps == 0) return L;
  L.X1 = Get32(f), L.Y1 = Get32(f + 4), L.X0 = Get32(f + 8), L.Y0 = Get32(f + 12);
  L.TileW = Get32(f + 16), L.TileH = Get32(f + 20), L.TileX0 = Get32(f + 24), L.TileY0 = Get32(f + 28);
  if (L.X0 >= L.X1 || L.Y0 >= L.Y1 || L.TileW == 0 || L.TileH == 0 || L.TileX0 > L.X0 || L.TileY0 > L.Y0 ||
      uint64_t(L.TileX0) + L.TileW <= L.X0 || uint64_t(L.TileY0) + L.TileH <= L.Y0)
    return L;
  L.Components = comps;
  if (sizLen >= 38 + 3 * size_t(comps)) {
    L.SubX.resize(comps);
    L.SubY.resize(comps);
  }
  for (uint32_t c = 0; c < L.SubX.size(); ++c) {
    const uint8_t* k = f + 34 + 3 * c;
    L.Precision = std::max<uint32_t>(L.Precision, (k[0] & 0x7F) + 1u);
    L.SubX[c] = std::max<uint8_t>(k[1], 1);
    L.SubY[c] = std::max<uint8_t>(k[2], 1);
  }
  L.TilesAcross = uint64_t(CeilDiv(int64_t(L.X1) - L.TileX0, L.TileW));
  L.TilesDown = uint64_t(CeilDiv(int64_t(L.Y1) - L.TileY0, L.TileH));
  L.Tiles = L.TilesAcross * L.TilesDown;
  L.Found = true;

  // The main header, then each tile-part's header: a tile-part starts with SOT (its tile and its
  // length from SOT on, 0 for one that runs to the end), its header ends at SOD.
  size_t pos = ReadHeader(Data, at + 4 + sizLen, Size, kSOT, kVXJ2KMainHeader, L);
  while (pos < Size && Size - pos >= 12 && Get16(Data + pos) == kSOT) {
    const uint32_t tile = Get16(Data + pos + 4), length = Get32(Data + pos + 6);
    if (tile < L.Tiles) ReadHeader(Data, pos + 12, length >= 14 && length <= Size - pos ? pos + length : Size, kSOD, tile, L);
    if (length < 14 || length > Size - pos) break;
    pos += length;
  }
  return L;
}

bool VXFindJP2Exif(const uint8_t* Data, size_t Size, size_t& Body, size_t& Bytes) {
  if (!VXIsJP2File(Data, Size)) return false;
  TBox box;
  for (size_t pos = 0; ReadBox(Data, pos, Size, box); pos = box.End)
    if (std::memcmp(box.Type, "uuid", 4) == 0 && box.End - box.Body >= sizeof kExifUUID &&
        std::memcmp(Data + box.Body, kExifUUID, sizeof kExifUUID) == 0) {
      Body = box.Body + sizeof kExifUUID;
      Bytes = box.End - Body;
      return true;
    }
  return false;
}

namespace {
// A resolution box's fraction (numerator, denominator, then 10's exponent) in points per metre,
// as dots per inch; 0 when malformed.
int ResolutionDpi(const uint8_t* p) {
  const uint32_t num = Get16(p), den = Get16(p + 2);
  const int exp = int8_t(p[4]);
  if (den == 0 || exp < -10 || exp > 10) return 0;
  const double dpi = double(num) / den * std::pow(10.0, exp) * 0.0254;
  return dpi >= 0.5 && dpi <= 1e6 ? int(std::lround(dpi)) : 0;
}
}  // namespace

bool VXFindJP2Resolution(const uint8_t* Data, size_t Size, int& DpiX, int& DpiY) {
  if (!VXIsJP2File(Data, Size)) return false;
  TBox box, res, child;
  for (size_t pos = 0; ReadBox(Data, pos, Size, box); pos = box.End) {
    if (std::memcmp(box.Type, "jp2c", 4) == 0) break;
    if (std::memcmp(box.Type, "jp2h", 4) != 0) continue;
    for (size_t at = box.Body; ReadBox(Data, at, box.End, res); at = res.End) {
      if (std::memcmp(res.Type, "res ", 4) != 0) continue;
      // The capture resolution first, the display resolution when there is none.
      for (const char* kind : {"resc", "resd"})
        for (size_t in = res.Body; ReadBox(Data, in, res.End, child); in = child.End) {
          if (std::memcmp(child.Type, kind, 4) != 0 || child.End - child.Body < 10) continue;
          // Vertical first: VRcN, VRcD, HRcN, HRcD, VRcE, HRcE.
          const uint8_t* p = Data + child.Body;
          const uint8_t v[5] = {p[0], p[1], p[2], p[3], p[8]}, h[5] = {p[4], p[5], p[6], p[7], p[9]};
          const int dy = ResolutionDpi(v), dx = ResolutionDpi(h);
          if (dx > 0 && dy > 0) {
            DpiX = dx;
            DpiY = dy;
            return true;
          }
        }
    }
  }
  return false;
}

TVXJ2KCounts VXCountJ2KWork(const TVXJ2KLayout& L) {
  TVXJ2KCounts counts;
  if (!L.Found || L.SubX.size() != L.Components) return counts;
  const uint32_t comps = L.Components;
  // The main header's styles per component, and each tile's entries.
  std::vector<const TVXJ2KStyle*> mainStyle(comps, &L.MainStyle);
  std::vector<std::vector<const TVXJ2KStyleEntry*>> tileEntries;
  for (const TVXJ2KStyleEntry& e : L.Styles) {
    if (e.Tile == kVXJ2KMainHeader) {
      mainStyle[size_t(e.Component)] = &e.Style;
    } else {
      if (tileEntries.empty()) tileEntries.resize(size_t(L.Tiles));
      tileEntries[e.Tile].push_back(&e);
    }
  }
  std::vector<const TVXJ2KStyle*> style(comps);
  for (uint64_t t = 0; t < L.Tiles; ++t) {
    // The styles of this tile's components: its COC, else its COD, else the main header's.
    uint32_t layers = L.Layers;
    style = mainStyle;
    if (!tileEntries.empty()) {
      for (const TVXJ2KStyleEntry* e : tileEntries[t])
        if (e->Component < 0) {
          layers = e->Layers;
          for (uint32_t c = 0; c < comps; ++c) style[c] = &e->Style;
        }
      for (const TVXJ2KStyleEntry* e : tileEntries[t])
        if (e->Component >= 0) style[size_t(e->Component)] = &e->Style;
    }
    const int64_t p = int64_t(t % L.TilesAcross), q = int64_t(t / L.TilesAcross);
    const int64_t tx0 = std::max<int64_t>(L.TileX0 + p * L.TileW, L.X0), tx1 = std::min<int64_t>(L.TileX0 + (p + 1) * L.TileW, L.X1);
    const int64_t ty0 = std::max<int64_t>(L.TileY0 + q * L.TileH, L.Y0), ty1 = std::min<int64_t>(L.TileY0 + (q + 1) * L.TileH, L.Y1);
    uint64_t precincts = 0, precinctBands = 0, blocks = 0, samples = 0;
    for (uint32_t c = 0; c < comps; ++c) {
      const TVXJ2KStyle& s = *style[c];
      const int64_t cx0 = CeilDiv(tx0, L.SubX[c]), cx1 = CeilDiv(tx1, L.SubX[c]);
      const int64_t cy0 = CeilDiv(ty0, L.SubY[c]), cy1 = CeilDiv(ty1, L.SubY[c]);
      samples += uint64_t(std::max<int64_t>(cx1 - cx0, 0)) * uint64_t(std::max<int64_t>(cy1 - cy0, 0));
      for (uint32_t r = 0; r <= s.Levels; ++r) {
        const uint32_t scale = s.Levels - r;
        const int64_t rx0 = CeilShift(cx0, scale), rx1 = CeilShift(cx1, scale);
        const int64_t ry0 = CeilShift(cy0, scale), ry1 = CeilShift(cy1, scale);
        const uint64_t n = Cells(rx0, rx1, ry0, ry1, s.PrecinctW[r], s.PrecinctH[r]);
        precincts = AddSat(precincts, n);
        if (r == 0) {
          precinctBands = AddSat(precinctBands, n);
          blocks = AddSat(blocks, Cells(rx0, rx1, ry0, ry1, std::min<uint32_t>(s.CodeBlockW, s.PrecinctW[0]),
                          std::min<uint32_t>(s.CodeBlockH, s.PrecinctH[0])));
          continue;
        }
        // The three bands of the level, each half the level's size, their code-blocks no larger
        // than half a precinct.
        precinctBands = AddSat(precinctBands, MulSat(n, 3));
        const uint32_t ew = std::min<uint32_t>(s.CodeBlockW, std::max<uint32_t>(s.PrecinctW[r], 1) - 1);
        const uint32_t eh = std::min<uint32_t>(s.CodeBlockH, std::max<uint32_t>(s.PrecinctH[r], 1) - 1);
        const uint32_t nb = scale + 1;
        for (int band = 1; band <= 3; ++band) {
          const int64_t ox = (band & 1) ? int64_t(1) << (nb - 1) : 0, oy = (band & 2) ? int64_t(1) << (nb - 1) : 0;
          blocks = AddSat(blocks, Cells(CeilShift(cx0 - ox, nb), CeilShift(cx1 - ox, nb), CeilShift(cy0 - oy, nb),
                                        CeilShift(cy1 - oy, nb), ew, eh));
        }
      }
    }
    counts.Packets = AddSat(counts.Packets, MulSat(precincts, layers));
    counts.TileCodeBlocks = std::max(counts.TileCodeBlocks, blocks);
    counts.TilePrecincts = std::max(counts.TilePrecincts, precinctBands);
    counts.TileSamples = std::max(counts.TileSamples, samples);
  }
  return counts;
}

}  // namespace vx
