// The TIFF LZW row decoder through its hook shape: rows handed out one call at a time with the
// bytes past a row kept for the next call, early code-width changes up to 12 bits and Clear
// codes, both fill orders, a strip that starts without Clear, the code that defines itself, and
// the ends of the data: End of Information, a code beyond the table, truncation (no read past
// the strip), and the two corruptions that fail the row.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "codecs/common/packbits.h"
#include "codecs/tiff/tiff_lzw.h"
#include "codecs/tiff_lzw_encoder.h"

using namespace vx;
using namespace vxtest;
using TBytes = std::vector<uint8_t>;

namespace {

// Noise that compresses a little, so that the table fills and is cleared.
TBytes Noise(size_t n) {
  TBytes d(n);
  uint32_t s = 12345;
  for (auto& b : d) {
    s = s * 1103515245 + 12345;
    b = uint8_t((s >> 16) % 7 * 37);
  }
  return d;
}

// Decodes Rows rows of Line bytes from an exactly sized copy of Data (so a read past it is the
// sanitizer's to see); null rows stop it. Returns the rows' bytes and how many rows came back.
struct TDecoded {
  TBytes Bytes;
  int Rows = 0;
};

TDecoded Decode(const TBytes& Data, int Line, int Rows, int FillOrder = 1) {
  std::vector<uint8_t> src(Data);
  void* id = nullptr;
  VXTIFFLZWPrepare(&id, int64_t(src.size()));
  TDecoded out;
  static const uint8_t kNone = 0;
  for (int r = 0; r < Rows; ++r) {
    const uint8_t* row = VXTIFFLZWDecompress(src.empty() ? &kNone : src.data(), Line, &id, FillOrder);
    if (!row) break;
    out.Bytes.insert(out.Bytes.end(), row, row + Line);
    ++out.Rows;
  }
  EXPECT_EQ(VXTIFFLZWDecompress(nullptr, 0, &id, FillOrder), nullptr);
  EXPECT_EQ(id, nullptr);
  return out;
}

TEST(TiffLzw, RoundTripsRowByRowThroughEveryCodeWidth) {
  // 60000 bytes reach 12-bit codes and several Clears; rows of 997 bytes end mid-string.
  const TBytes plain = Noise(60000);
  const TBytes coded = EncodeTiffLzw(plain);
  const int line = 997, rows = int((plain.size() + line - 1) / line);
  const TDecoded d = Decode(coded, line, rows);
  ASSERT_EQ(d.Rows, rows);
  TBytes expected = plain;
  expected.resize(size_t(line) * rows, 0);  // past the data: zero
  EXPECT_EQ(d.Bytes, expected);
}

TEST(TiffLzw, LongStripsInShortAndLongRows) {
  // 400000 bytes: many Clears, and far more decoded than the decoder keeps between rows.
  const TBytes plain = Noise(400000);
  const TBytes coded = EncodeTiffLzw(plain);
  for (int line : {3001, 70001}) {
    const int rows = int((plain.size() + size_t(line) - 1) / size_t(line));
    const TDecoded d = Decode(coded, line, rows);
    ASSERT_EQ(d.Rows, rows) << line;
    TBytes expected = plain;
    expected.resize(size_t(line) * size_t(rows), 0);
    EXPECT_EQ(d.Bytes, expected) << line;
  }
}

TEST(TiffLzw, UnpreparedStateReadsUpToTheEndCode) {
  // The hook called without the size, as another caller might: the data's End code ends it (two
  // zero bytes after the data, as the three-byte code window may reach that far).
  const TBytes plain = Noise(20000);
  for (int order : {1, 2}) {
    TBytes coded = EncodeTiffLzw(plain);
    if (order == 2)
      for (auto& b : coded) b = VXReverseBits(b);
    coded.insert(coded.end(), {0, 0});
    void* id = nullptr;
    TBytes out;
    for (int r = 0; r < 21; ++r) {
      const uint8_t* row = VXTIFFLZWDecompress(coded.data(), 1000, &id, order);
      ASSERT_NE(row, nullptr);
      out.insert(out.end(), row, row + 1000);
    }
    VXTIFFLZWDecompress(nullptr, 0, &id, order);
    TBytes expected = plain;
    expected.resize(21000, 0);
    EXPECT_EQ(out, expected) << order;
  }
}

TEST(TiffLzw, FillOrder2ReversesEachByteFirst) {
  const TBytes plain = Noise(3000);
  TBytes coded = EncodeTiffLzw(plain);
  for (auto& b : coded) b = VXReverseBits(b);
  EXPECT_EQ(Decode(coded, 100, 30, 2).Bytes, plain);
}

TEST(TiffLzw, CodeDefiningItselfAndRunsOfOneByte) {
  // A run of one byte is coded almost entirely with codes equal to the next free code.
  const TBytes plain(5000, 'a');
  EXPECT_EQ(Decode(EncodeTiffLzw(plain), 500, 10).Bytes, plain);
}

TEST(TiffLzw, StripWithoutLeadingClearDecodesAsIfOnePreceded) {
  const TBytes plain = Noise(2000);
  EXPECT_EQ(Decode(EncodeTiffLzw(plain, {.LeadingClear = false}), 200, 10).Bytes, plain);
}

TEST(TiffLzw, DataEndingWithoutEndCodeOrCutShortGivesZeroRowsAfter) {
  const TBytes plain = Noise(2000);
  EXPECT_EQ(Decode(EncodeTiffLzw(plain, {.EndCode = false}), 200, 10).Bytes, plain);
  // Cut in half: the first rows decode, the rest is zero, nothing is read past the cut.
  TBytes coded = EncodeTiffLzw(plain);
  coded.resize(coded.size() / 2);
  const TDecoded d = Decode(coded, 200, 10);
  ASSERT_EQ(d.Rows, 10);
  EXPECT_TRUE(std::equal(d.Bytes.begin(), d.Bytes.begin() + 200, plain.begin()));
  EXPECT_EQ(d.Bytes.back(), 0);
  EXPECT_EQ(Decode({}, 10, 2).Bytes, TBytes(20, 0));
}

// Hand-made code streams: codes of 9 bits, most significant bit first.
TBytes Codes9(std::initializer_list<int> Codes) {
  TBytes out;
  uint32_t acc = 0;
  int bits = 0;
  for (int c : Codes) {
    acc = acc << 9 | uint32_t(c);
    bits += 9;
    while (bits >= 8) {
      out.push_back(uint8_t(acc >> (bits - 8)));
      bits -= 8;
    }
  }
  if (bits) out.push_back(uint8_t(acc << (8 - bits)));
  return out;
}

TEST(TiffLzw, CodeBeyondTheTableEndsTheDataQuietly) {
  // 'A' 'B' then 300 while the next free code is 259: the data ends there.
  const TDecoded d = Decode(Codes9({256, 'A', 'B', 300, 'C', 257}), 4, 1);
  ASSERT_EQ(d.Rows, 1);
  EXPECT_EQ(d.Bytes, (TBytes{'A', 'B', 0, 0}));
}

TEST(TiffLzw, NothingAfterTheEndOfTheDataIsDecodedInLaterRows) {
  // End of Information, or a code beyond the table, then more codes: the rows after are zero,
  // however many of them are asked for (far more bytes than one row and the longest string).
  for (int end : {257, 300}) {
    const TDecoded d = Decode(Codes9({256, 'A', 'B', end, 'C', 'D', 257}), 2, 3000);
    ASSERT_EQ(d.Rows, 3000) << end;
    TBytes expected(6000, 0);
    expected[0] = 'A';
    expected[1] = 'B';
    EXPECT_EQ(d.Bytes, expected) << end;
  }
}

TEST(TiffLzw, CorruptionFailsTheRow) {
  // Clear followed by a code not yet defined.
  EXPECT_EQ(Decode(Codes9({256, 258, 257}), 4, 1).Rows, 0);
  // A table growing past 4096 entries without a Clear.
  const TBytes plain = Noise(100000);
  const TDecoded d = Decode(EncodeTiffLzw(plain, {.ClearWhenFull = false}), 1000, 100);
  EXPECT_GT(d.Rows, 0);
  EXPECT_LT(d.Rows, 100);
}

}  // namespace
