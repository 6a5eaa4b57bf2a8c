// The normalisation of fetched TIFF rows: the horizontal predictor on 8- and 16-bit samples in
// either byte order (four-sample rows included), only with the compressions that take it, and
// the unpacking of sub-byte samples; the predictor of 8-bit RGB undone straight into blue, green,
// red at every row length.
#include <gtest/gtest.h>

#include <vector>

#include "codecs/tiff/tiff_fetch.h"

using namespace vx;

namespace {

TTIFFReaderContext Ctx(int Bits, int Compression, bool Little) {
  TTIFFReaderContext c;
  c.BitsPerSample = Bits;
  c.Predictor = 2;
  c.Compression = Compression;
  c.LittleEndian = Little;
  c.PhotometricInterpretation = 2;
  return c;
}

TEST(TiffFetch, PredictorOn16BitFourSampleRowsInEitherByteOrder) {
  // Two pixels of four 16-bit samples: the second pixel's samples are differences.
  const std::vector<uint16_t> first = {0x0102, 0xFFFF, 0x1000, 0x0001}, diff = {0x0001, 0x0002, 0xF000, 0x00FF};
  for (bool little : {true, false}) {
    std::vector<uint8_t> row;
    for (const auto* v : {&first, &diff})
      for (uint16_t s : *v) {
        row.push_back(uint8_t(little ? s : s >> 8));
        row.push_back(uint8_t(little ? s >> 8 : s));
      }
    const TTIFFReaderContext c = Ctx(16, 5, little);
    std::vector<uint8_t> out(row.size());
    const uint8_t* r = VXTIFFNormaliseRow(c, row.data(), 2, 4, out.data());
    auto at = [&](int i) { return little ? uint16_t(r[2 * i] | r[2 * i + 1] << 8) : uint16_t(r[2 * i] << 8 | r[2 * i + 1]); };
    EXPECT_EQ(at(4), 0x0103) << little;
    EXPECT_EQ(at(5), 0x0001) << little;  // wraps modulo 65536
    EXPECT_EQ(at(6), 0x0000) << little;
    EXPECT_EQ(at(7), 0x0100) << little;
  }
}

TEST(TiffFetch, PredictorOnlyWithLzwAndDeflate) {
  const std::vector<uint8_t> row = {10, 20, 30, 5, 5, 5};
  for (int compression : {1, 5, 8, 32946, 32773}) {
    const TTIFFReaderContext c = Ctx(8, compression, true);
    std::vector<uint8_t> out(row.size());
    const uint8_t* r = VXTIFFNormaliseRow(c, row.data(), 2, 3, out.data());
    const bool predicted = compression == 5 || compression == 8 || compression == 32946;
    EXPECT_EQ(r[3], predicted ? 15 : 5) << compression;
    EXPECT_EQ(r[5], predicted ? 35 : 5) << compression;
  }
}

TEST(TiffFetch, PredictorOn8BitRowsOfOneToFiveSamples) {
  // Each sample is the sum (mod 256) of its own differences along the row.
  for (int samples = 1; samples <= 5; ++samples) {
    const int width = 7;
    std::vector<uint8_t> row(size_t(width * samples)), expected(row.size());
    for (size_t i = 0; i < row.size(); ++i) row[i] = uint8_t(i * 37 + 200);
    for (size_t i = 0; i < row.size(); ++i)
      expected[i] = uint8_t(row[i] + (i >= size_t(samples) ? expected[i - size_t(samples)] : 0));
    const TTIFFReaderContext c = Ctx(8, 8, true);
    std::vector<uint8_t> out(row.size());
    const uint8_t* r = VXTIFFNormaliseRow(c, row.data(), width, samples, out.data());
    EXPECT_EQ(std::vector<uint8_t>(r, r + row.size()), expected) << samples;
    // In place, as the strip loop does with rows decoded into its buffer.
    std::vector<uint8_t> in(row);
    r = VXTIFFNormaliseRow(c, in.data(), width, samples, in.data());
    EXPECT_EQ(std::vector<uint8_t>(r, r + row.size()), expected) << samples;
  }
}

TEST(TiffFetch, SubByteSamplesUnpackedOneBytePerSample) {
  TTIFFReaderContext c = Ctx(4, 1, true);
  c.Predictor = 1;
  c.PhotometricInterpretation = 3;  // palette indexes are not scaled
  const std::vector<uint8_t> row = {0x12, 0x3F};
  std::vector<uint8_t> out(4);
  const uint8_t* r = VXTIFFNormaliseRow(c, row.data(), 2, 2, out.data());
  EXPECT_EQ(std::vector<uint8_t>(r, r + 4), (std::vector<uint8_t>{1, 2, 3, 15}));
}

TEST(TiffFetch, PredictorIntoBGRAtEveryLength) {
  // Lengths around the vector steps (four pixels, sixteen bytes read and written a step): every
  // pixel is the running sum of its differences, red and blue exchanged, and nothing past the
  // row's last pixel is written.
  for (int width = 1; width <= 41; ++width) {
    std::vector<uint8_t> in(size_t(width) * 3);
    for (size_t i = 0; i < in.size(); ++i) in[i] = uint8_t(i * 59 + width * 13 + 101);
    std::vector<uint8_t> expected(in.size());
    uint8_t sum[3] = {};
    for (int x = 0; x < width; ++x)
      for (int k = 0; k < 3; ++k) {
        sum[k] = uint8_t(sum[k] + in[size_t(x * 3 + k)]);
        expected[size_t(x * 3 + 2 - k)] = sum[k];
      }
    std::vector<uint8_t> out(in.size() + 16, 0xEE);
    VXTIFFUndoPredictorToBGR(in.data(), out.data(), width);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + long(in.size())), expected) << width;
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + long(in.size()), out.end()), std::vector<uint8_t>(16, 0xEE)) << width;
  }
}

}  // namespace
