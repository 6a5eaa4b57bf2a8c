// The JPEG writer with restart markers on several threads: the file is byte for byte the one a
// single thread writes with the same settings (so its markers are numbered in order and libjpeg
// decodes it to the same pixels), for every sampling, grey and CMYK, sizes that leave a partial
// MCU row or column, and intervals that divide the image into uneven bands; settings the bands
// cannot serve still save as one thread does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "io/vantrix_io.h"
#include "tests/codecs/jpeg_restart_test_util.h"
#include "tests/codecs/jpeg_writer_test_util.h"

using namespace vx;

namespace {

using TBytes = std::vector<uint8_t>;

test::TSaved Save(TVXBitmap& b, int Threads, const std::function<void(TIOParams&)>& Options) {
  test::TJpegThreads threads(Threads);
  return test::SaveAs(b, fftJPEG, [&](TIOParams& p) {
    p.SetDpiX(0);
    p.SetDpiY(0);
    Options(p);
  });
}

TEST(JpegWriterBands, SameBytesAsOneThread) {
  struct TCase {
    const char* name;
    TVXPixelFormat pf;
    int w, h;
    TIOJPEGCromaSubsampling sampling;
    int restart;
    int threads;
  };
  const TCase cases[] = {
      {"4:2:0 every row", vx24RGB, 203, 77, ioJPEG_MEDIUM, 1, 2},
      {"4:2:0 every row, 4 threads", vx24RGB, 203, 177, ioJPEG_MEDIUM, 1, 4},
      {"4:2:0 every 3 rows, 3 threads", vx24RGB, 64, 300, ioJPEG_MEDIUM, 3, 3},
      {"4:2:2 every 2 rows", vx24RGB, 130, 95, ioJPEG_HIGH, 2, 2},
      {"4:4:4 every row, 32-bit", vx32RGB, 37, 61, ioJPEG_NONE, 1, 2},
      {"4:1:1 every 5 rows", vx24RGB, 99, 200, ioJPEG_LOW, 5, 2},
      {"grey every 2 rows", vx8g, 101, 83, ioJPEG_MEDIUM, 2, 2},
      {"CMYK every row", vxCMYK, 40, 41, ioJPEG_MEDIUM, 1, 2},
      {"9 intervals on 8 threads: a band each", vx24RGB, 16, 144, ioJPEG_MEDIUM, 1, 8},
      {"two intervals, one a single row", vx24RGB, 50, 17, ioJPEG_MEDIUM, 1, 2},
      {"one interval: one band", vx24RGB, 50, 16, ioJPEG_MEDIUM, 1, 2},
      {"interval beyond the image", vx24RGB, 50, 40, ioJPEG_MEDIUM, 10, 2},
  };
  test::TTempDir dir;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TVXBitmap src;
    test::FillPhotoLike(src, c.pf, c.w, c.h);
    auto options = [&](TIOParams& p) {
      p.SetJPEG_Quality(90);
      p.SetJPEG_CromaSubsampling(c.sampling);
      p.SetJPEG_RestartInterval(c.restart);
    };
    const test::TSaved one = Save(src, 1, options), many = Save(src, c.threads, options);
    ASSERT_TRUE(one.ok) << one.error;
    ASSERT_TRUE(many.ok) << many.error;
    EXPECT_TRUE(one.bytes == many.bytes) << "sizes " << one.bytes.size() << " and " << many.bytes.size();
    // The markers count up modulo 8 from RST0, one per interval but the last.
    const TBytes markers = test::RestartMarkers(many.bytes);
    for (size_t i = 0; i < markers.size(); ++i) ASSERT_EQ(markers[i], 0xD0 + i % 8) << "marker " << i;
    // libjpeg's own decoder reads it without a warning.
    const std::string file = dir.File("bands.jpg");
    test::WriteBytes(file, many.bytes);
    EXPECT_EQ(test::RunCommand("/usr/bin/djpeg -outfile /dev/null " + file + " 2>&1"), "");
  }
}

// Settings that need the whole image at once (progressive, optimised tables, smoothing), metadata
// in the first band, and a palette image (rows looked up one by one) give the one-thread file too.
TEST(JpegWriterBands, OtherSettingsGiveTheOneThreadFile) {
  struct TCase {
    const char* name;
    TVXPixelFormat pf;
    std::function<void(TIOParams&)> options;
  };
  const TCase cases[] = {
      {"progressive", vx24RGB, [](TIOParams& p) { p.SetJPEG_Progressive(true); }},
      {"optimised tables", vx24RGB, [](TIOParams& p) { p.SetJPEG_OptimalHuffman(true); }},
      {"smoothing", vx24RGB, [](TIOParams& p) { p.SetJPEG_Smooth(20); }},
      {"palette", vx8p, [](TIOParams&) {}},
      {"metadata", vx24RGB, [](TIOParams& p) {
         p.SetDpiX(72), p.SetDpiY(72);
         p.SetEXIF_Artist("someone");
         p.SetXMP_Info("<x:xmpmeta xmlns:x='adobe:ns:meta/'/>");
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TVXBitmap src;
    test::FillPhotoLike(src, c.pf, 120, 90);
    auto options = [&](TIOParams& p) {
      p.SetJPEG_RestartInterval(1);
      c.options(p);
    };
    const test::TSaved one = Save(src, 1, options), many = Save(src, 2, options);
    ASSERT_TRUE(one.ok) << one.error;
    ASSERT_TRUE(many.ok) << many.error;
    EXPECT_TRUE(one.bytes == many.bytes) << "sizes " << one.bytes.size() << " and " << many.bytes.size();
  }
}

// On two threads a stream that takes only part of the file fails the save as on one thread; the
// progress rises to 100, and a cancel stops the save with the one-thread reason.
TEST(JpegWriterBands, ShortStreamProgressAndCancel) {
  TVXBitmap src;
  test::FillPhotoLike(src, vx24RGB, 160, 200);
  test::TJpegThreads threads(2);
  TVantrixIO io;
  io.SetAttachedVXBitmap(&src);
  io.Params().SetJPEG_RestartInterval(1);
  std::vector<int> seen;
  io.OnProgress = [&](TVXObject*, int per) { seen.push_back(per); };
  TBytes whole;
  ASSERT_TRUE(io.SaveToBuffer(whole, fftJPEG)) << io.SaveError();
  ASSERT_FALSE(seen.empty());
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_EQ(seen.back(), 100);
  io.OnProgress = nullptr;
  for (int64_t n = 0; n < int64_t(whole.size()); n += 251) {
    test::TShortWriteStream s(n);
    ASSERT_FALSE(io.SaveToStream(s, fftJPEG)) << "after " << n << " of " << whole.size();
    ASSERT_EQ(io.SaveError(), "the file could not be written: Stream write error") << "after " << n;
  }
  io.OnProgress = [&](TVXObject*, int) { io.SetAborting(true); };
  EXPECT_FALSE(io.SaveToBuffer(whole, fftJPEG));
  EXPECT_EQ(io.SaveError(), "the save was cancelled");
}

}  // namespace
