#pragma once
// The scan lines of a PCX image: the run-length decoder whose pending run crosses line and plane
// boundaries, and the conversions of one row of plane lines into 24-bit pixels.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "bitmap/pixel_formats.h"
#include "codecs/common/input_window.h"

namespace vx::pcxdetail {

// Decodes plane lines one after the other. Run-length coded: a byte below 192 is a literal,
// otherwise its low six bits count the repeats of the next byte; a run longer than the line
// keeps its remainder for the next line. Plain: the lines are copied.
// A 256-colour palette in the two forms the index expansion reads: one pixel as 4 bytes (the
// fourth overwritten by the next pixel) for the scalar loop, and one 256-byte table per channel
// (blue, green, red) for the byte-permute lookups of the vector path.
struct TPcxColors {
  uint32_t One[256];
  alignas(64) uint8_t Channel[3][256];
  explicit TPcxColors(const TRGB* Palette256);
};

// Rows of this many pixels or more are expanded with stores around the caches: the image they
// belong to is far larger than the caches, and such stores need not read the lines they fill.
constexpr size_t kPcxStreamWidth = 2048;

// Width pixels of Out from the 8-bit indexes of Indexes: the vector path where the processor has
// one, else the scalar loop. Writes nothing past the width.
void PcxIndexesToRGB(const TPcxColors& Colors, const uint8_t* Indexes, size_t Width, TRGB* Out);
// The scalar loop alone (the reference the vector path must equal byte for byte).
void PcxIndexesToRGBScalar(const TPcxColors& Colors, const uint8_t* Indexes, size_t Width, TRGB* Out);
// Whether PcxIndexesToRGB takes a vector path on this processor.
bool PcxHasVectorIndexes();

class TPcxLineDecoder {
public:
  TPcxLineDecoder(TVXInputWindow& In, bool Rle) : fIn(In), fRle(Rle) {}
  // Fills Count bytes of Out; false when the data ends first.
  bool Line(uint8_t* Out, size_t Count);
  // Decodes one line of LineBytes 8-bit indexes into a scratch line, then expands its first Width
  // (LineBytes at least Width) into pixels of Out; false when the data ends first (the pixels of
  // the row are then left as they were).
  bool IndexRow(const TPcxColors& Colors, size_t Width, size_t LineBytes, TRGB* Out);

private:
  // Writes the run carried over from the previous line (cut at Count bytes) through
  // Fill(x, n, value); returns the bytes written.
  template <class TFill>
  size_t Carried(size_t Count, TFill Fill);
  // Decodes the codes from byte X of the line up to Count, one at a time: Put(x, byte) for a
  // literal, Fill(x, n, value) for a run cut at the line's end (its rest carried over). False
  // when the data ends first.
  template <class TPut, class TFill>
  bool Codes(size_t X, size_t Count, TPut Put, TFill Fill);

  TVXInputWindow& fIn;
  bool fRle;
  std::vector<uint8_t> fIndexes;  // the scratch line of IndexRow
  size_t fRunCount = 0;  // repeats of fRunValue still owed to the next line
  uint8_t fRunValue = 0;
};

// Three 8-bit plane lines of BytesPerLine bytes each: red, green, blue.
void PcxPlanesToRGB(const uint8_t* Lines, size_t BytesPerLine, int Width, TRGB* Out);
// Planes of Bits (1, 2 or 4) bits per pixel, most significant first within a byte, together an
// index of at most 4 bits (plane k gives the bits from k x Bits up) into a 16-entry palette.
void PcxPlanarToRGB(const uint8_t* Lines, size_t BytesPerLine, int Bits, int Planes, const TRGB* Palette16,
                    int Width, TRGB* Out);

}  // namespace vx::pcxdetail
