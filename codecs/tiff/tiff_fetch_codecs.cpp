#include "codecs/tiff/tiff_fetch_codecs.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <new>

#include "codecs/common/image_size.h"
#include "codecs/common/packbits.h"
#include "codecs/tiff/tiff_lzw.h"

namespace vx {

namespace {

void ZeroFrom(uint8_t* Buffer, int64_t From, int64_t RowLength) {
  if (From < RowLength) std::memset(Buffer + From, 0, static_cast<size_t>(RowLength - From));
}

TTIFFLZWDecompFunc LZWDecoder(const TTIFFReaderContext& C) {
  return C.LZWDecompFunc ? C.LZWDecompFunc : &VXTIFFLZWDecompress;
}

// A strip whose rows need at most this many bytes is inflated whole on its first row.
constexpr int64_t kWholeStripLimit = int64_t(32) << 20;

// The Deflate state of one strip: the whole strip inflated at once, or, when that did not
// succeed (a stream cut short, corrupt, longer than the strip's rows, or a strip too large to
// hold), the zlib stream fed from the strip bytes in pieces zlib's counters can hold.
struct TInflater {
  std::unique_ptr<uint8_t[]> Whole;  // the inflated strip, when inflated whole
  size_t WholeSize = 0, Served = 0;
  z_stream Z{};
  bool Open = false, Ended = false;
  int64_t Fed = 0;
  ~TInflater() {
    if (Open) inflateEnd(&Z);
  }
};

// The bytes of a tile's rows (TileLength rows of RowLength) or a strip's (RowsPerStrip rows, at
// most ImageHeight); 0 when that is not known or above the limit of whole inflation.
int64_t WholeStripBytes(const TTIFFReaderContext& C, int64_t RowLength) {
  const bool tiled = C.TileWidth > 0 && C.TileLength > 0;
  int64_t rows = tiled ? C.TileLength : C.RowsPerStrip;
  if (!tiled && C.ImageHeight > 0) rows = std::min(rows, C.ImageHeight);
  if (rows <= 0 || RowLength <= 0 || rows > kWholeStripLimit / RowLength) return 0;
  return rows * RowLength;
}

libdeflate_decompressor* ThreadDecompressor() {
  struct TFree {
    void operator()(libdeflate_decompressor* D) const { libdeflate_free_decompressor(D); }
  };
  thread_local std::unique_ptr<libdeflate_decompressor, TFree> d(libdeflate_alloc_decompressor());
  return d.get();
}

// Inflates the whole strip into Inf.Whole when the stream ends within the strip's rows; false
// (nothing kept) otherwise.
bool InflateWhole(TInflater& Inf, const uint8_t* Data, int64_t Size, int64_t Bytes) {
  libdeflate_decompressor* d = ThreadDecompressor();
  if (!d || !Data || Size <= 0 || Bytes <= 0) return false;
  // No more than the data can inflate to: a small strip of many rows needs no buffer of their size.
  if (uint64_t(Size) < uint64_t(Bytes) / uint64_t(kExpandZlib)) Bytes = Size * kExpandZlib;
  Inf.Whole.reset(new (std::nothrow) uint8_t[size_t(Bytes)]);
  if (!Inf.Whole) return false;
  size_t in = 0, out = 0;
  if (libdeflate_zlib_decompress_ex(d, Data, size_t(Size), Inf.Whole.get(), size_t(Bytes), &in, &out) !=
      LIBDEFLATE_SUCCESS) {
    Inf.Whole.reset();
    return false;
  }
  Inf.WholeSize = out;
  return true;
}

}  // namespace

bool VXTIFFFetchLZW(const TTIFFReaderContext& C, TTIFFStripState& S, int64_t, int64_t RowLength, int64_t,
                    uint8_t* Buffer, const uint8_t*& RowOut) {
  if (RowLength > INT_MAX) return false;
  RowOut = Buffer;
  const TTIFFLZWDecompFunc decode = LZWDecoder(C);
  const bool builtin = decode == &VXTIFFLZWDecompress;
  if (!builtin && (S.Size <= 0 || !S.Data)) {  // nothing to hand another decoder
    ZeroFrom(Buffer, 0, RowLength);
    return true;
  }
  // The built-in decoder learns where the strip ends.
  if (builtin && !S.LZWState) VXTIFFLZWPrepare(&S.LZWState, S.Data ? S.Size : 0);
  static const uint8_t kNoData = 0;
  const uint8_t* data = S.Data ? S.Data : &kNoData;
  if (builtin) {
    // Its row stays valid until its next call: used where it is. A row the data does not fill is
    // put together in Buffer.
    const uint8_t* row = VXTIFFLZWDecompressRow(data, static_cast<int>(RowLength), &S.LZWState, C.FillOrder, Buffer);
    if (!row) return false;
    RowOut = row;
    return true;
  }
  const uint8_t* row = decode(data, static_cast<int>(RowLength), &S.LZWState, C.FillOrder);
  if (!row) return false;
  std::memcpy(Buffer, row, static_cast<size_t>(RowLength));
  return true;
}

void VXTIFFReleaseLZW(const TTIFFReaderContext& C, TTIFFStripState& S) {
  if (S.LZWState) LZWDecoder(C)(nullptr, 0, &S.LZWState, C.FillOrder);
  S.LZWState = nullptr;
}

bool VXTIFFFetchPackBits(const TTIFFReaderContext& C, TTIFFStripState& S, int64_t, int64_t RowLength, int64_t,
                         uint8_t* Buffer, const uint8_t*& RowOut) {
  RowOut = Buffer;
  int64_t produced = 0;
  if (S.Data && S.Consumed >= 0 && S.Consumed < S.Size) {
    const TVXPackBitsResult r = VXUnpackBits(S.Data + S.Consumed, static_cast<size_t>(S.Size - S.Consumed), Buffer,
                                             static_cast<size_t>(RowLength), C.FillOrder == 2);
    S.Consumed += static_cast<int64_t>(r.Consumed);
    produced = static_cast<int64_t>(r.Produced);
  }
  ZeroFrom(Buffer, produced, RowLength);
  return true;
}

bool VXTIFFFetchDeflate(const TTIFFReaderContext& C, TTIFFStripState& S, int64_t, int64_t RowLength, int64_t,
                        uint8_t* Buffer, const uint8_t*& RowOut) {
  RowOut = Buffer;
  auto* inf = static_cast<TInflater*>(S.Decoder.get());
  if (!inf) {
    auto fresh = std::make_shared<TInflater>();
    if (!InflateWhole(*fresh, S.Data, S.Size, WholeStripBytes(C, RowLength))) {
      if (inflateInit(&fresh->Z) != Z_OK) return false;
      fresh->Open = true;
      fresh->Ended = !S.Data || S.Size <= 0;
    }
    inf = fresh.get();
    S.Decoder = std::move(fresh);
  }
  if (inf->Whole) {  // rows straight from the inflated strip; past its end they are zero
    const size_t at = inf->Served, left = inf->WholeSize - std::min(at, inf->WholeSize);
    inf->Served = at + size_t(RowLength);
    if (left >= size_t(RowLength)) {
      RowOut = inf->Whole.get() + at;
      return true;
    }
    if (left > 0) std::memcpy(Buffer, inf->Whole.get() + at, left);
    ZeroFrom(Buffer, int64_t(left), RowLength);
    return true;
  }
  z_stream& z = inf->Z;
  int64_t produced = 0;
  while (!inf->Ended && produced < RowLength) {
    if (z.avail_in == 0 && inf->Fed < S.Size) {
      const int64_t piece = std::min<int64_t>(S.Size - inf->Fed, UINT_MAX);
      z.next_in = const_cast<Bytef*>(S.Data + inf->Fed);
      z.avail_in = static_cast<uInt>(piece);
      inf->Fed += piece;
    }
    const int64_t want = std::min<int64_t>(RowLength - produced, UINT_MAX);
    z.next_out = Buffer + produced;
    z.avail_out = static_cast<uInt>(want);
    const int r = inflate(&z, Z_NO_FLUSH);
    produced += want - static_cast<int64_t>(z.avail_out);
    switch (r) {
      case Z_OK: break;
      // The end of the stream (what follows it is ignored), corrupt data, a dictionary the
      // strip cannot supply, no memory left, or input used up before the end: the data ends.
      case Z_STREAM_END: case Z_DATA_ERROR: case Z_NEED_DICT: case Z_MEM_ERROR: case Z_BUF_ERROR:
        inf->Ended = true;
        break;
      default: return false;  // the stream state itself is broken
    }
  }
  ZeroFrom(Buffer, produced, RowLength);
  return true;
}

}  // namespace vx
