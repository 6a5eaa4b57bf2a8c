#pragma once
// The rows of a TGA image: the packet decoder whose packets cross row boundaries, the
// conversions of a row of stored values into 24-bit pixels and alpha, and the right-to-left
// mirror.
#include <cstddef>
#include <cstdint>

#include "bitmap/pixel_formats.h"
#include "codecs/common/input_window.h"

namespace vx::tgadetail {

// Decodes rows of values of BytesPerValue (1 to 4) bytes. Run-length coded: a packet header h
// counts (h & 127) + 1 values, one value repeated when bit 7 is set, else that many values
// stored; a packet longer than the row continues on the next row. Plain: the values are copied.
class TTgaRowDecoder {
public:
  TTgaRowDecoder(TVXInputWindow& In, bool Rle, size_t BytesPerValue) : fIn(In), fRle(Rle), fBytes(BytesPerValue) {}
  // Fills Values values into Out; false when the data ends first.
  bool Row(uint8_t* Out, size_t Values);

private:
  TVXInputWindow& fIn;
  bool fRle;
  size_t fBytes;
  size_t fLeft = 0;  // values of the current packet not yet given out
  bool fRepeat = false;
  uint8_t fValue[4] = {};
};

// 8-bit indexes through a 256-entry palette; with PaletteAlpha (not null) each entry's alpha
// goes to Alpha.
void TgaIndexRow(const uint8_t* Index, const TRGB* Palette, const uint8_t* PaletteAlpha, int Width, TRGB* Out,
                 uint8_t* Alpha);
// Little-endian 16-bit values, 5 bits each of red, green and blue from bit 10 down, widened by
// 8; bit 15 is not read.
void Tga555Row(const uint8_t* Values, int Width, TRGB* Out);
// Grey and alpha byte pairs.
void TgaGreyAlphaRow(const uint8_t* Values, int Width, TRGB* Out, uint8_t* Alpha);
// Blue, green, red, alpha; the alpha goes to Alpha when it is not null.
void TgaBGRARow(const uint8_t* Values, int Width, TRGB* Out, uint8_t* Alpha);

// Reverses the first Width pixels, bytes or bits (most significant first) of a row.
void TgaMirrorPixels(TRGB* Row, int Width);
void TgaMirrorBytes(uint8_t* Row, int Width);
void TgaMirrorBits(uint8_t* Row, int Width);

}  // namespace vx::tgadetail
