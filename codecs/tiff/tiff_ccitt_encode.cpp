#include "codecs/tiff/tiff_ccitt_encode.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "codecs/tiff/tiff_ccitt_codes.h"

namespace vx {

namespace {

// Writes codes most significant bit first into Out, 64 bits at a time.
class TBitWriter {
public:
  explicit TBitWriter(std::vector<uint8_t>& Out) : fOut(Out) {}

  // The N (at most 32) low bits of Code, which has no bits above them.
  void Put(uint32_t Code, int N) {
    if (N < fFree) {
      fFree -= N;
      fAcc |= uint64_t(Code) << fFree;
      return;
    }
    const int over = N - fFree;  // bits that do not fit in the word any more
    fAcc |= uint64_t(Code) >> over;
    Store();
    fFree = 64 - over;
    fAcc = over ? uint64_t(Code) << fFree : 0;
  }
  void Put(TVXFaxBits B) { Put(B.Code, B.Bits); }
  // The bit position inside the current byte (0 on a byte boundary).
  int BitInByte() const { return (64 - fFree) & 7; }
  void Zeros(int N) {
    while (N > 0) {
      const int n = std::min(N, 32);
      Put(0, n);
      N -= n;
    }
  }
  void AlignToByte() { Zeros((8 - BitInByte()) & 7); }
  // Writes the bits held, the last byte filled with 0 bits.
  void Finish() {
    const int bytes = (64 - fFree + 7) / 8;
    for (int i = 0; i < bytes; ++i) fOut.push_back(uint8_t(fAcc >> (56 - 8 * i)));
    fAcc = 0;
    fFree = 64;
  }

private:
  void Store() {
    const size_t n = fOut.size();
    if (n + 8 > fOut.capacity()) fOut.reserve(std::max<size_t>(2 * fOut.capacity(), n + 256));
    fOut.resize(n + 8);
    uint8_t* p = fOut.data() + n;
    for (int i = 0; i < 8; ++i) p[i] = uint8_t(fAcc >> (56 - 8 * i));
  }

  std::vector<uint8_t>& fOut;
  uint64_t fAcc = 0;
  int fFree = 64;  // bits of fAcc not yet used, from the bottom
};

// A row's changing elements: the positions where the colour differs from the pixel before (the
// pixel before the first taken as white), so the first turns the row black, the second white
// and so on. Three copies of the width follow them, so that the element after the last (and
// the one after that) reads as the row's end.
class TChanges {
public:
  // Takes 64 pixels at a time: each pixel compared with the one before it (XOR with the word
  // shifted by one) marks the changes, which are then taken out highest bit first. Words with no
  // change (all white or all black) cost one test.
  void Find(const uint8_t* Row, int64_t Width) {
    At.clear();
    const int64_t rowBytes = (Width + 7) / 8, words = (Width + 63) / 64;
    uint64_t before = 1;  // the pixel before the row: white
    for (int64_t i = 0; i < words; ++i) {
      uint64_t w = 0;
      const int64_t at = i * 8;
      if (at + 8 <= rowBytes) {
        std::memcpy(&w, Row + at, 8);
        if constexpr (std::endian::native == std::endian::little) w = __builtin_bswap64(w);
      } else {  // the row's last bytes
        for (int64_t b = at; b < rowBytes; ++b) w |= uint64_t(Row[b]) << (56 - 8 * (b - at));
      }
      uint64_t t = w ^ (w >> 1 | before << 63);
      before = w & 1;
      if (i == words - 1 && Width % 64) t &= ~uint64_t(0) << (64 - Width % 64);  // the bits past the width
      while (t) {
        const int j = std::countl_zero(t);
        At.push_back(i * 64 + j);
        t ^= uint64_t(1) << (63 - j);
      }
    }
    Count = At.size();
    At.insert(At.end(), 3, Width);
  }
  // A row with no changes (all white).
  void White(int64_t Width) {
    At.assign(3, Width);
    Count = 0;
  }
  std::vector<int64_t> At;
  size_t Count = 0;  // the changes before the end copies
};

class TEncoder {
public:
  TEncoder(std::vector<uint8_t>& Out, int64_t Width)
      : fBits(Out), fWidth(Width), fWhite(VXFaxRunCodes(false)), fBlack(VXFaxRunCodes(true)) {}

  TBitWriter& Bits() { return fBits; }

