#include "codecs/tiff/tiff_ccitt.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "codecs/common/packbits.h"
#include "codecs/tiff/tiff_ccitt_codes.h"

namespace vx {

namespace {

// The strip's bits, most significant first (bytes bit-reversed for fill order 2), with zero
// bytes after them so that a 4-byte window at any position before the end stays inside.
class TBits {
public:
  void Load(const uint8_t* Data, int64_t Size, bool Reverse) {
    fData.assign(static_cast<size_t>(std::max<int64_t>(Size, 0)) + 4, 0);
    for (int64_t i = 0; i < Size; ++i) fData[size_t(i)] = Reverse ? VXReverseBits(Data[i]) : Data[i];
    fEnd = uint64_t(std::max<int64_t>(Size, 0)) * 8;
  }
  bool Exhausted() const { return Pos >= fEnd; }
  // The next N (at most 25) bits; bits past the end are zero. Only while not exhausted.
  uint32_t Peek(int N) const {
    const uint8_t* p = fData.data() + (Pos >> 3);
    const uint32_t w = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    return (w << (Pos & 7)) >> (32 - N);
  }
  void Skip(int N) { Pos += uint64_t(N); }
  // Skips 0 bits up to the next 1; the count of zeros, the 1 itself consumed. -1 when the data
  // ends first.
  int SkipZeros() {
    int n = 0;
    while (!Exhausted()) {
      if (Peek(1)) {
        Skip(1);
        return n;
      }
      Skip(1);
      ++n;
    }
    return -1;
  }
  uint64_t Pos = 0;

private:
  std::vector<uint8_t> fData;
  uint64_t fEnd = 0;
};

// One row being decoded: its changing elements (positions where the colour changes, the first
// one from white to black), kept strictly increasing: a run of no length removes the change
// before it instead of adding one.
struct TRow {
  int64_t Width = 0;
  std::vector<int64_t> Changes;
  int64_t A0 = 0;
  bool Black = false;
  bool Coded = false;  // a code other than EOL was read

