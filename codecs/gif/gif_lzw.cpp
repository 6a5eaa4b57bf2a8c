// The GIF LZW decoder (see gif_lzw.h): variable-width codes read least significant bit first,
// a clear code at 2^m and an end code after it, code widths growing from m + 1 to 12 bits as the
// table fills, and a full table kept until the next clear.
#include "codecs/gif/gif_lzw.h"

#include <algorithm>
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

// Where decoded strings go: a run of Total bytes; what does not fit is dropped. Every string an
// entry stands for already lies in the output: the entry's prefix string was written at some
// position and the entry's last byte follows it there. So the output remembers, per entry, where
// its string starts, and writes an entry's string as a copy of those earlier bytes.
class TOutput {
public:
  TOutput(uint8_t* Out, int64_t Total) : fOut(Out), fTotal(Total) {}
  int64_t Pos() const { return fPos; }
  bool Full() const { return fPos >= fTotal; }
  // Entry Code's string starts at output position At.
  void SetStart(int Code, int64_t At) { fStart[Code] = At; }
  void PutLiteral(uint8_t Byte) {
    if (fPos < fTotal) fOut[fPos] = Byte;
    ++fPos;
  }
  // Writes Length bytes from the string of an entry (its start recorded by SetStart).
  void PutEntry(int Code, int Length) {
    const int64_t from = fStart[Code];
    const int64_t n = std::min<int64_t>(Length, fTotal - fPos);
    if (n > 0) {
      if (fPos - from >= n) {
        std::memcpy(fOut + fPos, fOut + from, size_t(n));
      } else {  // the string reaches into the bytes being written: copy forward one by one
        for (int64_t i = 0; i < n; ++i) fOut[fPos + i] = fOut[from + i];
      }
    }
    fPos += Length;
  }

private:
  uint8_t* fOut;
  int64_t fTotal;
  int64_t fPos = 0;
  int64_t fStart[TVXLZWTable::kMaxCodes];
};

// Moves the rows of Data in place so that row n becomes what row From[n] was (From a permutation
// of the rows), following each cycle of the permutation with one row held aside: no second
// buffer of the frame's size.
void GatherRows(uint8_t* Data, int Width, const std::vector<int>& From) {
  const size_t w = static_cast<size_t>(Width);
  std::vector<uint8_t> held(w);
  std::vector<bool> done(From.size());
  for (size_t start = 0; start < From.size(); ++start) {
    if (done[start]) continue;
    std::memcpy(held.data(), Data + start * w, w);
    size_t n = start;
    for (;;) {
      done[n] = true;
      const size_t src = static_cast<size_t>(From[n]);
      if (src == start) {
        std::memcpy(Data + n * w, held.data(), w);
        break;
      }
      std::memcpy(Data + n * w, Data + src * w, w);
      n = src;
    }
  }
}

enum TDecodeResult { drDone, drCorrupt };

TDecodeResult Decode(const std::vector<uint8_t>& data, int m, TOutput& out) {
  auto table = std::make_unique<TVXLZWTable>();
  table->InitLiterals(1 << m);
  const int clear = 1 << m, end = clear + 1;
  int size = m + 1, next = end + 1, limit = 1 << (m + 1);
  TBitReader bits(data.data(), data.size());
  int prev = -1;  // -1: the next code is the first after a clear (or the data's start)
  int64_t prevStart = 0;  // where the previous code's string was written
  int code = 0;
  auto put = [&](int c) {
    if (c < clear) out.PutLiteral(table->First(c));
    else out.PutEntry(c, table->Length(c));
  };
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
    const int64_t start = out.Pos();
    if (prev < 0) {
      if (code >= next) code = 0;
      put(code);
    } else if (code < next || (code == next && next < TVXLZWTable::kMaxCodes)) {
      // A full table takes no entries until the next clear.
      if (next < TVXLZWTable::kMaxCodes) {
        out.SetStart(next, prevStart);
        table->AddFollowing(code, prev, next++);
      }
      put(code);
    } else {
      return drCorrupt;
    }
    if (prev >= 0 && next >= limit && size < 12) {
      limit <<= 1;
      ++size;
    }
    prev = code;
    prevStart = start;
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
    // Rows arrive in pass order: the buffer's rows are put in that order, decoded in sequence,
    // then moved back to their display rows (rows the data never reaches keep their bytes).
    std::vector<int> from(static_cast<size_t>(Height));
    for (int n = 0; n < Height; ++n) from[size_t(n)] = VXGIFInterlacedRow(n, Height);
    GatherRows(FData, Width, from);
    TOutput out(FData, total);
    r = Decode(data, m, out);
    for (int n = 0; n < Height; ++n) from[size_t(VXGIFInterlacedRow(n, Height))] = n;
    GatherRows(FData, Width, from);
  }
  if (r == drCorrupt) Stream.Seek(start, soBeginning);
}

}  // namespace vx
