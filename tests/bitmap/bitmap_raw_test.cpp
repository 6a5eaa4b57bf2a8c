// The raw record of TVXBitmap: its size and byte layout, round trips of every pixel format with
// palette, attributes, alignment and alpha channel, reading from blocks and streams, and the
// refusal of every malformed record without touching the bitmap.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/stream.h"
#include "bitmap/bitmap.h"
#include "bitmap/raw_record.h"
#include "fuzz/raw_harness.h"
#include "tests/setting_scope.h"
#include "tests/bitmap/raw_test_util.h"

using namespace vx;

namespace {

// Every row byte set from its position (padding included, so a round trip compares whole rows).
void FillRows(TVXBitmap& b, int seed) {
  // Writes Rowlen bytes per row, padding included, each seed + 31 * y + 7 * i truncated to a byte;
  // with seed 1, row 1, byte 2 holds 46.
  for (int y = 0; y < b.Height(); ++y) {
    auto* row = static_cast<uint8_t*>(b.ScanLine(y));
    for (int64_t i = 0; i < b.Rowlen(); ++i) row[i] = uint8_t(seed + 31 * y + 7 * i);
  }
}

// Reads from the block alone, with no stream, and takes the vector's length as the byte count the
// record must fit in.
bool Load(TVXBitmap& b, const std::vector<uint8_t>& r) { return b.LoadRAWFromBufferOrStream(r.data(), nullptr, int64_t(r.size())); }

// A bitmap with attributes off their defaults, for round trips.
void SetAttributes(TVXBitmap& b) {
  b.SetBlackValue(12.5);
  b.SetWhiteValue(200.25);
  // The channel offsets become -3, 2, 7 and 12, so ChannelOffset(3) reads 12 after a load.
  for (int i = 0; i < 4; ++i) b.SetChannelOffset(i, -3 + 5 * i);
  b.SetEnableChannelOffset(true);
  b.SetContrast(-17);
  b.SetFull(true);
}

template <typename T>
void Put(std::vector<uint8_t>& r, size_t at, T v) {
  // Copies v's bytes in host order to r[at] without growing the vector, so the caller must keep at
  // + sizeof v within r.
  std::memcpy(&r[at], &v, sizeof v);
}

}  // namespace

TEST(BitmapRaw, SizeFollowsRowsPaletteAndAlpha) {
  TVXBitmap b(2, 2, vx24RGB);
  // Rows of 2 * 3 = 6 bytes pad to 8 under the default 32-bit alignment, giving 2 * 8 = 16 row
  // bytes plus 76 fixed bytes: 20 of header, 55 of image fields and one alpha flag.
  EXPECT_EQ(b.CalcRAWSize(), 92);
  b.AlphaChannel();
  // The alpha channel adds its rows, 2 bytes padded to 4 twice, and one byte for its Full flag: 16
  // + 76 + 8 + 1 = 101.
  EXPECT_EQ(b.CalcRAWSize(), 101);
  TVXBitmap p(3, 5, vx8p);
  // vx8p rows of 3 bytes pad to 4, and the palette adds 256 entries of 3 bytes each.
  EXPECT_EQ(p.CalcRAWSize(), 4 * 5 + 3 * 256 + 76);
  // Rows of the record follow BitAlignment; the alpha rows are always padded to 32 bits.
  TVXBitmap g;
  g.SetBitAlignment(8);
  ASSERT_TRUE(g.Allocate(5, 3, vx8g));
  EXPECT_EQ(g.CalcRAWSize(), 5 * 3 + 76);
  g.AlphaChannel();
  // Alpha rows of 5 bytes pad to 8 even though the image rows use 8-bit alignment.
  EXPECT_EQ(g.CalcRAWSize(), 5 * 3 + 76 + 8 * 3 + 1);
  // 64-bit: a size beyond 4 GB is not wrapped.
  TVXBitmap big;
  big.SetIsVirtual(true);
  ASSERT_TRUE(big.Allocate(60000, 40000, vx24RGB));
  // Rows of 180000 bytes are already multiples of 4, and 180000 * 40000 is 7.2e9; the int64_t cast
  // keeps the expected product from overflowing int.
  EXPECT_EQ(big.CalcRAWSize(), int64_t(180000) * 40000 + 76);
}

