#pragma once
// The conversion of TIFF rows into bitmap rows. Rows arrive normalised (tiff_fetch.h): chunky,
// samples of 2 to 7 bits one byte each, wider samples in the file's byte order. The layout (the
// photometric interpretation, samples and bits) is matched once, before the bitmap is allocated,
// so that a layout no case converts fails the read with a reason instead of giving a blank image.
// Colour rows (RGB, 48-bit RGB, grey with alpha, CMYK, CIE Lab, YCbCr) go through the global
// ConvertColorFunction into blue, green, red, once per row; extra samples that are alpha go to the
// mask (associated alpha is divided out: c x 255 / a in integers, rounded, clamped to 255).
#include <cstdint>
#include <string>
#include <vector>

#include "bitmap/bitmap.h"
#include "codecs/tiff/tiff_context.h"

namespace vx {

// The pixel format a directory's rows are converted into (NativePixelFormat as given).
TVXPixelFormat VXTIFFTargetFormat(const TTIFFReaderContext& Ctx, bool Native);

class TTIFFRowConverter {
public:
  // Matches the context's layout against the cases for Ctx.TargetFormat. False, with Why telling
  // what is not supported, when no case converts it.
  bool Choose(const TTIFFReaderContext& Ctx, std::string& Why);
  // Samples per stored pixel group and rows per fetched row: 1 except for subsampled YCbCr, whose
  // fetched rows hold VRows() image rows of blocks.
  int VRows() const { return fVRows; }
  // Bytes of one stored row of Width pixels (a row of blocks for subsampled YCbCr).
  int64_t StoredRowBytes(int64_t Width) const;
  // Bytes the normalised form of a stored row of Width pixels needs.
  int64_t NormalisedRowBytes(int64_t Width) const;
  // Converts the normalised Row (Width pixels wide as stored; Count of them written, Count <=
  // Width) into bitmap row Y from column X, extra samples into the mask when there is one. For
  // subsampled YCbCr, Row is one row of blocks and rows Y .. Y + Lines - 1 are written.
  void Convert(const uint8_t* Row, int64_t Width, int64_t Count, TVXBitmap& Bitmap, int64_t Y, int64_t X,
               int64_t Lines = 1);
  // True when Convert may be given the bitmap's own row Y as Row, holding the stored row as read:
  // 8-bit RGB into vx24RGB through the built-in row conversion without colour management, which
  // exchanges red and blue in place.
  bool ConvertsInPlace() const;
  // True when the packed rows of the fax codings (1 for white) are the bitmap's bits as they are:
  // bilevel WhiteIsZero images, so that such a row may be decoded straight into its bitmap row.
  bool FaxRowsAreBitmapRows() const;

private:
  enum TCase : uint8_t {
    cNone, cRGB8, cRGB16, cRGB555, cPalette1, cPalette, cGrey8, cGrey16, cGrey12, cGrey32f, cGrey32,
    cBilevel, cCMYK8, cCMYK16, cLab8, cYCbCr
  };
  void ToBGR(const void* In, int Space, uint8_t* Out, int64_t Count);
  uint8_t* MaskRow(int64_t Y, int64_t X);
  void ConvertYCbCr(const uint8_t* Row, int64_t Width, int64_t Count, TVXBitmap& Bitmap, int64_t Y, int64_t X,
                    int64_t Lines);

  const TTIFFReaderContext* fCtx = nullptr;
  TCase fCase = cNone;
  TVXPixelFormat fFormat = vx24RGB;
  int fSpp = 1;
  int fAlpha = -1;             // sample index of the alpha, -1: none written
  bool fAssociated = false;    // the alpha is premultiplied into the colours
  bool fWhiteIsZero = false;
  bool fBigEndian = false;
  int fShift16 = 8;            // 16-bit grey to 8 bits
  int fH = 1, fV = 1;          // YCbCr subsampling
  int fVRows = 1;
  std::vector<uint8_t> fScratch;  // gathered samples for the colour conversion
};

}  // namespace vx
