#pragma once
// The pixel side of the PSD reader: which bitmap format a depth and colour mode decode into, where
// each channel's samples go in it, and the coded rows of one channel (raw, PackBits or inflated).
// Channels are stored one after the other; the reader decodes all channels of a row together, so
// the bitmap is written once, row by row.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/stream.h"
#include "bitmap/pixel_formats.h"

namespace vx::psddetail {

// Colour modes of the file header.
enum : int { kModeBitmap = 0, kModeGray = 1, kModeIndexed = 2, kModeRGB = 3, kModeCMYK = 4,
             kModeMultichannel = 7, kModeDuotone = 8, kModeLab = 9 };

// The bitmap format of a depth and mode; vxnull when the pair has no decoding.
TVXPixelFormat PsdPixelFormat(int Depth, int Mode);

// Where one channel goes: nowhere, a sample of each pixel (byte or 16-bit sample index), the
// packed 1-bit row, or the alpha channel.
struct TPsdPlace {
  enum TKind : uint8_t { None, Sample, Bits, Alpha } Kind = None;
  int Index = 0;          // the sample within the pixel (bytes for 8-bit formats, samples for 16-bit)
  bool Recentre = false;  // Lab a and b: stored around 128, kept around 0
};

// The place of channel Channel (merged: its index; layer: its id, -1 transparency) for a depth
// and mode.
TPsdPlace PsdPlaceOf(int Depth, int Mode, int Channel);

// Writes one decoded channel row (Width samples of Depth bits, big-endian for 16) to its place:
// Row is the bitmap row (Format) or, for Alpha, the alpha row.
void PsdPutRow(const TPsdPlace& Place, int Depth, TVXPixelFormat Format, const uint8_t* Src, uint8_t* Row, int Width);

// Channel compressions.
enum : int { kRaw = 0, kPackBits = 1, kZip = 2, kZipPredicted = 3 };

// The coded bytes of a run of rows of one channel, as TPsdChannelRows::Fetch gives them.
struct TPsdCodedRows {
  const uint8_t* Data = nullptr;  // PackBits rows: followed by kVXPackBitsPadding readable bytes
  uint64_t From = 0;              // the channel offset of Data[0]
  size_t Length = 0;  // bytes at Data
};

// The coded rows of one channel, Size bytes of the stream from Offset. Rows are fetched in runs
// (the channels of a row lie far apart in the file, and the file is not held whole) and decoded
// one by one; where each row starts is known up front (raw rows are RowBytes long, PackBits rows
// as long as their counts say), so runs of rows can be fetched and decoded in any order. Rows
// past the data or past the row counts are zeros; nothing outside the channel's bytes is used.
class TPsdChannelRows {
public:
  // Rows of RowBytes each: raw, PackBits with the given coded sizes, or a zlib stream of Rows rows
  // (inflated when made; with prediction each row holds differences of Depth-bit samples). Any
  // other compression gives rows of zeros.
  TPsdChannelRows(TVXStream& Stream, int64_t Offset, int64_t Size, size_t RowBytes, std::vector<uint32_t> Counts,
                  int Compression, size_t Rows, int Depth);

  // The coded bytes of rows [Y0, Y1): read from the stream into Buffer (callers on several
  // threads hold one lock around the calls that read the same stream), or the held rows of an
  // inflated channel. Fewer bytes when the channel or the stream ends first.
  TPsdCodedRows Fetch(size_t Y0, size_t Y1, std::vector<uint8_t>& Buffer) const;
  // Row Y of a run Band fetched for it: a pointer into the band when a raw row is there whole,
  // else Out (RowBytes) filled with the decoded row. OutPadded: Out has kVXPackBitsPadding spare
  // bytes after the row, which decoding may overwrite.
  const uint8_t* Decode(const TPsdCodedRows& Band, size_t Y, uint8_t* Out, bool OutPadded) const;

private:
  // Where row Y starts in the channel's bytes (may lie past them).
  uint64_t RowStart(size_t Y) const;
  // Bytes [From, To) of the channel (From <= To <= its size), as Fetch.
  TPsdCodedRows Read(uint64_t From, uint64_t To, std::vector<uint8_t>& Buffer) const;

  TVXStream* fStream;
  int64_t fOffset;
  size_t fSize, fRowBytes;
  std::vector<uint64_t> fStarts;  // PackBits: row y starts at fStarts[y] (rows past the counts: the last)
  std::vector<uint8_t> fHeld;     // inflated rows
  bool fPackBits;
};

}  // namespace vx::psddetail
