#pragma once
// How a bitmap's pixels are stored in a TIFF file: the photometric interpretation, samples and
// bits chosen for its pixel format, and the packing of one row into those samples.
//
//   vx1g       1 bit, BlackIsZero (WhiteIsZero for the fax compressions, whose coders take 1 for
//              white, the bitmap's own sense); with transparency (and no fax compression) 8-bit
//              grey with an alpha sample
//   vx8p       a palette of 2, 4 or 8 bits (as few as hold the indexes used); with transparency
//              8-bit RGB with alpha (a TIFF palette has no alpha)
//   vx8g       8-bit grey            vx16g   16-bit grey         (+ alpha: 8 or 16-bit sample)
//   vx24RGB    8-bit RGB             vx48RGB 16-bit RGB          (+ alpha)
//   vx32RGB    8-bit RGB (the fourth byte is not alpha; the alpha channel is)
//   vxCMYK     8-bit CMYK (inks as amounts: 0 no ink)            (+ alpha)
//   vxCIELab   8-bit CIE L*a*b* (the alpha channel is left out, with a warning)
//   vx32f      32-bit IEEE float grey (the alpha channel is left out, with a warning)
// Alpha is an unassociated extra sample (the bitmap's colours are not premultiplied), written
// only when the channel holds something other than full opacity. 16-bit samples get an alpha of
// the same depth (a x 257).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bitmap/bitmap.h"

namespace vx {

class TIOParams;

struct TVXTIFFLayout {
  TVXBitmap* Source = nullptr;  // rows are packed from this: the bitmap or a converted copy
  TVXBitmap* Alpha = nullptr;   // the alpha written as an extra sample, or none
  int Photometric = 1;
  int Samples = 1;
  int Bits = 8;
  int SampleFormat = 1;        // 1 unsigned integers, 3 IEEE float
  std::vector<TRGB> Palette;   // 2^Bits entries for a palette image
  int64_t Width = 0, Height = 0;
  int64_t RowBytes = 0;        // of one packed row

  // Horizontal differencing (predictor 2) suits the samples: 8 or 16-bit integers, no palette.
  bool Predictable() const { return (Bits == 8 || Bits == 16) && Photometric != 3 && SampleFormat == 1; }
  // Packs row Y into Out (RowBytes bytes): samples interleaved, wider samples in host order.
  void PackRow(int Y, uint8_t* Out) const;
};

// Chooses the layout of Bitmap (Holder keeps a converted copy) for a file whose data is coded
// with a fax compression (Fax), with JPEG (Jpeg: a palette becomes 8-bit RGB, the alpha channel is
// left out with a warning) or otherwise; warnings about what is left out go to P. False, with
// Why, when no copy can be made.
bool VXTIFFChooseLayout(TVXBitmap& Bitmap, TIOParams& P, bool Fax, bool Jpeg, std::unique_ptr<TVXBitmap>& Holder,
                        TVXTIFFLayout& L, std::string& Why);

}  // namespace vx
