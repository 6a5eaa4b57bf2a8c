/*
 * Inflates a zlib stream from Src into Dst and returns the bytes written. It stops at the stream's
 * end, on an error, when the input runs out or when Dst is full. A failing init gives 0; a corrupt
 * stream still reports the bytes produced before the error.
 */
#include "codecs/common/inflate.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace vx {

size_t VXInflateInto(const uint8_t* Src, size_t SrcSize, uint8_t* Dst, size_t DstSize) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return 0;
  size_t produced = 0;
  // zlib counts in 32 bits: large buffers go through in slices.
  while (produced < DstSize) {
    if (z.avail_in == 0 && SrcSize > 0) {
      const size_t n = std::min<size_t>(SrcSize, UINT_MAX);
      z.next_in = const_cast<Bytef*>(Src);
      z.avail_in = static_cast<uInt>(n);
      Src += n;
      SrcSize -= n;
    }
    const size_t room = std::min<size_t>(DstSize - produced, UINT_MAX);
    z.next_out = Dst + produced;
    z.avail_out = static_cast<uInt>(room);
    const int r = inflate(&z, Z_NO_FLUSH);
    produced += room - z.avail_out;
    if (r == Z_STREAM_END || (r != Z_OK && r != Z_BUF_ERROR)) break;
    if (r == Z_BUF_ERROR && z.avail_in == 0 && SrcSize == 0) break;  // input used up
  }
  inflateEnd(&z);
  return produced;
}

}  // namespace vx