  // A run of N pixels: make-up codes of 2560 while that much is left, a make-up code for the
  // multiple of 64 left, then the terminating code of the rest.
  void Run(bool Black, int64_t N) {
    const TVXFaxRunCodes& c = Black ? fBlack : fWhite;
    while (N >= kVXFaxLongestMakeUp) {
      fBits.Put(c.MakeUp[kVXFaxLongestMakeUp / 64]);
      N -= kVXFaxLongestMakeUp;
    }
    if (N >= 64) fBits.Put(c.MakeUp[N / 64]);
    fBits.Put(c.Terminating[N % 64]);
  }

  // The row as runs, white first (a white run of 0 when it starts black).
  void Code1D(const TChanges& Row) {
    int64_t from = 0;
    bool black = false;
    for (size_t i = 0; i < Row.Count; ++i) {
      Run(black, Row.At[i] - from);
      from = Row.At[i];
      black = !black;
    }
    Run(black, fWidth - from);
  }

  // The row against the reference row Ref: the changes of the row coded by their position
  // relative to those of Ref (vertical), by skipping Ref's (pass), or as two runs (horizontal).
  void Code2D(const TChanges& Row, const TChanges& Ref) {
    const std::vector<int64_t>& a = Row.At;
    const std::vector<int64_t>& b = Ref.At;
    int64_t a0 = -1;  // before the row's first pixel until the first code
    bool black = false;
    size_t ia = 0, ib = 0;
    while (a0 < fWidth) {
      // a1: the row's first change after a0; it turns the row to the colour other than a0's.
      while (a[ia] <= a0) ++ia;
      const int64_t a1 = a[ia];
      // b1: Ref's first change after a0 to the colour other than a0's (changes at even indexes
      // turn black); a vertical code may have moved a0 back before changes already passed.
      while (ib > 0 && b[ib - 1] > a0) --ib;
      while (b[ib] <= a0) ++ib;
      if ((ib & 1) != size_t(black)) ++ib;
      const int64_t b1 = b[ib], b2 = b[ib + 1];
      if (b2 < a1) {
        fBits.Put(kVXFaxPass);
        a0 = b2;
      } else if (a1 - b1 >= -3 && a1 - b1 <= 3) {
        fBits.Put(kVXFaxVertical[a1 - b1 + 3]);
        a0 = a1;
        black = !black;
      } else {
        const int64_t a2 = a[ia + 1];
        fBits.Put(kVXFaxHorizontal);
        Run(black, a1 - std::max<int64_t>(a0, 0));
        Run(!black, a2 - a1);
        a0 = a2;
      }
    }
  }

  // An EOL, after the fill bits that make it end on a byte when Align.
  void EOL(bool Align) {
    if (Align) fBits.Zeros((4 - fBits.BitInByte()) & 7);
    fBits.Put(kVXFaxEOL);
  }

private:
  TBitWriter fBits;
  int64_t fWidth;
  const TVXFaxRunCodes& fWhite;
  const TVXFaxRunCodes& fBlack;
};

}  // namespace

void VXFaxEncode(const TVXFaxEncodeOptions& O, const uint8_t* Rows, size_t Stride, int64_t Width, int64_t Height,
                 std::vector<uint8_t>& Out) {
  if (Width <= 0 || Height <= 0) return;
  TEncoder e(Out, Width);
  TChanges row, ref;  // ref starts with no changes: an imaginary white row
  ref.White(Width);
  const int k = std::max(O.K, 1);
  for (int64_t y = 0; y < Height; ++y) {
    row.Find(Rows + size_t(y) * Stride, Width);
    switch (O.Coding) {
      case TVXFaxCoding::ModifiedHuffman:
        e.Code1D(row);
        e.Bits().AlignToByte();
        break;
      case TVXFaxCoding::Group3_1D:
        e.EOL(O.ByteAlignEOL);
        e.Code1D(row);
        break;
      case TVXFaxCoding::Group3_2D: {
        const bool oneD = y % k == 0;
        e.EOL(O.ByteAlignEOL);
        e.Bits().Put(oneD ? 1 : 0, 1);
        if (oneD) e.Code1D(row);
        else e.Code2D(row, ref);
        break;
      }
      case TVXFaxCoding::Group4:
        e.Code2D(row, ref);
        break;
    }
    std::swap(row, ref);
  }
  if (O.Coding == TVXFaxCoding::Group4) {
    e.Bits().Put(kVXFaxEOL);
    e.Bits().Put(kVXFaxEOL);
  }
  e.Bits().Finish();
}

}  // namespace vx
