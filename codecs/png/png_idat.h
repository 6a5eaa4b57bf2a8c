#pragma once
// The image data of a PNG file: the rows filtered and deflated into the one zlib stream that the
// IDAT chunks carry.
//
// The rows are cut into bands of a few megabytes. Each band is filtered and deflated on its own
// (libdeflate), several bands at once on the threads the global settings allow for the image
// (ThreadsFor); every band but the last is then made to continue into the next: its final block
// is marked not final and an empty stored block brings it to a byte boundary (what a zlib sync
// flush writes), so the bands join into one deflate stream. The stream's Adler-32 is combined
// from the bands'. Rows are read on the calling thread only, in order, so the source needs no
// locking (a file-backed bitmap hands out one row at a time).
//
// Filtering: one filter type for every row, or adaptive filtering. Adaptive filtering gives each
// row the type whose filtered bytes have the smallest residue sum (VXPngResidueSum). That sum
// favours Average on noisy pictures, where Average's halving breaks the repeated byte patterns
// deflate's matches live on; so where it picked Average in a group of rows, the group is also
// filtered with the best of the other four types, both versions are deflated at the fastest level
// and the smaller one is kept. One such trial decides the next few groups that pick Average too.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace vx {

class TVXRowProgress;

// The rows to encode, in file order (the passes of an interlaced image one after another).
class IVXPngRows {
public:
  virtual ~IVXPngRows() = default;
  virtual int64_t Count() const = 0;
  virtual size_t RowBytes(int64_t Row) const = 0;
  // True when Row has no prior row: the first row of the image or of an interlace pass.
  virtual bool StartsPass(int64_t Row) const = 0;
  // Writes the row's RowBytes(Row) raw bytes to Dst; false when the image cannot be read. Called
  // on the encoding thread, in row order.
  virtual bool Fill(int64_t Row, uint8_t* Dst) = 0;
};

// Adaptive filtering, beside the filter types 0 .. 4 of png_filter.h.
constexpr int kVXPngFilterAdaptive = 5;

struct TVXPngDeflateOptions {
  int Level = 6;    // 0 (stored blocks only) .. 9, as zlib counts
  int Filter = kVXPngFilterAdaptive;
  int Bpp = 1;      // bytes of a complete pixel, at least 1
  int Threads = 1;  // bands deflated at once
  size_t BandBytes = 0;  // raw bytes a band holds at least; 0: chosen from the size and the threads
};

// Takes the zlib stream piece by piece, in order. May throw (a stream that refuses bytes).
using TVXPngDataSink = std::function<void(const uint8_t* Data, size_t Size)>;

// Encodes every row into one zlib stream handed to Sink. Progress steps once per row, after the
// row's band is written. False when a row could not be read or Progress asked to stop; the
// stream is then incomplete.
bool VXPngEncodeRows(IVXPngRows& Rows, const TVXPngDeflateOptions& Options, const TVXPngDataSink& Sink,
                     TVXRowProgress& Progress);

// A complete raw deflate stream turned into one that continues into whatever follows: its final
// block marked not final, and an empty stored block appended, which ends it on a byte boundary.
// False, leaving Deflate alone, when it is not a complete deflate stream.
bool VXPngDeflateContinues(std::vector<uint8_t>& Deflate);

}  // namespace vx
