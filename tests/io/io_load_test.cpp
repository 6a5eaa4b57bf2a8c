// TVantrixIO's load pipeline: format choice, retries, events and their order, resolution
// adjustment, attachment, header-only reads; and the BMP fuzzer's corpus replayed.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "codecs/bmp/bmp_builder.h"
#include "fuzz/bmp_harness.h"
#include "io/vantrix_io.h"

using namespace vx;
using namespace vxtest;
namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> SmallBmp(int w = 4, int h = 3, int32_t ppmX = 2835, int32_t ppmY = 2835) {
  TBmpSpec s;
  s.width = w; s.height = h; s.ppmX = ppmX; s.ppmY = ppmY;
  std::vector<std::vector<uint8_t>> rows;
  for (int y = 0; y < h; ++y) {
    std::vector<uint8_t> r;
    for (int x = 0; x < w; ++x) r.insert(r.end(), {uint8_t(x), uint8_t(y), 200});
    rows.push_back(r);
  }
  s.pixels = Rows(rows);
  return MakeBmp(s);
}

class IoLoadFiles : public ::testing::Test {
protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("vx_ioload_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string Write(const std::string& name, const std::vector<uint8_t>& data) {
    const fs::path p = dir / name;
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    return p.string();
  }
  fs::path dir;
};

// Records the events of a component in order.
struct TEventLog {
  std::vector<std::string> events;
  void Attach(TVantrixIO& io) {
    io.OnProgress = [this](TVXObject*, int per) { events.push_back("p" + std::to_string(per)); };
    io.OnFinishWork = [this](TVXObject*) { events.push_back("finish"); };
  }
  int Count(const std::string& e) const { return int(std::count(events.begin(), events.end(), e)); }
};

}  // namespace

TEST_F(IoLoadFiles, BmpEventsInOrder) {
  const std::string f = Write("a.bmp", SmallBmp(4, 3));
  TVantrixIO io;
  TEventLog log;
  log.Attach(io);
  ASSERT_TRUE(io.LoadFromFile(f, true));
  EXPECT_FALSE(io.Aborting());
  ASSERT_GE(log.events.size(), 3u);
  EXPECT_EQ(log.events.back(), "finish");
  EXPECT_EQ(log.Count("finish"), 1);
  // Percentages never go down, each appears once, then one more 100.
  std::vector<int> pers;
  for (size_t i = 0; i + 1 < log.events.size(); ++i) pers.push_back(std::stoi(log.events[i].substr(1)));
  EXPECT_EQ(pers.back(), 100);
  pers.pop_back();
  for (size_t i = 1; i < pers.size(); ++i) EXPECT_LT(pers[i - 1], pers[i]);
  EXPECT_EQ(io.Params().FileName, f);
  EXPECT_EQ(io.Params().FileType, fftBMP);
  EXPECT_EQ(io.VXBitmap()->Width(), 4);
  EXPECT_EQ(io.VXBitmap()->Pixels(1, 2), CreateRGB(200, 0, 1));  // stored row 0 is the bottom
}

TEST_F(IoLoadFiles, FormatChoiceAndRetry) {
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
    bool checkUnknown;
    bool ok;
    int32_t type;
    int finishes;
  } cases[] = {
      {"a.bmp", SmallBmp(), false, true, fftBMP, 1},
      {"bmp_named.pcx", SmallBmp(), true, true, fftBMP, 2},   // PCX fails, content retry reads BMP
      {"bmp_named.pcx", SmallBmp(), false, false, 0, 1},
      {"noext", SmallBmp(), true, true, fftBMP, 1},
      {"noext", SmallBmp(), false, false, 0, 1},
      {"junk.xyz", {1, 2, 3, 4, 5, 6, 7, 8}, true, false, 0, 1},
      {"broken.bmp", {'B', 'M', 1, 2, 3}, true, false, fftBMP, 2},  // BMP fails, then the content names nothing
  };
  for (const Case& c : cases) {
    const std::string f = Write(c.name, c.data);
    TVantrixIO io;
    TEventLog log;
    log.Attach(io);
    EXPECT_EQ(io.LoadFromFile(f, c.checkUnknown), c.ok) << c.name << " " << c.checkUnknown;
    EXPECT_EQ(io.Aborting(), !c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(io.Params().FileType, c.type) << c.name;
    }
    EXPECT_EQ(log.Count("finish"), c.finishes) << c.name << " " << c.checkUnknown;
  }
}

TEST(IoLoad, EmptyNameIdZeroAndNullBuffer) {
  TVantrixIO io;
  TEventLog log;
  log.Attach(io);
  EXPECT_FALSE(io.LoadFromFile(std::string(), 0));
  EXPECT_TRUE(io.Aborting());
  EXPECT_EQ(log.Count("finish"), 1);
  log.events.clear();
  EXPECT_FALSE(io.LoadFromFileFormat("whatever.bmp", 0));
  EXPECT_TRUE(log.events.empty());
  EXPECT_FALSE(io.LoadFromBuffer(nullptr, 10));
  EXPECT_TRUE(io.Aborting());
  EXPECT_TRUE(log.events.empty());
}

TEST(IoLoad, MissingFileOfKnownFormatRaises) {
  TVantrixIO io;
  EXPECT_ANY_THROW(io.LoadFromFile("/nonexistent/dir/x.bmp", fftBMP));
  EXPECT_TRUE(io.Aborting());
  EXPECT_FALSE(io.LoadFromFile("/nonexistent/dir/x.bmp", 0));  // detection finds nothing
}

