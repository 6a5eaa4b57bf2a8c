// The TIFF LZW row decoder (see tiff_lzw.h).
#include "codecs/tiff/tiff_lzw.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "codecs/common/packbits.h"

namespace vx {

namespace {

constexpr int kClear = 256, kEnd = 257, kFirstFree = 258, kMaxCodes = 4096;
// The code reader loads 8 bytes at the byte of the bit position: the copy of the data carries
// this many zero bytes after it.
constexpr size_t kWindowPad = 8;
// Strings are copied 16 bytes at a time: the output keeps this much room past its last string.
constexpr size_t kCopyPad = 16;
// No string is longer than the table has entries.
constexpr size_t kMaxString = kMaxCodes;

inline uint64_t LoadBE64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return __builtin_bswap64(v);
}

// Copies N bytes from Src to Dst in 16-byte pieces (up to 15 bytes more are written). Src's N
// bytes lie before Dst, so what a piece reads is final before a later piece writes; a piece may
// still reach into Dst (a string just before it), hence the load into a register first.
inline void CopyString(uint8_t* Dst, const uint8_t* Src, size_t N) {
  do {
    uint8_t piece[16];
    std::memcpy(piece, Src, 16);
    std::memcpy(Dst, piece, 16);
    Dst += 16;
    Src += 16;
  } while (N > 16 && (N -= 16, true));
}

// The strings of the table are not stored: every code past the literals stands for bytes the
// output already holds (the previous code's string followed by the first byte of the code read
// after it, which the output has right there), so an entry is the output position and length of
// its string, and writing a code's string is one forward copy. The output keeps everything
// since the last Clear, which is all the entries refer to.
struct TLZWState {
  int64_t Size = -1;              // bytes of the strip; -1: not known (the data's own end code ends it)
  bool Started = false;
  std::vector<uint8_t> Src;       // the strip (bit-reversed with fill order 2), then the padding
  const uint8_t* Data = nullptr;  // Src, or the caller's bytes when the size is not known
  uint64_t BitPos = 0, BitEnd = std::numeric_limits<uint64_t>::max();
  int Width = 9, Next = kFirstFree;
  bool AfterClear = true;         // the next code is the first of a table (a strip starts so)
  bool Ended = false;
  uint32_t PrevAt = 0, PrevLength = 0;  // the previous code's string in the output
  size_t Longest = 1;             // no string of the table is longer
  std::vector<uint8_t> Out;       // decoded bytes: from the last Clear (or the row handed out
                                  // last) on, with kCopyPad bytes of room after them
  size_t Have = 0, Taken = 0;     // bytes decoded; bytes up to the end of the row handed out last
  size_t ClearAt = 0;             // where the output stood at the last Clear
  // Per code past the literals: its string's output position and length, side by side so that
  // one load brings both.
  struct TEntry {
    uint32_t At;
    uint32_t Length;
  };
  TEntry Table[kMaxCodes];

  void Start(const uint8_t* CompBuf, int FillOrder) {
    Started = true;
    if (Size < 0) {
      Data = CompBuf;
      return;
    }
    Src.resize(static_cast<size_t>(Size) + kWindowPad, 0);
    if (FillOrder == 2) {
      for (int64_t i = 0; i < Size; ++i) Src[size_t(i)] = VXReverseBits(CompBuf[i]);
    } else if (Size > 0) {
      std::memcpy(Src.data(), CompBuf, static_cast<size_t>(Size));
    }
    Data = Src.data();
    BitEnd = uint64_t(Size) * 8;
  }

  // Drops the bytes before the row to hand out that no entry refers to, once they are many
  // enough to be worth a move; the positions kept in the table follow.
  void Compact() {
    const size_t drop = std::min(Taken, ClearAt);
    if (drop < (size_t(1) << 16)) return;
    std::memmove(Out.data(), Out.data() + drop, Have - drop);
    Have -= drop;
    Taken -= drop;
    ClearAt -= drop;
    PrevAt -= uint32_t(drop);
    for (int i = kFirstFree; i < Next; ++i) Table[i].At -= uint32_t(drop);
  }

  // Decodes until Want bytes past Taken are ready or the data ends; false on corrupt data.
  // Padded: the data is the padded copy of known size; otherwise the caller's bytes, read three
  // at a time (bit-reversed when Reverse) and ended only by the data's own codes.
  // The most bytes the rest of the data can decode to. Each code takes at least 9 bits, and
  // writes a string of the table or one a byte longer than the previous code's: the i-th code
  // from here writes at most Longest + i bytes, and never more than kMaxString. Unbounded when
  // the size of the data is not known.
  size_t MostStillDecoded() const {
    if (Ended) return 0;
    if (Size < 0) return std::numeric_limits<size_t>::max();
    const uint64_t codes = BitEnd > BitPos ? (BitEnd - BitPos) / 9 : 0;
    const uint64_t growing = std::min<uint64_t>(codes, kMaxString - std::min<size_t>(Longest, kMaxString));
    return size_t(growing * Longest + growing * (growing + 1) / 2 + (codes - growing) * kMaxString);
  }

  // Room in Out for Bytes bytes of output and the copies' overrun past them.
  void Reserve(size_t Bytes) {
    if (Out.size() < Bytes + kMaxString + kCopyPad) Out.resize(Bytes + kMaxString + kCopyPad);
  }