TEST(BitmapRaw, WritesTheFieldsInTableOrder) {
  TVXBitmap b;
  b.SetBitAlignment(8);
  ASSERT_TRUE(b.Allocate(3, 2, vx8p));
  b.SetPalette(1, TRGB{1, 2, 3});
  b.SetPaletteUsed(17);
  SetAttributes(b);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) b.SetPixels_vx8(x, y, uint8_t(10 * y + x));
  b.SetFull(false);
  b.AlphaChannel()->SetPixels_vx8(2, 1, 99);
  // With Full false, the record's last byte is 0, which the final check reads.
  b.AlphaChannel()->SetFull(false);
  const std::vector<uint8_t> r = test::RawRecordOf(b);
  // Alignment 8 leaves the 3-byte rows unpadded, so the record holds 6 row bytes, 768 palette
  // bytes and 76 fixed bytes, then alpha rows of 3 bytes padded to 4, twice, and the Full byte.
  ASSERT_EQ(r.size(), size_t(3 * 2 + 3 * 256 + 76 + 4 * 2 + 1));
  EXPECT_EQ(std::string(r.begin(), r.begin() + 12), "TVXBITMAPRAW");
  auto i32 = [&](size_t at) { int32_t v; std::memcpy(&v, &r[at], 4); return v; };
  auto f64 = [&](size_t at) { double v; std::memcpy(&v, &r[at], 8); return v; };
  // After the 12-byte magic comes a 32-bit version of 0 at offset 12 and the palette entry count
  // at 16, then 3 bytes per entry from offset 20, so entry 1 sits at 23 to 25.
  EXPECT_EQ(i32(12), 0);
  EXPECT_EQ(i32(16), 256);
  EXPECT_EQ((std::vector<uint8_t>{r[23], r[24], r[25]}), (std::vector<uint8_t>{1, 2, 3}));  // entry 1: b, g, r
  const size_t p = 20 + 3 * 256;
  EXPECT_EQ(i32(p), 3);
  EXPECT_EQ(i32(p + 4), 2);
  EXPECT_EQ(r[p + 8], vx8p);
  EXPECT_EQ(r[p + 9], 0);
  EXPECT_EQ(i32(p + 10), 17);
  // Each offset follows from the widths before it: width and height take 4 bytes each, the format
  // and the next byte 1 each, PaletteUsed 4, the two doubles 8 each and the four channel offsets 4
  // each.
  EXPECT_EQ(f64(p + 14), 12.5);
  EXPECT_EQ(f64(p + 22), 200.25);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(i32(p + 30 + 4 * k), -3 + 5 * k);
  EXPECT_EQ(r[p + 46], 1);
  EXPECT_EQ(i32(p + 47), -17);
  EXPECT_EQ(i32(p + 51), 8);
  // Pixel rows begin at p + 55 with the top row first, so row 0 holds 0, 1, 2 and row 1 holds 10,
  // 11, 12.
  EXPECT_EQ((std::vector<uint8_t>(r.begin() + p + 55, r.begin() + p + 61)), (std::vector<uint8_t>{0, 1, 2, 10, 11, 12}));
  EXPECT_EQ(r[p + 61], 1);
  // Each alpha row takes 4 bytes, 3 padded to 32 bits, starting right after the flag at p + 62.
  EXPECT_EQ(r[p + 62 + 4 + 2], 99);  // alpha row 1, pixel 2
  EXPECT_EQ(r.back(), 0);            // the alpha channel's Full
}