TEST(IoLoad, FormatsWithoutReaderFailCleanly) {
  const uint8_t gif[] = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, ';'};
  TVantrixIO io;
  TEventLog log;
  log.Attach(io);
  EXPECT_FALSE(io.LoadFromBuffer(gif, sizeof gif, fftTIFF));
  EXPECT_TRUE(io.Aborting());
  EXPECT_EQ(log.Count("finish"), 1);
}

TEST(IoLoad, AutoAdjustDpi) {
  struct Case {
    int w, h;
    int32_t ppmX, ppmY;
    int wantW, wantH, wantDpi;
  } cases[] = {
      {100, 50, 7874, 3937, 100, 100, 200},  // 200 x 100 dpi
      {50, 100, 3937, 7874, 100, 100, 200},
      {30, 20, 3937, 3937, 30, 20, 100},     // square pixels: untouched
  };
  for (const Case& c : cases) {
    auto f = SmallBmp(c.w, c.h, c.ppmX, c.ppmY);
    TVantrixIO io;
    io.AutoAdjustDPI = true;
    ASSERT_TRUE(io.LoadFromBuffer(f.data(), int64_t(f.size())));
    EXPECT_EQ(io.VXBitmap()->Width(), c.wantW) << c.w << "x" << c.h;
    EXPECT_EQ(io.VXBitmap()->Height(), c.wantH) << c.w << "x" << c.h;
    EXPECT_EQ(io.Params().DpiX(), c.wantDpi);
    EXPECT_EQ(io.Params().DpiY(), c.wantDpi);
    EXPECT_EQ(io.Params().Width, c.wantW);
  }
}

TEST(IoLoad, DefaultDpiWhenTheFileHasNone) {
  auto f = SmallBmp(4, 3, 0, 0);
  TVantrixIO io;
  ASSERT_TRUE(io.LoadFromBuffer(f.data(), int64_t(f.size())));
  EXPECT_EQ(io.Params().DpiX(), 300);
  EXPECT_EQ(io.Params().DpiY(), 300);
}

TEST(IoLoad, AttachedBitmapAndOwnBitmap) {
  auto f = SmallBmp(5, 2);
  TVXBitmap target;
  {
    TVantrixIO io;
    io.SetAttachedVXBitmap(&target);
    ASSERT_TRUE(io.LoadFromBuffer(f.data(), int64_t(f.size())));
    EXPECT_EQ(io.VXBitmap(), &target);
  }
  EXPECT_EQ(target.Width(), 5);  // the component did not free a bitmap it does not own
  TVantrixIO io;
  io.SetAttachedVXBitmap(&target);
  io.SetAttachedVXBitmap(nullptr);
  EXPECT_NE(io.VXBitmap(), &target);
  ASSERT_TRUE(io.LoadFromBuffer(f.data(), int64_t(f.size())));
  EXPECT_EQ(io.VXBitmap()->Width(), 5);
}

TEST(IoLoad, AsyncLoadIntoAttachedBitmap) {
  TVXBitmap target;
  auto dir = fs::temp_directory_path() / ("vx_ioload_async_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string file = (dir / "a.bmp").string();
  auto f = SmallBmp(6, 4);
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(f.data()), std::streamsize(f.size()));
  TVantrixIO io;
  io.SetAttachedVXBitmap(&target);
  io.SetAsyncMode(true);
  std::atomic<int> finished{0};
  io.OnFinishWork = [&](TVXObject*) { ++finished; };
  EXPECT_TRUE(io.LoadFromFileBMP(file));  // handed to a worker
  io.WaitThreads(false);
  EXPECT_EQ(io.ThreadsCount(), 0);
  EXPECT_EQ(finished.load(), 1);
  EXPECT_FALSE(io.Aborting());
  EXPECT_EQ(target.Width(), 6);
  fs::remove_all(dir);
}

TEST(IoLoad, ParamsOnlyLeavesTheBitmap) {
  auto f = SmallBmp(7, 3);
  TVantrixIO io;
  ASSERT_TRUE(io.ParamsFromBuffer(f.data(), int64_t(f.size())));
  EXPECT_EQ(io.Params().Width, 7);
  EXPECT_EQ(io.Params().FileType, fftBMP);
  EXPECT_TRUE(io.VXBitmap()->IsEmpty());
  const uint8_t junk[] = {0, 1, 2, 3};
  EXPECT_FALSE(io.ParamsFromBuffer(junk, sizeof junk));
  EXPECT_EQ(io.Params().FileType, 0);
}

TEST(IoLoadFuzzCorpus, BmpSeedsPassTheFuzzerChecks) {
  const fs::path d = fs::path(VX_TEST_DATA_DIR).parent_path().parent_path() / "fuzz" / "corpus" / "bmp";
  std::error_code ec;
  ASSERT_TRUE(fs::is_directory(d, ec)) << d;
  int n = 0;
  for (const auto& e : fs::directory_iterator(d)) {
    std::ifstream in(e.path(), std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const char* failure = VXFuzzBmpCheck(bytes.data(), bytes.size());
    EXPECT_EQ(failure, nullptr) << e.path() << ": " << (failure ? failure : "");
    ++n;
  }
  EXPECT_GT(n, 0);
}
