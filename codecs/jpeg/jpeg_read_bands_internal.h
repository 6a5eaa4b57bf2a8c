#pragma once
// Decoding a sequential datastream of one scan whose restart markers fall at whole MCU rows in
// bands of restart intervals, one band a thread. Each band is a datastream of its own, decoded by
// a libjpeg decompressor of its own: the file's marker segments with the band's height in the
// frame header, the entropy-coded data of the band's intervals (read where it lies) with restart
// markers numbered from RST0 between them, and an EOI. Its rows go straight into the image's rows.
//
// Where a component is subsampled vertically libjpeg's upsampling of a row reads the component's
// rows above and below it, across the band's edges: a band then also decodes the interval above
// it and the MCU row below it, whose rows it drops, so that every row it keeps is the one a
// single decode of the file gives.
//
// Every band must decode without a warning: a damaged or truncated file, restart markers out of
// their order or count, or any failure answer "not done" (rows may have been written), and the
// caller decodes the file on one thread, which reports what is wrong as it always does.
#include <cstddef>
#include <cstdint>

#include "codecs/jpeg/jpeg_lib_internal.h"
#include "io/reader.h"

namespace vx {

// Bands a thread, handed out as threads come free: two, so that a thread held up elsewhere
// leaves some of its share to the other, and few, as each band decodes the MCU rows around its
// edges again for the chroma's smoothing.
constexpr int kVXJpegBandsPerThread = 2;

// Whether the datastream whose header Info holds (output settings chosen, scaled output size
// computed) can be decoded in bands on Threads threads: a sequential Huffman-coded scan of every
// component, restart markers at whole MCU rows, at least two intervals, full size. The number of
// bands (up to kVXJpegBandsPerThread a thread), 1 when it cannot.
int VXJpegBandCount(const jpeg_decompress_struct& Info, int Threads);

// Where the bands' rows go: row y of the image at Row0 + y * Step, as many samples a pixel as
// Info's output components.
struct TVXJpegBandTarget {
  uint8_t* Row0 = nullptr;
  std::ptrdiff_t Step = 0;
};

enum class TVXJpegBands {
  Done,     // every row written
  Failed,   // not done: decode the file on one thread
  Stopped,  // the abort flag was set
};

// Decodes the datastream Data (from its SOI, Size bytes) in Bands bands (VXJpegBandCount) on
// Threads threads, the caller's one of them, with Info's output settings into Target. The caller's
// thread reports the progress of the rows decoded by all and reads the abort flag. MemoryLimit
// caps each band decompressor's memory.
TVXJpegBands VXJpegDecodeBands(const jpeg_decompress_struct& Info, const uint8_t* Data, size_t Size, int Bands,
                               int Threads, const TVXJpegBandTarget& Target, size_t MemoryLimit,
                               TProgressRec& Progress);

}  // namespace vx
