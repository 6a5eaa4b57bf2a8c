#pragma once
// What a JPEG 2000 code stream declares, read from its markers before libopenjp2 reads them: the
// image and tile grid of its SIZ segment, the coding styles of the main header and of the tiles'
// headers (COD, COC), and, in a JP2 file, the channels its palette makes of the decoded
// component. From these follow the counts that the library's work and memory grow with: tiles
// (a record each, made while the header is read), packets (each one visited while a tile is
// decoded, present in the data or not), code-blocks and precincts (a record each, made for the
// tile being decoded). The JPEG 2000 adapter compares them with the data and the memory budget.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vx {

// A component's coding style: decomposition levels, code-block size exponents (of the width and
// height in samples) and precinct size exponents per resolution level (15 when none are given).
struct TVXJ2KStyle {
  uint32_t Levels = 5;
  uint32_t CodeBlockW = 6, CodeBlockH = 6;
  uint8_t PrecinctW[33], PrecinctH[33];
  TVXJ2KStyle();
};

// A coding style given beside the main header's: in the main header for one component (COC), or
// in a tile's header for all its components (COD, Component < 0) or one (COC).
constexpr uint32_t kVXJ2KMainHeader = UINT32_MAX;
struct TVXJ2KStyleEntry {
  uint32_t Tile;  // kVXJ2KMainHeader or the tile's index
  int32_t Component;
  TVXJ2KStyle Style;
  uint32_t Layers;  // a tile's COD: its quality layers; else 0
};

struct TVXJ2KLayout {
  bool Found = false;       // a code stream with a readable SIZ segment
  int64_t StreamBytes = 0;  // from the code stream's start to the end of the data
  // SIZ: the reference grid's image area and tiles, the components' subsampling and precision.
  uint32_t X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
  uint32_t TileW = 0, TileH = 0, TileX0 = 0, TileY0 = 0;
  uint32_t Components = 0;
  std::vector<uint8_t> SubX, SubY;  // empty when the segment is too short to hold them
  uint32_t Precision = 0;           // of the deepest component
  uint64_t TilesAcross = 0, TilesDown = 0, Tiles = 0;
  // The main header's style (COD) and quality layers, and the other styles in file order.
  TVXJ2KStyle MainStyle;
  uint32_t Layers = 1;
  std::vector<TVXJ2KStyleEntry> Styles;
  // JP2: the channels of a palette the library applies (a palette with a component mapping), or 0.
  uint32_t PaletteChannels = 0;
};

// True when Data starts with the JP2 file signature (a JP2 or JPX file, not a bare code stream).
bool VXIsJP2File(const uint8_t* Data, size_t Size);

// The place of the Exif block of a JP2 file: the contents of its first top-level "uuid" box with
// the identifier "JpgTiffExif->JP2", after the identifier (Body, Bytes). False when there is none.
bool VXFindJP2Exif(const uint8_t* Data, size_t Size, size_t& Body, size_t& Bytes);

// The resolution of a JP2 file's header ("res " in "jp2h"): its capture resolution box, else its
// display resolution box, in dots per inch (rounded). False when there is none or it is malformed
// (a zero denominator, a value of no whole dot per inch or beyond 1,000,000).
bool VXFindJP2Resolution(const uint8_t* Data, size_t Size, int& DpiX, int& DpiY);

// Reads the layout of the code stream of a JP2/JPX file or bare code stream. Layout.Found is false
// when there is no code stream or its SIZ segment's image and tile fields are cut short or
// malformed (the library then gives its own reason); a header cut short elsewhere gives the
// layout read up to that point.
TVXJ2KLayout VXReadJ2KLayout(const uint8_t* Data, size_t Size);

// The work and memory of the tiles, from the layout's coding styles.
struct TVXJ2KCounts {
  uint64_t Packets = 0;          // of all tiles
  uint64_t TileCodeBlocks = 0;   // of the tile with the most
  uint64_t TilePrecincts = 0;    // precinct-bands (a precinct of one band) of the tile with the most
  uint64_t TileSamples = 0;      // samples of the largest tile, all components
};
// Counts them (all 0 when the SIZ segment does not hold its components); reads every tile and
// component, so the caller bounds the number of tiles and components first.
TVXJ2KCounts VXCountJ2KWork(const TVXJ2KLayout& Layout);

}  // namespace vx
