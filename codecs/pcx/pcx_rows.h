#pragma once
// The scan lines of a PCX image: the run-length decoder whose pending run crosses line and plane
// boundaries, and the conversions of one row of plane lines into 24-bit pixels.
#include <cstddef>
#include <cstdint>

#include "bitmap/pixel_formats.h"
#include "codecs/common/input_window.h"

namespace vx::pcxdetail {

// Decodes plane lines one after the other. Run-length coded: a byte below 192 is a literal,
// otherwise its low six bits count the repeats of the next byte; a run longer than the line
// keeps its remainder for the next line. Plain: the lines are copied.
class TPcxLineDecoder {
public:
  TPcxLineDecoder(TVXInputWindow& In, bool Rle) : fIn(In), fRle(Rle) {}
  // Fills Count bytes of Out; false when the data ends first.
  bool Line(uint8_t* Out, size_t Count);

private:
  TVXInputWindow& fIn;
  bool fRle;
  size_t fRunCount = 0;  // repeats of fRunValue still owed to the next line
  uint8_t fRunValue = 0;
};

// One 8-bit index per pixel through a palette of packed B, G, R values (Lut[i] = b | g << 8 | r << 16).
void PcxIndexesToRGB(const uint8_t* Index, const uint32_t* Lut, int Width, TRGB* Out);
// Three 8-bit plane lines of BytesPerLine bytes each: red, green, blue.
void PcxPlanesToRGB(const uint8_t* Lines, size_t BytesPerLine, int Width, TRGB* Out);
// Planes of Bits (1, 2 or 4) bits per pixel, most significant first within a byte, together an
// index of at most 4 bits (plane k gives the bits from k x Bits up) into a 16-entry palette.
void PcxPlanarToRGB(const uint8_t* Lines, size_t BytesPerLine, int Bits, int Planes, const TRGB* Palette16,
                    int Width, TRGB* Out);

}  // namespace vx::pcxdetail