TEST(BitmapRaw, RoundTripsEveryFormatAlignmentAndAlpha) {
  // Walks every format from vx1g to vx32RGB by value, each at four alignments, with and without
  // alpha.
  for (int f = vx1g; f <= vx32RGB; ++f) {
    for (int align : {8, 16, 32, 64}) {
      for (bool alpha : {false, true}) {
        SCOPED_TRACE(testing::Message() << VXPixelFormatName(TVXPixelFormat(f)) << " align " << align << " alpha " << alpha);
        TVXBitmap src;
        src.SetBitAlignment(align);
        ASSERT_TRUE(src.Allocate(7, 5, TVXPixelFormat(f)));
        FillRows(src, f + align);
        SetAttributes(src);
        if (alpha) {
          FillRows(*src.AlphaChannel(), 3);
          src.AlphaChannel()->SetFull(false);
        }
        const std::vector<uint8_t> r = test::RawRecordOf(src);
        // The destination starts with another size, another format and an alpha channel, and is
        // marked modified, so the load must replace every one of these.
        TVXBitmap dst(2, 2, vx24RGB);
        dst.AlphaChannel();
        dst.SetModified(true);
        ASSERT_TRUE(Load(dst, r));
        EXPECT_EQ(dst.Width(), 7);
        EXPECT_EQ(dst.Height(), 5);
        EXPECT_EQ(dst.PixelFormat(), TVXPixelFormat(f));
        EXPECT_EQ(dst.BitAlignment(), align);
        EXPECT_EQ(dst.HasAlphaChannel(), alpha);
        // Full reads true because SetAttributes set it, and the load leaves Modified false.
        EXPECT_TRUE(dst.Full());
        EXPECT_FALSE(dst.Modified());
        EXPECT_EQ(dst.ChannelOffset(3), 12);
        // Writing the loaded bitmap again must give the same bytes, row padding included, since
        // FillRows filled the padding too.
        EXPECT_EQ(test::RawRecordOf(dst), r);
      }
    }
  }
}

// Records of 16 MB and more are copied with stores that bypass the cache: every row, at every
// alignment of its start, must still arrive whole.
TEST(BitmapRaw, LargeRecordsRoundTrip) {
  // Rows of 2401 * 3 = 7203 bytes pad to 7204, so 2400 rows make 17,289,600 bytes, above 16 MiB
  // (16,777,216); since 7204 is not a multiple of 64, row starts fall at varying offsets within 64
  // bytes.
  TVXBitmap src(2401, 2400, vx24RGB);
  FillRows(src, 11);
  src.AlphaChannel()->SetPixels_vx8(2400, 2399, 5);
  const std::vector<uint8_t> r = test::RawRecordOf(src);
  ASSERT_GE(r.size(), size_t(16) << 20);
  TVXBitmap dst;
  ASSERT_TRUE(Load(dst, r));
  EXPECT_EQ(test::RawRecordOf(dst), r);
  EXPECT_EQ(dst.Alpha(2400, 2399), 5);
}

