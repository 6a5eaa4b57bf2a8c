#include "codecs/tiff/tiff_fetch_codecs.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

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

// The zlib stream of one strip, fed from the strip bytes in pieces zlib's counters can hold.
struct TInflater {
  z_stream Z{};
  bool Open = false, Ended = false;
  int64_t Fed = 0;
  ~TInflater() {
    if (Open) inflateEnd(&Z);
  }
};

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
  const uint8_t* row = decode(S.Data ? S.Data : &kNoData, static_cast<int>(RowLength), &S.LZWState, C.FillOrder);
  if (!row) return false;
  // The built-in decoder's row stays valid until its next call: used where it is.
  if (builtin) RowOut = row;
  else std::memcpy(Buffer, row, static_cast<size_t>(RowLength));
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

bool VXTIFFFetchDeflate(const TTIFFReaderContext&, TTIFFStripState& S, int64_t, int64_t RowLength, int64_t,
                        uint8_t* Buffer, const uint8_t*& RowOut) {
  RowOut = Buffer;
  auto* inf = static_cast<TInflater*>(S.Decoder.get());
  if (!inf) {
    auto fresh = std::make_shared<TInflater>();
    if (inflateInit(&fresh->Z) != Z_OK) return false;
    fresh->Open = true;
    fresh->Ended = !S.Data || S.Size <= 0;
    inf = fresh.get();
    S.Decoder = std::move(fresh);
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
