#pragma once
// Hand-made JPEG 2000 code streams and JP2 files for the adapter's tests: the marker segments
// that declare the image, its tiles and their coding (SIZ, COD, COC, QCD), tile-parts (SOT, SOD)
// with the packet bytes given, and the JP2 boxes around a code stream (with a palette and its
// component mapping when asked). A code stream whose tiles hold only empty packets is a valid
// picture of one grey, whatever its size.
#include <cstdint>
#include <string>
#include <vector>

namespace vx::test {

using TJ2KBytes = std::vector<uint8_t>;

inline void J2KPut(TJ2KBytes& b, uint64_t v, int Bytes) {
  for (int i = Bytes - 1; i >= 0; --i) b.push_back(uint8_t(v >> (8 * i)));
}

// A marker segment: the marker, its length (Declared, else the body's plus 2), the body.
inline TJ2KBytes J2KSegment(uint16_t Marker, const TJ2KBytes& Body, int64_t Declared = -1) {
  TJ2KBytes b;
  J2KPut(b, Marker, 2);
  J2KPut(b, uint64_t(Declared >= 0 ? Declared : int64_t(Body.size()) + 2), 2);
  b.insert(b.end(), Body.begin(), Body.end());
  return b;
}

// The coding style fields from the decomposition levels on (SPcod, SPcoc): code-block size
// exponents (of the width in samples, 2 to 10), reversible 5/3 filter, precinct size exponents
// per level when given.
struct TJ2KStyle {
  int Levels = 5;
  int CodeBlockW = 6, CodeBlockH = 6;
  std::vector<uint8_t> Precincts;  // PPy << 4 | PPx per level, 0 to Levels; empty: none given
};

inline TJ2KBytes J2KStyleFields(const TJ2KStyle& s) {
  TJ2KBytes b = {uint8_t(s.Levels), uint8_t(s.CodeBlockW - 2), uint8_t(s.CodeBlockH - 2), 0, 1};
  b.insert(b.end(), s.Precincts.begin(), s.Precincts.end());
  return b;
}

// COD: layer-resolution-component-position order, Layers quality layers, no colour transform.
inline TJ2KBytes J2KCOD(const TJ2KStyle& s, int Layers = 1) {
  TJ2KBytes b = {uint8_t(s.Precincts.empty() ? 0 : 1), 0};
  J2KPut(b, uint64_t(Layers), 2);
  b.push_back(0);
  const TJ2KBytes f = J2KStyleFields(s);
  b.insert(b.end(), f.begin(), f.end());
  return J2KSegment(0xFF52, b);
}

// COC of one component (of a code stream of fewer than 257 components).
inline TJ2KBytes J2KCOC(int Component, const TJ2KStyle& s) {
  TJ2KBytes b = {uint8_t(Component), uint8_t(s.Precincts.empty() ? 0 : 1)};
  const TJ2KBytes f = J2KStyleFields(s);
  b.insert(b.end(), f.begin(), f.end());
  return J2KSegment(0xFF53, b);
}

// QCD: no quantisation, two guard bits, one exponent per band.
inline TJ2KBytes J2KQCD(int Levels) {
  TJ2KBytes b = {0x40};
  b.insert(b.end(), size_t(3 * Levels + 1), uint8_t(9 << 3));
  return J2KSegment(0xFF5C, b);
}

// What a code stream declares: the image, its tile grid (0: one tile), its unsigned components
// of Bits bits, and the coding of the main header.
struct TJ2KImage {
  uint32_t W = 64, H = 64;
  uint32_t TileW = 0, TileH = 0;
  int Components = 1, Bits = 8;
  TJ2KStyle Style;
  int Layers = 1;
  std::vector<TJ2KBytes> MainExtra;  // further main header segments (COC)
};

inline TJ2KBytes J2KSIZ(const TJ2KImage& im) {
  TJ2KBytes b;
  J2KPut(b, 0, 2);
  for (uint32_t v : {im.W, im.H, 0u, 0u, im.TileW ? im.TileW : im.W, im.TileH ? im.TileH : im.H, 0u, 0u}) J2KPut(b, v, 4);
  J2KPut(b, uint64_t(im.Components), 2);
  for (int c = 0; c < im.Components; ++c) b.insert(b.end(), {uint8_t(im.Bits - 1), 1, 1});
  return J2KSegment(0xFF51, b);
}

// A tile-part of tile Tile: SOT, its header segments, SOD, its packet bytes.
inline TJ2KBytes J2KTilePart(int Tile, const TJ2KBytes& Packets = {0}, const std::vector<TJ2KBytes>& Header = {}) {
  TJ2KBytes body;
  for (const TJ2KBytes& h : Header) body.insert(body.end(), h.begin(), h.end());
  body.insert(body.end(), {0xFF, 0x93});
  body.insert(body.end(), Packets.begin(), Packets.end());
  TJ2KBytes b = {0xFF, 0x90, 0, 10};
  J2KPut(b, uint64_t(Tile), 2);
  J2KPut(b, 12 + body.size(), 4);
  b.insert(b.end(), {0, 1});
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

// SOC, the main header, the tile-parts given (default: one of tile 0 with one empty packet), EOC.
inline TJ2KBytes J2KCodeStream(const TJ2KImage& im, const std::vector<TJ2KBytes>& TileParts = {J2KTilePart(0)}) {
  TJ2KBytes b = {0xFF, 0x4F};
  for (const TJ2KBytes& s : {J2KSIZ(im), J2KCOD(im.Style, im.Layers), J2KQCD(im.Style.Levels)}) b.insert(b.end(), s.begin(), s.end());
  for (const TJ2KBytes& s : im.MainExtra) b.insert(b.end(), s.begin(), s.end());
  for (const TJ2KBytes& t : TileParts) b.insert(b.end(), t.begin(), t.end());
  b.insert(b.end(), {0xFF, 0xD9});
  return b;
}

// A JP2 box: its length (Declared, else the contents' plus 8), its type, its contents.
inline TJ2KBytes JP2Box(const char* Type, const TJ2KBytes& Body, int64_t Declared = -1) {
  TJ2KBytes b;
  J2KPut(b, uint64_t(Declared >= 0 ? Declared : int64_t(Body.size()) + 8), 4);
  b.insert(b.end(), Type, Type + 4);
  b.insert(b.end(), Body.begin(), Body.end());
  return b;
}

// A JP2 file around a code stream of a W x H image of Components components: signature, file
// type, header (image header, colour, and when PaletteChannels > 0 a palette of two entries of
// that many channels with a component mapping of as many), and Extra boxes before the code stream.
inline TJ2KBytes JP2File(const TJ2KBytes& CodeStream, uint32_t W, uint32_t H, int Components, int PaletteChannels = 0,
                         const std::vector<TJ2KBytes>& Extra = {}) {
  TJ2KBytes b = JP2Box("jP  ", {0x0D, 0x0A, 0x87, 0x0A});
  const TJ2KBytes ftyp = JP2Box("ftyp", {'j', 'p', '2', ' ', 0, 0, 0, 0, 'j', 'p', '2', ' '});
  b.insert(b.end(), ftyp.begin(), ftyp.end());
  TJ2KBytes ihdr;
  J2KPut(ihdr, H, 4);
  J2KPut(ihdr, W, 4);
  J2KPut(ihdr, uint64_t(Components), 2);
  ihdr.insert(ihdr.end(), {7, 7, 0, 0});
  TJ2KBytes header = JP2Box("ihdr", ihdr);
  const TJ2KBytes colr = JP2Box("colr", {1, 0, 0, 0, 0, 0, uint8_t(Components >= 3 ? 16 : 17)});
  header.insert(header.end(), colr.begin(), colr.end());
  if (PaletteChannels > 0) {
    TJ2KBytes pclr;
    J2KPut(pclr, 2, 2);
    pclr.push_back(uint8_t(PaletteChannels));
    pclr.insert(pclr.end(), size_t(PaletteChannels), 7);
    pclr.insert(pclr.end(), size_t(2 * PaletteChannels), 0x80);
    TJ2KBytes cmap;
    for (int i = 0; i < PaletteChannels; ++i) cmap.insert(cmap.end(), {0, 0, 1, uint8_t(i)});
    for (const TJ2KBytes& box : {JP2Box("pclr", pclr), JP2Box("cmap", cmap)}) header.insert(header.end(), box.begin(), box.end());
  }
  const TJ2KBytes jp2h = JP2Box("jp2h", header);
  b.insert(b.end(), jp2h.begin(), jp2h.end());
  for (const TJ2KBytes& e : Extra) b.insert(b.end(), e.begin(), e.end());
  const TJ2KBytes jp2c = JP2Box("jp2c", CodeStream);
  b.insert(b.end(), jp2c.begin(), jp2c.end());
  return b;
}

}  // namespace vx::test