TEST(BitmapRaw, PaletteImageKeepsPaletteUsedAndIndexes) {
  TVXBitmap src(4, 3, vx8p);
  for (int i = 0; i < 256; ++i) src.SetPalette(i, TRGB{uint8_t(i), uint8_t(255 - i), uint8_t(i / 2)});
  // 40 of the 256 entries are marked used; the load must keep that count while still storing all
  // 256 entries.
  src.SetPaletteUsed(40);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) src.SetPixels_vx8(x, y, uint8_t(3 * x + 13 * y));
  TVXBitmap dst;
  ASSERT_TRUE(Load(dst, test::RawRecordOf(src)));
  EXPECT_EQ(dst.PaletteUsed(), 40);
  ASSERT_EQ(dst.GetPaletteLength(), 256);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(dst.GetPalette(i), src.GetPalette(i));
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(dst.Pixels_vx8(x, y), src.Pixels_vx8(x, y));

  // A record with fewer entries still gives a palette image all 256 (the rest black).
  std::vector<uint8_t> shortPal;
  {
    std::vector<uint8_t> r = test::RawRecordOf(src);
    shortPal.assign(r.begin(), r.begin() + 20);
    // Keeps the 20-byte header with the count set to 2 and the first two 3-byte entries, then
    // skips the rest of the 768-byte palette before taking the remaining fields.
    Put<int32_t>(shortPal, 16, 2);
    shortPal.insert(shortPal.end(), r.begin() + 20, r.begin() + 26);
    shortPal.insert(shortPal.end(), r.begin() + 20 + 768, r.end());
  }
  TVXBitmap few;
  ASSERT_TRUE(Load(few, shortPal));
  ASSERT_EQ(few.GetPaletteLength(), 256);
  EXPECT_EQ(few.GetPalette(1), src.GetPalette(1));
  EXPECT_EQ(few.GetPalette(2), (TRGB{0, 0, 0}));
}

TEST(BitmapRaw, StreamRecordsAtAnyPosition) {
  TVXBitmap src(9, 4, vx48RGB);
  FillRows(src, 5);
  src.AlphaChannel()->SetPixels_vx8(1, 1, 7);
  for (bool hasSize : {false, true}) {
    TVXMemoryStream s;
    s.WriteBuffer("xyz", 3);
    src.SaveRAWToBufferOrStream(nullptr, &s, hasSize);
    // With or without hasSize, the record takes exactly CalcRAWSize bytes after the 3-byte prefix.
    EXPECT_EQ(s.Size(), 3 + src.CalcRAWSize());
    // The bytes after the record check that the reader stops at the record's end and not at the
    // stream's end.
    s.WriteBuffer("tail", 4);
    s.SetPosition(3);
    TVXBitmap dst;
    ASSERT_TRUE(dst.LoadRAWFromBufferOrStream(nullptr, &s, 0));
    EXPECT_EQ(s.Position(), 3 + src.CalcRAWSize());
    EXPECT_EQ(test::RawRecordOf(dst), test::RawRecordOf(src));
  }
}

TEST(BitmapRaw, RecordWithoutAlphaRemovesTheChannel) {
  TVXBitmap src(3, 3, vx24RGB);
  TVXBitmap dst(3, 3, vx24RGB);
  // AlphaFill gives dst an alpha channel, which the record, written from a bitmap without one,
  // must remove.
  dst.AlphaFill(10);
  ASSERT_TRUE(Load(dst, test::RawRecordOf(src)));
  EXPECT_FALSE(dst.HasAlphaChannel());
}