  void Start(int64_t W) {
    Width = W;
    Changes.clear();
    A0 = 0;
    Black = false;
    Coded = false;
  }
  // The current colour runs to A1 (clamped into [A0, Width]) and the colour changes there.
  void ChangeAt(int64_t A1) {
    A1 = std::clamp(A1, A0, Width);
    if (!Changes.empty() && Changes.back() == A1) Changes.pop_back();
    else Changes.push_back(A1);
    A0 = A1;
    Black = !Black;
  }
  // N pixels of colour B from A0.
  void Pixels(int64_t N, bool B) {
    if (B != Black) ChangeAt(A0);
    A0 = std::min(A0 + N, Width);
  }
  // Packs the row, 1 for white: the runs between the changes alternate, white first.
  void Paint(uint8_t* Out, int64_t Bytes) const {
    std::memset(Out, 0xFF, static_cast<size_t>(Bytes));
    for (size_t i = 0; i < Changes.size(); i += 2) {
      const int64_t from = Changes[i], to = i + 1 < Changes.size() ? Changes[i + 1] : Width;
      if (from >= to) continue;
      // Bits from..to-1 cleared: the partial first and last bytes masked, whole bytes between
      // set at once.
      const int64_t first = from >> 3, last = (to - 1) >> 3;
      const uint8_t head = static_cast<uint8_t>(0xFF >> (from & 7));             // from's bit and after
      const uint8_t tail = static_cast<uint8_t>(0xFF << (7 - ((to - 1) & 7)));  // to-1's bit and before
      if (first == last) {
        Out[first] = static_cast<uint8_t>(Out[first] & ~(head & tail));
        continue;
      }
      Out[first] = static_cast<uint8_t>(Out[first] & ~head);
      if (last > first + 1) std::memset(Out + first + 1, 0, static_cast<size_t>(last - first - 1));
      Out[last] = static_cast<uint8_t>(Out[last] & ~tail);
    }
  }
};

struct TFaxState {
  TBits Bits;
  std::vector<int64_t> Ref;  // the reference line's changes; none before the first row (white)
  TRow Row;
};

enum TRowEnd { reWidth, reEOL, reData };

// Whether the next bits start an EOL (eleven 0 bits, then more 0 fill bits or the 1).
bool AtEOL(TBits& B) { return B.Peek(11) == 0; }

// Uncompressed mode (entered from either coding): literal pixels until an exit code, whose
// following bit gives the colour of the next run.
void Uncompressed(TBits& B, TRow& R) {
  while (!B.Exhausted() && R.A0 < R.Width) {
    const int zeros = B.SkipZeros();
    if (zeros < 0) return;
    if (zeros <= 4) {
      R.Pixels(zeros, false);
      R.Pixels(1, true);
    } else if (zeros == 5) {
      R.Pixels(5, false);
    } else if (zeros <= 10) {
      R.Pixels(zeros - 6, false);
      const bool black = !B.Exhausted() && B.Peek(1) != 0;
      B.Skip(1);
      if (black != R.Black) R.ChangeAt(R.A0);
      return;
    } else {
      return;
    }
  }
}

// One run (make-up codes and the terminating code) of the colour Black; -1 when the data ends
// or an EOL comes first. Patterns that are no code are skipped bit by bit.
int64_t ReadRun(TBits& B, bool Black) {
  int64_t run = 0;
  while (!B.Exhausted()) {
    if (AtEOL(B)) return -1;
    const TVXFaxCode& c = VXFaxRunCode(Black, B.Peek(kVXFaxLookupBits));
    if (c.Bits == 0) {
      B.Skip(1);
      continue;
    }
    B.Skip(c.Bits);
    run += c.Run;
    if (c.Run < 64) return run;
  }
  return -1;
}

// One-dimensional coding of a row from the bit position.
TRowEnd Decode1D(TBits& B, TRow& R) {
  bool pending = false;  // a make-up code waits for its terminating code
  int64_t run = 0;
  while (R.A0 < R.Width || pending) {
    if (B.Exhausted()) return reData;
    if (AtEOL(B)) {
      if (R.Coded) return reEOL;  // left for the next row
      B.SkipZeros();
      continue;
    }
    const uint32_t peek = B.Peek(kVXFaxLookupBits);
    const TVXFaxCode& c = VXFaxRunCode(R.Black, peek);
    if (c.Bits == 0) {
      if ((peek >> 1) == 0x00F) {  // 000000001111: uncompressed mode
        B.Skip(12);
        R.Coded = true;
        Uncompressed(B, R);
      } else if ((peek >> 2) == 1 || (peek >> 3) == 1 || (peek >> 4) == 1) {
        B.SkipZeros();  // 0...01 of 9 to 11 bits: nothing
      } else {
        B.Skip(1);
      }
      continue;
    }
    B.Skip(c.Bits);
    R.Coded = true;
    run += c.Run;
    pending = c.Run >= 64;
    if (!pending) {
      R.ChangeAt(R.A0 + run);
      run = 0;
    }
  }
  return reWidth;
}

// The first changing element of the reference line after A0 (at or after 0 for the row's first
// code) whose colour is the opposite of the current one, and the one after it; Width when none.
void FindB1B2(const std::vector<int64_t>& Ref, const TRow& R, bool First, size_t& Hint, int64_t& B1, int64_t& B2) {
  // Change i turns the line black when i is even: b1 turns it to the colour opposite R.Black.
  while (Hint > 0 && Ref[Hint - 1] > R.A0) --Hint;
  size_t i = Hint;
  while (i < Ref.size() && (First ? Ref[i] < R.A0 : Ref[i] <= R.A0)) ++i;
  if ((i & 1) != size_t(R.Black)) ++i;
  Hint = i > 0 ? i - 1 : 0;
  B1 = i < Ref.size() ? Ref[i] : R.Width;
  B2 = i + 1 < Ref.size() ? Ref[i + 1] : R.Width;
}

constexpr int kNoVertical = 4;

// a1 - b1 of the vertical mode code starting the top 7 bits (the longest vertical code) of 12, or
// kNoVertical.
constexpr auto kVerticalByTop7 = [] {
  std::array<int8_t, 128> t{};
  t.fill(int8_t(kNoVertical));
  for (int d = 0; d < 7; ++d) {
    const TVXFaxBits c = kVXFaxVertical[d];
    const int shift = 7 - c.Bits;
    for (int i = c.Code << shift; i < (c.Code + 1) << shift; ++i) t[size_t(i)] = int8_t(d - 3);
  }
  return t;
}();

int VerticalOffset(uint32_t Peek) { return kVerticalByTop7[Peek >> 5]; }

// Two-dimensional coding of a row against the reference line. G3 rows may switch to
// one-dimensional coding through the tag bit after an EOL at the row's start.
TRowEnd Decode2D(TBits& B, TRow& R, const std::vector<int64_t>& Ref, bool G3, bool FillAllowed) {
  size_t hint = 0;
  while (R.A0 < R.Width) {
    if (B.Exhausted()) return reData;
    const uint32_t peek = B.Peek(12);
    if ((peek >> 1) == 0) {  // eleven 0 bits: EOL, or fill before one
      if (peek == 0 && !FillAllowed) {
        B.Skip(12);
        continue;
      }
      if (R.Coded) return reEOL;  // left for the next row
      if (B.SkipZeros() < 0) return reData;
      if (G3) {
        if (B.Exhausted()) return reData;
        const bool oneD = B.Peek(1) != 0;
        B.Skip(1);
        if (oneD) return Decode1D(B, R);
      }
      continue;
    }
    const bool first = !R.Coded;
    R.Coded = true;
    int64_t b1 = 0, b2 = 0;
    const int vertical = VerticalOffset(peek);
    if (vertical != kNoVertical) {
      B.Skip(kVXFaxVertical[vertical + 3].Bits);
      FindB1B2(Ref, R, first, hint, b1, b2);
      R.ChangeAt(b1 + vertical);
    } else if (VXFaxStartsWith(peek, kVXFaxHorizontal)) {
      B.Skip(kVXFaxHorizontal.Bits);
      const bool black = R.Black;
      const int64_t r1 = ReadRun(B, black);
      if (r1 < 0) return B.Exhausted() ? reData : reEOL;
      R.ChangeAt(R.A0 + r1);
      const int64_t r2 = ReadRun(B, !black);
      if (r2 < 0) return B.Exhausted() ? reData : reEOL;
      R.ChangeAt(R.A0 + r2);
    } else if (VXFaxStartsWith(peek, kVXFaxPass)) {
      B.Skip(kVXFaxPass.Bits);
      FindB1B2(Ref, R, first, hint, b1, b2);
      R.A0 = std::clamp(b2, R.A0, R.Width);
    } else if ((peek >> 2) == 0xF) {  // 0000001111: uncompressed mode
      B.Skip(10);
      Uncompressed(B, R);
    } else if (peek == 0xF) {  // 000000001111: uncompressed mode
      B.Skip(12);
      Uncompressed(B, R);
    } else {
      R.Coded = !first;
      B.Skip(1);
    }
  }
  return reWidth;
}

TFaxState& StateOf(TTIFFStripState& S, const TTIFFReaderContext& C) {
  if (!S.Decoder) {
    auto f = std::make_shared<TFaxState>();
    f->Bits.Load(S.Data, S.Data ? S.Size : 0, C.FillOrder == 2);
    S.Decoder = f;
  }
  return *static_cast<TFaxState*>(S.Decoder.get());
}

enum TCoding { cMH, cG3, cG4 };

bool Fetch(TCoding Coding, const TTIFFReaderContext& C, TTIFFStripState& S, int64_t RowLength, int64_t Width,
           uint8_t* Buffer, const uint8_t*& RowOut) {
  TFaxState& f = StateOf(S, C);
  TRow& r = f.Row;
  r.Start(Width);
  RowOut = Buffer;
  TRowEnd end;
  if (Coding == cMH) {
    f.Bits.Pos = (f.Bits.Pos + 7) & ~uint64_t(7);  // every row starts on a byte
    end = Decode1D(f.Bits, r);
  } else if (Coding == cG3 && !(C.T4Options & 1)) {
    end = Decode1D(f.Bits, r);
  } else {
    end = Decode2D(f.Bits, r, f.Ref, Coding == cG3, Coding == cG3 || (C.T4Options & 4));
  }
  // Data that ends inside a black run leaves the rest of the row white: its length is unknown.
  if (end == reData && r.Black) r.ChangeAt(r.A0);
  r.Paint(Buffer, RowLength);
  f.Ref.swap(r.Changes);
  S.BitPos = static_cast<int64_t>(f.Bits.Pos);
  S.Consumed = static_cast<int64_t>((f.Bits.Pos + 7) / 8);
  return true;
}

}  // namespace

bool VXTIFFFetchModifiedHuffman(const TTIFFReaderContext& C, TTIFFStripState& S, int64_t, int64_t RowLength,
                                int64_t Width, uint8_t* Buffer, const uint8_t*& RowOut) {
  return Fetch(cMH, C, S, RowLength, Width, Buffer, RowOut);
}

bool VXTIFFFetchGroup3(const TTIFFReaderContext& C, TTIFFStripState& S, int64_t, int64_t RowLength, int64_t Width,
                       uint8_t* Buffer, const uint8_t*& RowOut) {
  return Fetch(cG3, C, S, RowLength, Width, Buffer, RowOut);
}

bool VXTIFFFetchGroup4(const TTIFFReaderContext& C, TTIFFStripState& S, int64_t, int64_t RowLength, int64_t Width,
                       uint8_t* Buffer, const uint8_t*& RowOut) {
  return Fetch(cG4, C, S, RowLength, Width, Buffer, RowOut);
}

}  // namespace vx