  template <bool Padded>
  bool Decode(size_t Want, bool Reverse) {
    // Room for the row, or for as much of it as the rest of the data can decode to: a short strip
    // of a wide image needs no buffer of the row's size.
    const size_t target = Taken + Want;
    const size_t most = MostStillDecoded();
    Reserve(Have < target && most < target - Have ? Have + most : target);
    if (Ended) return true;
    uint8_t* const out = Out.data();
    const uint8_t* const data = Data;
    const uint64_t bitEnd = BitEnd;
    TEntry* const table = Table;
    size_t have = Have;
    uint64_t pos = BitPos;
    int width = Width, next = Next;
    uint32_t prevAt = PrevAt, prevLength = PrevLength;
    size_t longest = Longest;
    bool afterClear = AfterClear;
    bool ok = true;
    while (have < target) {
      unsigned code;
      if constexpr (Padded) {
        if (pos + unsigned(width) > bitEnd) {
          Ended = true;
          break;
        }
        code = unsigned((LoadBE64(data + (pos >> 3)) << (pos & 7)) >> (64 - width));
      } else {
        const uint8_t* p = data + (pos >> 3);
        uint32_t w = Reverse ? uint32_t(VXReverseBits(p[0])) << 24 | uint32_t(VXReverseBits(p[1])) << 16 |
                                   uint32_t(VXReverseBits(p[2])) << 8
                             : uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8;  // 12 + 7 bits
        code = (w << (pos & 7)) >> (32 - width);
      }
      pos += unsigned(width);
      if (code == kClear) {
        width = 9;
        next = kFirstFree;
        afterClear = true;
        ClearAt = have;
        longest = 1;
        continue;
      }
      if (code == kEnd) {
        Ended = true;
        break;
      }
      if (afterClear) {
        // The first code of a table (a strip whose first code is not Clear is decoded as if a
        // Clear preceded it): a literal, added to nothing.
        if (code >= unsigned(next)) {
          ok = false;
          break;
        }
        afterClear = false;
        ClearAt = have;
        out[have] = uint8_t(code);
        prevAt = uint32_t(have);
        prevLength = 1;
        ++have;
        continue;
      }
      if (code > unsigned(next)) {  // undefined: taken as the end of the data
        Ended = true;
        break;
      }
      if (next >= kMaxCodes) {  // the table would grow past 4096 entries
        ok = false;
        break;
      }
      // The new entry: the previous string and the first byte of this code's, which is where
      // this code's string is about to be written, right after the previous one.
      table[next] = {prevAt, prevLength + 1};
      longest = std::max<size_t>(longest, prevLength + 1);
      ++next;
      if (next == (1 << width) - 1 && width < 12) ++width;  // one code early
      uint8_t* dst = out + have;
      if (code < 256) {
        *dst = uint8_t(code);
        prevLength = 1;
      } else if (code + 1 == unsigned(next)) {
        // The code defining itself: the previous string and its own first byte.
        CopyString(dst, out + prevAt, prevLength);
        dst[prevLength] = out[prevAt];
        ++prevLength;
      } else {
        const TEntry e = table[code];
        prevLength = e.Length;
        CopyString(dst, out + e.At, prevLength);
      }
      prevAt = uint32_t(have);
      have += prevLength;
    }
    Have = have;
    AfterClear = afterClear;
    BitPos = pos;
    Width = width;
    Next = next;
    PrevAt = prevAt;
    PrevLength = prevLength;
    Longest = longest;
    return ok;
  }
};

}  // namespace

void VXTIFFLZWPrepare(void** Id, int64_t Size) {
  if (!Id || *Id) return;
  auto* s = new TLZWState;
  s->Size = std::max<int64_t>(Size, 0);
  *Id = s;
}

uint8_t* VXTIFFLZWDecompress(const uint8_t* CompBuf, int LineSize, void** Id, int FillOrder) {
  return VXTIFFLZWDecompressRow(CompBuf, LineSize, Id, FillOrder, nullptr);
}

uint8_t* VXTIFFLZWDecompressRow(const uint8_t* CompBuf, int LineSize, void** Id, int FillOrder, uint8_t* Spare) {
  if (!Id) return nullptr;
  auto* s = static_cast<TLZWState*>(*Id);
  if (!CompBuf) {
    delete s;
    *Id = nullptr;
    return nullptr;
  }
  if (!s) {
    s = new TLZWState;
    *Id = s;
  }
  if (!s->Started) s->Start(CompBuf, FillOrder);
  const size_t want = static_cast<size_t>(std::max(LineSize, 0));
  s->Compact();
  const bool ok = s->Size >= 0 ? s->Decode<true>(want, false) : s->Decode<false>(want, FillOrder == 2);
  if (!ok) return nullptr;
  const size_t have = s->Have - s->Taken;
  if (have < want && Spare) {  // the data ended: the row is what was decoded, then zeros
    if (have > 0) std::memcpy(Spare, s->Out.data() + s->Taken, have);
    std::memset(Spare + have, 0, want - have);
    s->Taken = s->Have;
    return Spare;
  }
  if (have < want) {  // the same in the decoder's own buffer
    s->Reserve(s->Taken + want);
    std::memset(s->Out.data() + s->Taken + have, 0, want - have);
    s->Have = s->Taken + want;
  }
  uint8_t* row = s->Out.data() + s->Taken;
  s->Taken += want;
  return row;
}

}  // namespace vx
