#pragma once
// The PNG writer's view of an image: the colour type and bit depth it is stored in, its palette
// and palette transparency, and its rows in PNG's byte layout (big-endian samples, red first,
// sub-byte pixels packed from the most significant bit), pass by pass when interlaced.
//
// Pixel formats stored as they are (the writer converts the others first):
//   vx1g      grey, 1 bit                  with transparency: grey and alpha, 8 bits (0 or 255)
//   vx8g      grey, 8 bits                 grey and alpha, 8 bits
//   vx16g     grey, 16 bits                grey and alpha, 16 bits (alpha x 257)
//   vx8p      palette, 1, 2, 4 or 8 bits by the largest index used; transparency in tRNS: by
//             index when each index has one alpha, else with one palette entry per colour and
//             alpha pair (RGBA, 8 bits, when there are more than 256 such pairs); at least 2
//             bits with transparency (the library's reader reads no tRNS on 1-bit images)
//   vx24RGB   RGB, 8 bits                  RGBA, 8 bits
//   vx32RGB   RGB, 8 bits (the fourth byte is not the alpha channel: the alpha channel is)
//   vx48RGB   RGB, 16 bits                 RGBA, 16 bits (alpha x 257)
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bitmap/bitmap.h"
#include "codecs/png/png_idat.h"

namespace vx {

enum TVXPngColorType : uint8_t {
  kVXPngGrey = 0, kVXPngRGB = 2, kVXPngPalette = 3, kVXPngGreyAlpha = 4, kVXPngRGBA = 6
};

struct TVXPngLayout {
  TVXPngColorType ColorType = kVXPngRGB;
  int Depth = 8;
  std::vector<TRGB> Palette;   // PLTE, for palette images
  std::vector<uint8_t> Trans;  // tRNS of a palette image: the alpha of the first entries (empty: none)

  int Channels() const;
  int BitsPerPixel() const { return Channels() * Depth; }
  // Bytes of a complete pixel, at least 1: the filters' distance to the left neighbour.
  int FilterBpp() const { return (BitsPerPixel() + 7) / 8; }
  size_t RowBytes(int64_t Width) const { return size_t((Width * BitsPerPixel() + 7) / 8); }
  bool Colour() const { return ColorType == kVXPngRGB || ColorType == kVXPngPalette || ColorType == kVXPngRGBA; }
};

class TVXPngImageRows : public IVXPngRows {
public:
  // Image: in one of the pixel formats above. Alpha: the alpha channel to store (an 8-bit
  // bitmap of the image's size), or null to store none. Both must outlive this object and are
  // only read.
  TVXPngImageRows(TVXBitmap& Image, TVXBitmap* Alpha, bool Interlaced);

  // Chooses the layout; a palette image is read once for the indexes (and alphas) it uses.
  // False, with Failure() set, when a row cannot be read.
  bool Prepare();
  const TVXPngLayout& Layout() const { return fLayout; }
  const std::string& Failure() const { return fFailure; }

  int64_t Count() const override { return int64_t(fRows.size()); }
  size_t RowBytes(int64_t Row) const override;
  bool StartsPass(int64_t Row) const override;
  bool Fill(int64_t Row, uint8_t* Dst) override;

private:
  enum TKind : uint8_t { kBits, kIndexes, kIndexPairs, kPaletteRGBA, kGrey8, kGreyAlpha8, kBitsAlpha8, kGrey16,
                         kGreyAlpha16, kBGR, kBGRA, kBGRX, kBGRXA, kRGB48, kRGBA48 };
  struct TPassRow {
    int32_t Y;
    uint8_t Pass;  // 0 when not interlaced, else 1 .. 7
  };

  bool ScanPalette();
  void KeepTransparencyReadable();
  // Image row y in the layout, the full width, into Dst.
  bool FillWhole(int y, uint8_t* Dst);

  TVXBitmap& fImage;
  TVXBitmap* fAlpha;
  bool fInterlaced;
  TKind fKind = kBGR;
  TVXPngLayout fLayout;
  std::vector<uint8_t> fIndexMap;   // kIndexes: 256 entries; kIndexPairs: index x 256 + alpha
  std::vector<TPassRow> fRows;
  std::vector<uint8_t> fWhole;      // a whole row, for the passes
  std::string fFailure;
};

}  // namespace vx
