// What every writer owes the save pipeline, for the BMP, TGA, PCX, JPEG and GIF writers and each of
// their layouts: a stream that takes only N bytes fails the save with a reason at every N; a save by file
// name (the format from the extension) writes a file that loads back; progress reaches 100 and a
// cancel stops the save.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "io/vantrix_io.h"
#include "tests/codecs/writer_test_util.h"
#include "tests/test_files.h"

using namespace vx;

namespace {

struct TLayout {
  const char* name;
  int32_t type;
  const char* ext;
  TVXPixelFormat pf;
  bool alpha;
  std::function<void(TIOParams&)> options;
  bool lossy = false;  // the file loads back near the image, not equal to it
};

const std::vector<TLayout>& Layouts() {
  static const std::vector<TLayout> layouts = {
      {"BMP 24-bit", fftBMP, "bmp", vx24RGB, false, {}},
      {"BMP 32-bit alpha", fftBMP, "bmp", vx8g, true, {}},
      {"BMP 1-bit", fftBMP, "bmp", vx1g, false, {}},
      {"BMP RLE4", fftBMP, "bmp", vx8p, false, [](TIOParams& p) { p.SetBMP_Compression(ioBMP_RLE); }},
      {"TGA packed alpha", fftTGA, "tga", vx24RGB, true, {}},
      {"TGA plain palette", fftTGA, "tga", vx8p, false, [](TIOParams& p) { p.SetTGA_Compressed(false); }},
      {"PCX run-coded palette", fftPCX, "pcx", vx8p, false, {}},
      {"PCX plain 24-bit", fftPCX, "pcx", vx48RGB, false, [](TIOParams& p) { p.SetPCX_Compression(ioPCX_UNCOMPRESSED); }},
      {"JPEG 4:4:4", fftJPEG, "jpg", vx24RGB, false,
       [](TIOParams& p) { p.SetJPEG_Quality(95), p.SetJPEG_CromaSubsampling(ioJPEG_NONE); }, true},
      {"JPEG grey progressive, optimised, with metadata", fftJPEG, "jpg", vx16g, true,
       [](TIOParams& p) {
         p.SetJPEG_Quality(95), p.SetJPEG_Progressive(true), p.SetJPEG_OptimalHuffman(true);
         p.SetEXIF_Make("camera"), p.SetXMP_Info("<x/>"), p.IPTC_Info().AddStringItem(2, 120, "caption");
         p.JPEG_MarkerList().AddMarker(0xFE, "comment", 7);
       },
       true},
      {"JPEG CMYK with restarts", fftJPEG, "jpg", vxCMYK, false,
       [](TIOParams& p) { p.SetJPEG_Quality(95), p.SetJPEG_RestartInterval(1); }, true},
      {"GIF palette interlaced", fftGIF, "gif", vx8p, false, [](TIOParams& p) { p.SetGIF_Interlaced(true); }},
      {"GIF colour reduced with dithering", fftGIF, "gif", vx48RGB, false, [](TIOParams& p) { p.SetGIF_Dithering(true); }},
  };
  return layouts;
}

// A lossy file's pixels: each colour within MeanError of the image's on average.
void ExpectNearImage(TVXBitmap& Got, TVXBitmap& Want, double MeanError) {
  ASSERT_EQ(Got.Width(), Want.Width());
  ASSERT_EQ(Got.Height(), Want.Height());
  double sum = 0;
  for (int y = 0; y < Want.Height(); ++y)
    for (int x = 0; x < Want.Width(); ++x) {
      const TRGB g = Got.Pixels(x, y), w = Want.Pixels(x, y);
      sum += std::abs(g.r - w.r) + std::abs(g.g - w.g) + std::abs(g.b - w.b);
    }
  EXPECT_LE(sum / (3.0 * Want.Width() * Want.Height()), MeanError);
}

}  // namespace

