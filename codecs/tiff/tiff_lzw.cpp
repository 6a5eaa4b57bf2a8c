// The TIFF LZW row decoder (see tiff_lzw.h).
#include "codecs/tiff/tiff_lzw.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "codecs/common/lzw_table.h"
#include "codecs/common/packbits.h"

namespace vx {

namespace {

constexpr int kClear = 256, kEnd = 257, kFirstFree = 258;
// The code window reads 4 bytes at the byte of the bit position: the copy of the data carries
// this many zero bytes after it.
constexpr size_t kWindowPad = 4;

struct TLZWState {
  int64_t Size = -1;             // bytes of the strip; -1: not known (the data's own end code ends it)
  bool Started = false;
  std::vector<uint8_t> Src;      // the strip (bit-reversed with fill order 2), then the padding
  const uint8_t* Data = nullptr; // Src, or the caller's bytes when the size is not known
  uint64_t BitPos = 0, BitEnd = std::numeric_limits<uint64_t>::max();
  int Width = 9, Next = kFirstFree, Prev = -1;
  bool Ended = false;
  std::vector<uint8_t> Out;      // decoded bytes: the row handed out last, then what follows it
  size_t Have = 0, Taken = 0;
  TVXLZWTable Table;

  TLZWState() { Table.InitLiterals(256); }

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

  // The next code, or kEnd when it would reach past the data.
  int ReadCode(bool Reverse) {
    if (BitPos + uint64_t(Width) > BitEnd) return kEnd;
    const uint8_t* p = Data + (BitPos >> 3);
    uint32_t w;
    if (Reverse)  // data not copied (size unknown): reversed here
      w = uint32_t(VXReverseBits(p[0])) << 24 | uint32_t(VXReverseBits(p[1])) << 16 | uint32_t(VXReverseBits(p[2])) << 8;
    else
      w = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8;  // 12 + 7 bits fit in 3 bytes
    w <<= (BitPos & 7);
    BitPos += uint64_t(Width);
    return static_cast<int>(w >> (32 - Width));
  }

  void Reset() {
    Width = 9;
    Next = kFirstFree;
  }

  void Emit(int Code) {
    const size_t n = static_cast<size_t>(Table.Length(Code));
    if (Out.size() < Have + n) Out.resize(Have + n + 1024);
    Table.Write(Code, Out.data() + Have);
    Have += n;
  }

  // Adds the entry of Code after Prev; false when the table is full.
  bool Add(int Code) {
    if (Next >= TVXLZWTable::kMaxCodes) return false;
    Table.AddFollowing(Code, Prev, Next++);
    if (Next == 511) Width = 10;
    else if (Next == 1023) Width = 11;
    else if (Next == 2047) Width = 12;
    return true;
  }

  // Decodes until Want bytes are ready or the data ends; false on corrupt data.
  bool Decode(size_t Want, bool Reverse) {
    while (Have < Want && !Ended) {
      int code = ReadCode(Reverse);
      if (code == kEnd) {
        Ended = true;
        break;
      }
      // A strip whose first code is not Clear is decoded as if a Clear preceded it.
      if (code == kClear || Prev < 0) {
        Reset();
        if (code == kClear) code = ReadCode(Reverse);
        while (code == kClear) code = ReadCode(Reverse);
        if (code == kEnd) {
          Ended = true;
          break;
        }
        if (code >= Next) return false;
        Emit(code);
        Prev = code;
        continue;
      }
      if (code > Next) {  // undefined: taken as the end of the data
        Ended = true;
        break;
      }
      if (!Add(code)) return false;
      Emit(code);
      Prev = code;
    }
    return true;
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
  // The bytes past the row handed out last move to the front.
  if (s->Taken > 0) {
    std::memmove(s->Out.data(), s->Out.data() + s->Taken, s->Have - s->Taken);
    s->Have -= s->Taken;
    s->Taken = 0;
  }
  if (s->Out.size() < want + 1) s->Out.resize(want + 1);
  const bool reverse = FillOrder == 2 && s->Size < 0;
  if (!s->Decode(want, reverse)) return nullptr;
  if (s->Have < want) {  // the data ended: the rest of the row is zero
    std::memset(s->Out.data() + s->Have, 0, want - s->Have);
    s->Have = want;
  }
  s->Taken = want;
  return s->Out.data();
}

}  // namespace vx
