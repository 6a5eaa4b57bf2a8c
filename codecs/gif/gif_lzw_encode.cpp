// The GIF LZW encoder (see gif_lzw_encode.h): the longest string already in the table is
// extended one index at a time, found through a hash of (prefix code, index) pairs; codes go out
// least significant bit first, their width growing as the decoder's does one code later.
#include "codecs/gif/gif_lzw_encode.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "codecs/gif/gif_lzw.h"

namespace vx {

namespace {

constexpr int kMaxCodes = 4096;

// The codes as bytes in sub-blocks: whole sub-blocks of 255 bytes go to the stream as they fill.
class TCodeWriter {
public:
  explicit TCodeWriter(TVXStream& Stream) : fStream(Stream) { fOut.reserve(kChunk + 256); }
  void Put(int Code, int Width) {
    fBuf |= uint64_t(Code) << fBits;
    fBits += Width;
    while (fBits >= 8) {
      fBlock[fFill++] = uint8_t(fBuf);
      fBuf >>= 8;
      fBits -= 8;
      if (fFill == 255) EndBlock();
    }
  }
  // Writes the last bits, the last sub-block and the terminator.
  void Finish() {
    if (fBits > 0) {
      fBlock[fFill++] = uint8_t(fBuf);
      fBuf = 0;
      fBits = 0;
      if (fFill == 255) EndBlock();
    }
    if (fFill > 0) EndBlock();
    fOut.push_back(0);
    Flush();
  }

private:
  static constexpr size_t kChunk = 64 * 1024;
  void EndBlock() {
    fOut.push_back(uint8_t(fFill));
    fOut.insert(fOut.end(), fBlock, fBlock + fFill);
    fFill = 0;
    if (fOut.size() >= kChunk) Flush();
  }
  void Flush() {
    if (!fOut.empty()) fStream.WriteBuffer(fOut.data(), int64_t(fOut.size()));
    fOut.clear();
  }
  TVXStream& fStream;
  std::vector<uint8_t> fOut;
  uint8_t fBlock[255];
  int fFill = 0;
  uint64_t fBuf = 0;
  int fBits = 0;
};

// The table's strings of two or more indexes: (prefix code, index) -> code, by open addressing.
// Emptied in constant time by a new generation number.
class TStringHash {
public:
  TStringHash() : fKey(kSlots, 0), fCode(kSlots, 0) {}
  void Clear() {
    if (++fGeneration == 0) {  // after 2^12 clears the stamps wrap: empty for real
      std::fill(fKey.begin(), fKey.end(), 0);
      fGeneration = 1;
    }
  }
  // The code of Prefix followed by Index, or -1; Slot receives where it would be added.
  int Find(int Prefix, uint8_t Index, uint32_t& Slot) const {
    const uint32_t key = Key(Prefix, Index);
    for (uint32_t s = Hash(Prefix, Index);; s = (s + 1) & (kSlots - 1)) {
      if (fKey[s] == key) return fCode[s];
      if ((fKey[s] >> 20) != fGeneration) {
        Slot = s;
        return -1;
      }
    }
  }
  void Add(uint32_t Slot, int Prefix, uint8_t Index, int Code) {
    fKey[Slot] = Key(Prefix, Index);
    fCode[Slot] = uint16_t(Code);
  }

private:
  static constexpr uint32_t kSlots = 16384;  // at most 4096 entries: never more than a quarter full
  uint32_t Key(int Prefix, uint8_t Index) const { return (fGeneration << 20) | (uint32_t(Prefix) << 8) | Index; }
  static uint32_t Hash(int Prefix, uint8_t Index) {
    return ((uint32_t(Prefix) << 8 | Index) * 2654435761u) >> (32 - 14);
  }
  std::vector<uint32_t> fKey;  // generation << 20 | prefix << 8 | index; another generation: empty
  std::vector<uint16_t> fCode;
  uint32_t fGeneration = 1;  // 12 bits
};

}  // namespace

void VXGIFLZWCompress(TVXStream& Stream, int Height, int Width, bool Interlaced, const uint8_t* FData,
                      int BitsPerPixel) {
  const int m = std::clamp(BitsPerPixel, 2, 8);
  const uint8_t mask = uint8_t((1 << m) - 1);
  const uint8_t minCodeSize = uint8_t(m);
  Stream.WriteBuffer(&minCodeSize, 1);
  const int clear = 1 << m, end = clear + 1;
  int size = m + 1, next = end + 1, limit = 1 << (m + 1);
  TCodeWriter out(Stream);
  auto hash = std::make_unique<TStringHash>();
  out.Put(clear, size);
  int current = -1;  // the code of the string matched so far; -1 before the first index
  const int rows = Width > 0 ? std::max(Height, 0) : 0;
  for (int n = 0; n < rows; ++n) {
    const int y = Interlaced ? VXGIFInterlacedRow(n, Height) : n;
    const uint8_t* row = FData + int64_t(y) * Width;
    int x = 0;
    if (current < 0) current = row[x++] & mask;
    for (; x < Width; ++x) {
      const uint8_t k = row[x] & mask;
      uint32_t slot = 0;
      const int code = hash->Find(current, k, slot);
      if (code >= 0) {
        current = code;
        continue;
      }
      out.Put(current, size);
      // The decoder adds this entry on reading the next code, and widens its codes once its own
      // count reaches the limit: one entry behind the count here.
      hash->Add(slot, current, k, next++);
      if (next > limit && size < 12) {
        ++size;
        limit <<= 1;
      }
      if (next == kMaxCodes) {
        out.Put(clear, size);
        hash->Clear();
        size = m + 1;
        next = end + 1;
        limit = 1 << (m + 1);
      }
      current = k;
    }
  }
  if (current >= 0) {
    out.Put(current, size);
    // The decoder adds an entry for this code too (unless it is the first after a clear, when the
    // count is below the limit anyway) and may widen the end code.
    if (next >= limit && size < 12) ++size;
  }
  out.Put(end, size);
  out.Finish();
}

}  // namespace vx