TEST(Writers, AStreamThatTakesOnlyNBytesFailsTheSaveAtEveryN) {
  for (const TLayout& c : Layouts()) {
    SCOPED_TRACE(c.name);
    TVXBitmap src;
    test::FillTestImage(src, c.pf, 7, 3, c.alpha, 16);
    TVantrixIO io;
    io.SetAttachedVXBitmap(&src);
    if (c.options) c.options(io.Params());
    std::vector<uint8_t> whole;
    ASSERT_TRUE(io.SaveToBuffer(whole, c.type)) << io.SaveError();
    for (int64_t n = 0; n < int64_t(whole.size()); ++n) {
      test::TShortWriteStream s(n);
      ASSERT_FALSE(io.SaveToStream(s, c.type)) << "after " << n << " of " << whole.size();
      ASSERT_EQ(io.SaveError(), "the file could not be written: Stream write error") << "after " << n;
    }
    test::TShortWriteStream enough(int64_t(whole.size()));
    ASSERT_TRUE(io.SaveToStream(enough, c.type)) << io.SaveError();
    EXPECT_EQ(std::vector<uint8_t>(enough.Memory(), enough.Memory() + enough.Size()), whole);
  }
}

// SaveToFile with a name: the extension chooses the writer, an old file is replaced, the file
// loads back by its name. The image is held in memory, or in a file (rows mapped one at a time).
TEST(Writers, SaveToFileByNameLoadsBack) {
  test::TTempDir dir;
  for (const TLayout& c : Layouts())
    for (bool onDisk : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (onDisk ? " on disk" : ""));
      TVXBitmap src;
      if (onDisk) src.SetMinFileSize(0);  // any size goes to a file
      test::FillTestImage(src, c.pf, 23, 9, c.alpha, 16);
      ASSERT_EQ(src.Location(), onDisk ? vxFile : vxMemory);
      const std::string file = dir.File(std::string("image.") + c.ext);
      std::ofstream(file) << "an older file";
      TVantrixIO io;
      io.SetAttachedVXBitmap(&src);
      if (c.options) c.options(io.Params());
      ASSERT_TRUE(io.SaveToFile(file)) << io.SaveError();
      TVantrixIO back;
      back.Params().SetBMP_HandleTransparency(true);
      ASSERT_TRUE(back.LoadFromFile(file, true)) << back.LoadError();
      EXPECT_EQ(back.Params().FileType(), c.type);
      const bool alphaKept = c.alpha && c.type != fftPCX && c.type != fftJPEG;
      if (c.lossy) ExpectNearImage(*back.VXBitmap(), src, 8);
      else test::ExpectSameImage(*back.VXBitmap(), src, alphaKept ? src.AlphaChannel() : nullptr);
    }
  std::set<std::string> names;  // one file a format: no temporary file left
  for (const TLayout& c : Layouts()) names.insert(c.ext);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), std::ptrdiff_t(names.size()));
}

// Progress rises to 100 over a save; a cancel from the progress handler stops the writer at its
// next step, with the pipeline's reason.
TEST(Writers, ProgressReaches100AndACancelStopsTheSave) {
  for (const TLayout& c : Layouts()) {
    SCOPED_TRACE(c.name);
    TVXBitmap src;  // 3 MB of 24-bit pixels: writers that write pieces of 1 MB take 4 steps
    test::FillTestImage(src, c.pf, 1024, 1200, c.alpha, 16);
    TVantrixIO io;
    io.SetAttachedVXBitmap(&src);
    if (c.options) c.options(io.Params());
    std::vector<int> seen;
    io.OnProgress = [&](TVXObject*, int per) { seen.push_back(per); };
    std::vector<uint8_t> whole;
    ASSERT_TRUE(io.SaveToBuffer(whole, c.type)) << io.SaveError();
    // The writer's steps rise to 100; the pipeline reports 100 once more when it ends.
    ASSERT_GE(seen.size(), 5u);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(seen[seen.size() - 2], 100);

    int calls = 0;
    io.OnProgress = [&](TVXObject*, int) {
      if (++calls == 3) io.SetAborting(true);
    };
    TVXMemoryStream stream;
    EXPECT_FALSE(io.SaveToStream(stream, c.type));
    EXPECT_EQ(io.SaveError(), "the save was cancelled");
    EXPECT_EQ(calls, 4);  // the third step stops it, the pipeline's end is the fourth
    EXPECT_LT(stream.Size(), int64_t(whole.size()));
  }
}
