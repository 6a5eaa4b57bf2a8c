// The GIF LZW decoder (see gif_lzw.h): variable-width codes read least significant bit first,
// a clear code at 2^m and an end code after it, code widths growing from m + 1 to 12 bits as the
// table fills, and a full table kept until the next clear.
#include "codecs/gif/gif_lzw.h"

#include <cstring>
#include <memory>
#include <vector>

#include "codecs/common/fields.h"
#include "codecs/common/lzw_table.h"

namespace vx {

namespace {

// All data sub-blocks of the frame, up to the zero-length one or the end of the stream.
std::vector<uint8_t> ReadSubBlocks(TVXStream& s) {
  std::vector<uint8_t> data;
  uint8_t len = 0;
  while (VXReadU8(s, len) && len != 0) {
    const size_t at = data.size();
    data.resize(at + len);
    int64_t got = 0;
    try {
      got = s.Read(data.data() + at, len);
    } catch (...) {
      got = 0;
    }
    if (got < len) {
      data.resize(at + size_t(got > 0 ? got : 0));
      break;
    }
  }
  return data;
}

// Codes of a given width, least significant bit first across the bytes.
class TBitReader {
public:
  TBitReader(const uint8_t* Data, size_t Size) : fData(Data), fSize(Size) {}
  // False when fewer than Width bits remain.
  bool Get(int Width, int& Code) {
    while (fBits < Width) {
      if (fPos >= fSize) return false;
      fBuf |= uint64_t(fData[fPos++]) << fBits;
      fBits += 8;
    }
    Code = static_cast<int>(fBuf & ((uint64_t(1) << Width) - 1));
    fBuf >>= Width;
    fBits -= Width;
    return true;
  }
  bool BytesLeft() const { return fPos < fSize; }

private:
  const uint8_t* fData;
  size_t fSize;
  size_t fPos = 0;
  uint64_t fBuf = 0;
  int fBits = 0;
};

// Where decoded strings go: a run of Total bytes; what does not fit is dropped.
class TOutput {
public:
  TOutput(uint8_t* Out, int64_t Total) : fOut(Out), fTotal(Total) {}
  void Put(const TVXLZWTable& t, int Code) {
    const int n = t.Length(Code);
    if (fPos + n <= fTotal) {
      t.Write(Code, fOut + fPos);
    } else if (fPos < fTotal) {
      uint8_t tmp[TVXLZWTable::kMaxCodes];
      t.Write(Code, tmp);
      std::memcpy(fOut + fPos, tmp, size_t(fTotal - fPos));
    }
    fPos += n;
  }
  bool Full() const { return fPos >= fTotal; }

private:
  uint8_t* fOut;
  int64_t fTotal;
  int64_t fPos = 0;
};

enum TDecodeResult { drDone, drCorrupt };

TDecodeResult Decode(const std::vector<uint8_t>& data, int m, TOutput& out) {
  auto table = std::make_unique<TVXLZWTable>();
  table->InitLiterals(1 << m);
  const int clear = 1 << m, end = clear + 1;
  int size = m + 1, next = end + 1, limit = 1 << (m + 1);
  TBitReader bits(data.data(), data.size());
  int prev = -1;  // -1: the next code is the first after a clear (or the data's start)
  int code = 0;
  while (!out.Full() && bits.Get(size, code)) {
    if (code == clear) {
      size = m + 1;
      next = end + 1;
      limit = 1 << (m + 1);
      while (code == clear)
        if (!bits.Get(size, code)) return drDone;
      if (code == end) return bits.BytesLeft() ? drCorrupt : drDone;
      prev = -1;
    }
    if (code == end) return drDone;
    if (prev < 0) {
      if (code >= next) code = 0;
      out.Put(*table, code);
      prev = code;
      continue;
    }
    if (code < next) {
      out.Put(*table, code);
      if (next < TVXLZWTable::kMaxCodes) table->Add(next++, prev, table->First(code));
    } else if (code == next && next < TVXLZWTable::kMaxCodes) {
      table->Add(next++, prev, table->First(prev));
      out.Put(*table, code);
    } else {
      return drCorrupt;
    }
    if (next >= limit && size < 12) {
      limit <<= 1;
      ++size;
    }
    prev = code;
  }
  return drDone;
}

}  // namespace

int VXGIFInterlacedRow(int N, int Height) {
  static constexpr int kStart[4] = {0, 4, 2, 1};
  static constexpr int kStep[4] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass) {
    const int rows = Height > kStart[pass] ? (Height - kStart[pass] + kStep[pass] - 1) / kStep[pass] : 0;
    if (N < rows) return kStart[pass] + N * kStep[pass];
    N -= rows;
  }
  return -1;
}

void VXGIFLZWDecompress(TVXStream& Stream, int Height, int Width, bool Interlaced, uint8_t* FData) {
  int64_t start = 0;
  try {
    start = Stream.Position();
  } catch (...) {
    return;
  }
  uint8_t m = 0;
  if (!VXReadU8(Stream, m)) return;
  if (m < 2 || m > 11) {
    Stream.Seek(start, soBeginning);
    return;
  }
  const std::vector<uint8_t> data = ReadSubBlocks(Stream);
  const int64_t total = Height > 0 && Width > 0 ? int64_t(Width) * Height : 0;
  TDecodeResult r;
  if (!Interlaced || total == 0) {
    TOutput out(FData, total);
    r = Decode(data, m, out);
  } else {
    // Rows arrive in pass order; they are decoded in sequence, then moved to their display rows.
    std::vector<uint8_t> seq(static_cast<size_t>(total));  // rows the data never reaches keep their bytes
    for (int n = 0; n < Height; ++n)
      std::memcpy(seq.data() + int64_t(n) * Width, FData + int64_t(VXGIFInterlacedRow(n, Height)) * Width, size_t(Width));
    TOutput out(seq.data(), total);
    r = Decode(data, m, out);
    for (int n = 0; n < Height; ++n)
      std::memcpy(FData + int64_t(VXGIFInterlacedRow(n, Height)) * Width, seq.data() + int64_t(n) * Width, size_t(Width));
  }
  if (r == drCorrupt) Stream.Seek(start, soBeginning);
}

}  // namespace vx
