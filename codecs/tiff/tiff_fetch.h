#pragma once
// The row fetch: how the strip and tile loops get one row of samples out of the bytes of a strip
// or tile, and the seam the decompressors plug into. Each compression has one entry in the table
// of tiff_fetch.cpp: a fetch function that produces the next row from the strip state (advancing
// its cursor), and a release function that frees what the decompressor kept for the strip. A
// compression without an entry is refused before anything is decoded.
//
// After the fetch every row is brought into one form the conversion reads (VXTIFFNormaliseRow):
// samples of 2 to 7 bits become one byte each (grey scaled to 8 bits), and the horizontal
// predictor is undone.
#include <cstdint>
#include <memory>
#include <vector>

#include "codecs/tiff/tiff_context.h"

namespace vx {

// The decoder state of one strip, tile or plane strip; fresh at the start of each.
struct TTIFFStripState {
  const uint8_t* Data = nullptr;  // the strip's bytes as read
  int64_t Size = 0;               // how many were read
  int64_t Consumed = 0;           // the cursor: bytes used by the rows fetched so far
  int64_t BitPos = 0;             // CCITT: the bit position of the next row
  std::shared_ptr<void> Decoder;  // what a decompressor keeps for the strip (Deflate, CCITT)
  void* LZWState = nullptr;       // the LZW row decoder's state
};

// Fetches row Row (0-based inside the strip) of RowLength bytes. Row either points into the strip
// data (used in place) or at Buffer, which holds RowLength bytes. False when the row cannot be
// decoded: the conversion then fails the read.
using TTIFFRowFetch = bool (*)(const TTIFFReaderContext& Ctx, TTIFFStripState& Strip, int64_t Row,
                               int64_t RowLength, int64_t Width, uint8_t* Buffer, const uint8_t*& RowOut);
// Frees what the decompressor holds for a strip (called once after its last row).
using TTIFFStripRelease = void (*)(const TTIFFReaderContext& Ctx, TTIFFStripState& Strip);

struct TTIFFDecompressor {
  int Compression;
  TTIFFRowFetch Fetch;
  TTIFFStripRelease Release;  // may be null
};

// The entry of a compression, or null when none is built in.
const TTIFFDecompressor* VXTIFFDecompressor(int Compression);

// Releases the strip state through the decompressor when it goes away.
class TTIFFStripRun {
public:
  TTIFFStripRun(const TTIFFReaderContext& Ctx, const TTIFFDecompressor& D, const uint8_t* Data, int64_t Size)
      : fCtx(Ctx), fD(D) {
    State.Data = Data;
    State.Size = Size;
  }
  ~TTIFFStripRun() {
    if (fD.Release) fD.Release(fCtx, State);
  }
  TTIFFStripRun(const TTIFFStripRun&) = delete;
  TTIFFStripRun& operator=(const TTIFFStripRun&) = delete;
  bool Fetch(int64_t Row, int64_t RowLength, int64_t Width, uint8_t* Buffer, const uint8_t*& RowOut) {
    return fD.Fetch(fCtx, State, Row, RowLength, Width, Buffer, RowOut);
  }
  TTIFFStripState State;

private:
  const TTIFFReaderContext& fCtx;
  const TTIFFDecompressor& fD;
};

// Bytes of one stored row of Width pixels of Samples samples: ceil(bits x samples x width / 8).
int64_t VXTIFFRowBytes(int BitsPerSample, int Samples, int64_t Width);

// Brings a fetched row of Width pixels of Samples samples into the conversion's form, in Out
// (which holds Width x Samples x max(1, bits / 8) bytes; may be In's buffer only when In points at
// it): samples of 2 to 7 bits unpacked to one byte each, grey (photometric 0 or 1) scaled to 8
// bits; 1-bit and 8-bit or wider samples copied as they are; then the horizontal predictor undone
// (Predictor 2 with LZW or Deflate) on 8-, 16- and 32-bit samples, 16 and 32 bits in the file's
// byte order. Returns the row to convert (In itself when nothing changed it).
// Whether rows of this layout take VXTIFFUndoPredictorToBGR instead of the normalisation and
// the row converter: 8-bit RGB with the horizontal predictor after LZW or Deflate (the converter
// must convert such rows in place, ConvertsInPlace, which also rules out colour management).
bool VXTIFFPredictsIntoBGR(const TTIFFReaderContext& Ctx);
// Undoes the horizontal predictor of Count 8-bit RGB pixels of In and writes them as blue, green,
// red to Out, in one pass (In and Out must not overlap).
void VXTIFFUndoPredictorToBGR(const uint8_t* In, uint8_t* Out, int64_t Count);

const uint8_t* VXTIFFNormaliseRow(const TTIFFReaderContext& Ctx, const uint8_t* In, int64_t Width, int Samples,
                                  uint8_t* Out);

}  // namespace vx
