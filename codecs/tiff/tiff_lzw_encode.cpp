// The TIFF LZW encoder (see tiff_lzw_encode.h). The string table is a hash of (prefix code, next
// byte) pairs with open addressing; a Clear empties it by moving to a new generation instead of
// wiping it, so that the frequent Clears of a large strip cost nothing.
#include "codecs/tiff/tiff_lzw_encode.h"

#include <cstring>
#include <memory>

namespace vx {

namespace {

constexpr int kClear = 256, kEnd = 257, kFirstFree = 258;
// A Clear is written when the next free code reaches this, so that the decoder, one code behind,
// never grows its table past 4096 entries.
constexpr int kClearAt = 4093;
constexpr int kHashBits = 13;
constexpr uint32_t kHashSize = 1u << kHashBits;
// Coded bytes kept before they go to the stream.
constexpr size_t kFlushBytes = 64 << 10;

class TEncoder {
public:
  TEncoder() { std::memset(fKeys, 0, sizeof fKeys); }

  void Begin(std::vector<uint8_t>& Out) {
    Put(Out, kClear);
    Reset();
  }

  void Code(const uint8_t* p, size_t n, std::vector<uint8_t>& Out) {
    size_t i = 0;
    if (fPrefix < 0 && n > 0) fPrefix = p[i++];
    int prefix = fPrefix;
    for (; i < n; ++i) {
      const uint8_t b = p[i];
      const uint32_t key = (uint32_t(prefix) << 8 | b) + 1;  // never 0
      const uint32_t tagged = fGeneration << 21 | key;
      uint32_t h = (key * 2654435761u) >> (32 - kHashBits);
      for (;;) {
        const uint32_t k = fKeys[h];
        if (k == tagged) {
          prefix = fCodes[h];
          goto next;
        }
        if ((k >> 21) != fGeneration) break;  // empty in this generation
        h = (h + 1) & (kHashSize - 1);
      }
      Put(Out, prefix);
      fKeys[h] = tagged;
      fCodes[h] = uint16_t(fNext);
      Grow();
      if (fNext >= kClearAt) {
        Put(Out, kClear);
        Reset();
      }
      prefix = b;
    next:;
    }
    fPrefix = prefix;
  }

  void End(std::vector<uint8_t>& Out) {
    if (fPrefix >= 0) {
      Put(Out, fPrefix);
      Grow();
    }
    Put(Out, kEnd);
    if (fBits > 0) Out.push_back(uint8_t(fAcc << (8 - fBits)));
    fBits = 0;
  }

private:
  void Put(std::vector<uint8_t>& Out, int c) {
    fAcc = fAcc << fWidth | uint32_t(c);
    fBits += fWidth;
    while (fBits >= 8) {
      fBits -= 8;
      Out.push_back(uint8_t(fAcc >> fBits));
    }
  }
  void Grow() {
    ++fNext;
    if (fNext == 512) fWidth = 10;
    else if (fNext == 1024) fWidth = 11;
    else if (fNext == 2048) fWidth = 12;
  }
  void Reset() {
    fNext = kFirstFree;
    fWidth = 9;
    // Generations count 1 .. 2047 in the top bits of a key; on wrapping the table is wiped.
    if (++fGeneration == 2048) {
      std::memset(fKeys, 0, sizeof fKeys);
      fGeneration = 1;
    }
  }

  uint32_t fKeys[kHashSize];
  uint16_t fCodes[kHashSize];
  uint32_t fGeneration = 0;
  int fNext = kFirstFree, fWidth = 9;
  int fPrefix = -1;
  uint64_t fAcc = 0;
  int fBits = 0;
};

struct TState {
  TEncoder Encoder;
  std::vector<uint8_t> Out;
};

void Flush(TState& S, TVXStream& Stream) {
  if (S.Out.empty()) return;
  Stream.WriteBuffer(S.Out.data(), int64_t(S.Out.size()));
  S.Out.clear();
}

}  // namespace

void VXTIFFLZWCompress(const uint8_t* Scanline, int LineSize, TVXStream& Stream, void** Id) {
  if (!Id) return;
  auto* s = static_cast<TState*>(*Id);
  if (!Scanline) {
    if (!s) return;
    std::unique_ptr<TState> owned(s);
    *Id = nullptr;
    owned->Encoder.End(owned->Out);
    Flush(*owned, Stream);
    return;
  }
  if (!s) {
    s = new TState;
    *Id = s;
    s->Out.reserve(kFlushBytes + 4096);
    s->Encoder.Begin(s->Out);
  }
  if (LineSize > 0) s->Encoder.Code(Scanline, size_t(LineSize), s->Out);
  if (s->Out.size() >= kFlushBytes) Flush(*s, Stream);
}

void VXTIFFLZWEncode(const uint8_t* Data, size_t Size, std::vector<uint8_t>& Out) {
  auto e = std::make_unique<TEncoder>();
  Out.reserve(Out.size() + Size / 2 + 16);
  e->Begin(Out);
  e->Code(Data, Size, Out);
  e->End(Out);
}

}  // namespace vx