// Malformed records: each is refused and the bitmap keeps its image.
TEST(BitmapRaw, RefusesMalformedRecordsLeavingTheBitmap) {
  TVXBitmap src(5, 3, vx24RGB);
  FillRows(src, 1);
  src.AlphaChannel()->SetPixels_vx8(0, 0, 1);
  const std::vector<uint8_t> good = test::RawRecordOf(src);
  const size_t info = 20;  // no palette
  // Rows of 5 * 3 = 15 bytes pad to 16, and three of them put the alpha flag at 20 + 55 + 48 =
  // 123.
  const size_t alphaFlag = info + 55 + 16 * 3;
  struct TCase {
    const char* Name;
    std::function<void(std::vector<uint8_t>&)> Spoil;
  };
  // The whole record is 149 bytes, so a palette count of 200 (600 bytes) and a height of 6 (96 row
  // bytes) both run past its end.
  const TCase cases[] = {
      {"negative version", [](auto& r) { Put<int32_t>(r, 12, -1); }},
      {"negative palette count", [](auto& r) { Put<int32_t>(r, 16, -1); }},
      {"palette of 257 entries", [](auto& r) { Put<int32_t>(r, 16, 257); }},
      {"palette beyond the bytes", [](auto& r) { Put<int32_t>(r, 16, 200); }},
      {"zero width", [&](auto& r) { Put<int32_t>(r, info, 0); }},
      {"negative height", [&](auto& r) { Put<int32_t>(r, info + 4, -3); }},
      {"pixel format 0", [&](auto& r) { r[info + 8] = 0; }},
      {"pixel format 11", [&](auto& r) { r[info + 8] = 11; }},
      {"alignment 0", [&](auto& r) { Put<int32_t>(r, info + 51, 0); }},
      {"alignment -32", [&](auto& r) { Put<int32_t>(r, info + 51, -32); }},
      {"alignment 12", [&](auto& r) { Put<int32_t>(r, info + 51, 12); }},
      {"huge alignment", [&](auto& r) { Put<int32_t>(r, info + 51, 1 << 30); }},
      {"rows beyond the bytes", [&](auto& r) { Put<int32_t>(r, info + 4, 6); }},
      {"huge size", [&](auto& r) { Put<int32_t>(r, info, 1 << 30); Put<int32_t>(r, info + 4, 1 << 30); }},
      {"alpha flag 2", [&](auto& r) { r[alphaFlag] = 2; }},
      {"alpha rows cut", [](auto& r) { r.resize(r.size() - 2); }},
      {"alpha Full missing", [](auto& r) { r.pop_back(); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<uint8_t> r = good;
    c.Spoil(r);
    TVXBitmap dst(2, 3, vx8g);
    FillRows(dst, 9);
    // A snapshot of the destination's own record: equal bytes afterwards show that size, format,
    // rows and attributes are all untouched.
    const std::vector<uint8_t> before = test::RawRecordOf(dst);
    EXPECT_FALSE(Load(dst, r));
    EXPECT_EQ(test::RawRecordOf(dst), before);
  }
  // Any other character in place of the magic, and every cut of the record.
  for (size_t i = 0; i < 12; ++i) {
    std::vector<uint8_t> r = good;
    // Toggling bit 0x20 turns each upper-case letter of the magic into lower case.
    r[i] ^= 0x20;
    TVXBitmap dst(2, 3, vx8g);
    dst.SetModified(true);
    EXPECT_FALSE(Load(dst, r)) << i;
    EXPECT_EQ(dst.Width(), 2);
    EXPECT_TRUE(dst.Modified()) << "a foreign record is not ours to mark";
  }
  // Every prefix shorter than the full record, starting from 0 bytes, is refused.
  for (size_t n = 0; n < good.size(); ++n) {
    TVXBitmap dst(2, 3, vx8g);
    EXPECT_FALSE(dst.LoadRAWFromBufferOrStream(good.data(), nullptr, int64_t(n))) << n;
    EXPECT_EQ(dst.Width(), 2) << n;
  }
}

TEST(BitmapRaw, ShortStreamAndSizeLimitFail) {
  TVXBitmap src(6, 6, vx24RGB);
  const std::vector<uint8_t> good = test::RawRecordOf(src);
  // A stream that cannot tell its size ends early: false, never true over missing rows.
  TVXFuzzUnsizedStream cut(good.data(), good.size() - 20);
  TVXBitmap dst;
  EXPECT_FALSE(dst.LoadRAWFromBufferOrStream(nullptr, &cut, 0));
  TVXFuzzUnsizedStream whole(good.data(), good.size());
  EXPECT_TRUE(dst.LoadRAWFromBufferOrStream(nullptr, &whole, 0));

  // A limit of 35 pixels is one below the record's 6 * 6 = 36, so the load is refused and small
  // keeps its width.
  test::SettingScope<int64_t> limit(&TVXVantrixGlobalSettings::MaxImagePixels,
                                    &TVXVantrixGlobalSettings::SetMaxImagePixels, 35);
  TVXBitmap small(2, 2, vx8g);
  EXPECT_FALSE(Load(small, good));
  EXPECT_EQ(small.Width(), 2);
}
