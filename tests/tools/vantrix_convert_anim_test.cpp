// `vantrix convert` of an animation: every frame, with its delay and the loop count, goes to a
// format that holds several images (GIF to WebP and back); --index picks one frame, written as a
// still.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "io/image_list.h"
#include "io/vantrix_io.h"
#include "tests/tools/cli_test_util.h"

using vx::test::RunTool;
using vx::test::TRun;
namespace fs = std::filesystem;

namespace {

class ToolsConvertAnimation : public ::testing::Test {
protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("vx_convert_anim_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
    // Three frames of a square moving over a few colours, 100, 200 and 300 ms, played 3 more times.
    vx::TVXImageList images;
    for (int k = 0; k < 3; ++k) {
      auto b = std::make_shared<vx::TVXBitmap>(24, 16, vx::vx24RGB);
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x) b->SetPixels(x, y, vx::TRGB{uint8_t(x < 12 ? 40 : 200), 90, 10});
      for (int y = 4; y < 10; ++y)
        for (int x = 2 + 6 * k; x < 8 + 6 * k; ++x) b->SetPixels(x, y, vx::TRGB{255, 255, 0});
      auto p = std::make_shared<vx::TIOParams>();
      p->SetGIF_DelayTime(10 * (k + 1));
      images.Add(b, p);
    }
    vx::TVantrixIO io;
    io.Params().SetGIF_LoopCount(3);
    ASSERT_TRUE(io.SaveImagesToFile((dir / "anim.gif").string(), images)) << io.SaveError();
  }
  void TearDown() override { fs::remove_all(dir); }
  // The frames of a file as the library loads them: count, each delay (ms), the loop count.
  struct TFrames {
    int Count = 0, Loop = 0;
    std::vector<int> Delays;
  };
  TFrames Frames(const std::string& name) {
    vx::TVantrixIO io;
    vx::TVXImageList images;
    TFrames f;
    if (!io.LoadImagesFromFile((dir / name).string(), images)) return f;
    f.Count = images.Count();
    for (int k = 0; k < images.Count(); ++k) f.Delays.push_back(images[k].Params->ImageDelayTime());
    f.Loop = images[0].Params->LoopCountFor(images[0].Params->FileType());
    return f;
  }
  fs::path dir;
};

}  // namespace

TEST_F(ToolsConvertAnimation, GifToWebPAndBackKeepsTheAnimation) {
  TRun r = RunTool("convert --compression lossless anim.gif anim.webp", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  TFrames webp = Frames("anim.webp");
  EXPECT_EQ(webp.Count, 3);
  EXPECT_EQ(webp.Delays, (std::vector<int>{100, 200, 300}));
  EXPECT_EQ(webp.Loop, 3);
  r = RunTool("convert anim.webp again.gif", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  TFrames gif = Frames("again.gif");
  EXPECT_EQ(gif.Count, 3);
  EXPECT_EQ(gif.Delays, (std::vector<int>{100, 200, 300}));
  EXPECT_EQ(gif.Loop, 3);
}

TEST_F(ToolsConvertAnimation, IndexPicksOneFrameAsAStill) {
  TRun r = RunTool("convert --index 1 anim.gif one.webp", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Frames("one.webp").Count, 1);
  // A format of one image takes the first frame, as before; animated PNG keeps them all.
  r = RunTool("convert anim.gif first.bmp", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Frames("first.bmp").Count, 1);
  r = RunTool("convert anim.gif anim.png", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  const TFrames png = Frames("anim.png");
  EXPECT_EQ(png.Count, 3);
  EXPECT_EQ(png.Delays, (std::vector<int>{100, 200, 300}));
  EXPECT_EQ(png.Loop, 3);
}
