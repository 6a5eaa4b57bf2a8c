// TVantrixIO's load pipeline: format choice, retries, events and their order, resolution
// adjustment, attachment, header-only reads; and the BMP fuzzer's corpus replayed.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "codecs/bmp/bmp_builder.h"
#include "base/exception.h"
#include "fuzz/bmp_harness.h"
#include "io/vantrix_io.h"
#include "tests/test_files.h"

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
  EXPECT_EQ(io.Params().FileName(), f);
  EXPECT_EQ(io.Params().FileType(), fftBMP);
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
      EXPECT_EQ(io.Params().FileType(), c.type) << c.name;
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

// Every way a load or header read fails leaves a reason the user can read, also where the
// exception of a file that cannot be opened reaches the caller. Each component has just loaded a
// file, so a path that sets no reason or no abort flag shows.
TEST_F(IoLoadFiles, EveryFailedLoadSaysWhy) {
  const std::string gone = (dir / "gone.bmp").string(), goneNoExt = (dir / "gone").string();
  fs::create_directories(dir / "folder");
  const std::string folder = (dir / "folder").string();
  const std::string junk = Write("junk.xyz", {1, 2, 3, 4, 5, 6, 7, 8});
  const std::string bmpFile = Write("a.bmp", SmallBmp());
  const std::string kUnknown = "unknown or unsupported file format";
  using TLoad = std::function<bool(TVantrixIO&)>;
  const struct {
    const char* name;
    TLoad load;
    bool raises;
    std::string reason;
  } cases[] = {
      {"missing file of a known format", [&](TVantrixIO& io) { return io.LoadFromFile(gone, int32_t(fftBMP)); }, true, "no such file"},
      {"missing file by name", [&](TVantrixIO& io) { return io.LoadFromFile(gone, true); }, true, "no such file"},
      {"missing file, per-format load", [&](TVantrixIO& io) { return io.LoadFromFileBMP(gone); }, true, "no such file"},
      {"missing file to detect", [&](TVantrixIO& io) { return io.LoadFromFile(goneNoExt, true); }, false, "no such file"},
      {"missing file, id 0", [&](TVantrixIO& io) { return io.LoadFromFile(goneNoExt, 0); }, false, "no such file"},
      {"folder", [&](TVantrixIO& io) { return io.LoadFromFileAuto(folder); }, false, "is a directory"},
      {"header of a missing file by extension", [&](TVantrixIO& io) { return io.ParamsFromFile(gone, true); }, true, "no such file"},
      {"header of a missing file to detect", [&](TVantrixIO& io) { return io.ParamsFromFile(goneNoExt, false); }, false, "no such file"},
      {"content of no format", [&](TVantrixIO& io) { return io.LoadFromFile(junk, true); }, false, kUnknown},
      {"header of no format", [&](TVantrixIO& io) { return io.ParamsFromFile(junk, false); }, false, kUnknown},
      {"id 0 without detection", [&](TVantrixIO& io) { return io.LoadFromFileFormat(bmpFile, 0); }, false, kUnknown},
      {"stream, id 0 without detection", [&](TVantrixIO& io) { TVXMemoryStream s(nullptr, 0); return io.LoadFormatFromStream(s, 0); }, false, kUnknown},
      {"null buffer", [&](TVantrixIO& io) { return io.LoadFromBuffer(nullptr, 10); }, false, "no data"},
      {"header of a null buffer", [&](TVantrixIO& io) { return io.ParamsFromBuffer(nullptr, 10); }, false, "no data"},
      {"empty name, per-format load", [&](TVantrixIO& io) { return io.LoadFromFileBMP(""); }, false, "no file name"},
  };
  const std::vector<uint8_t> bmp = SmallBmp();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TVantrixIO io;
    ASSERT_TRUE(io.LoadFromBuffer(bmp.data(), int64_t(bmp.size())));
    bool raised = false;
    try {
      EXPECT_FALSE(c.load(io));
    } catch (const EVXException&) {
      raised = true;
    }
    EXPECT_EQ(raised, c.raises);
    EXPECT_TRUE(io.Aborting());
    EXPECT_EQ(io.LoadError(), c.reason);
  }
}

namespace {

// A view standing in for the image view: its current layer's bitmap, whether it claims to have
// one, and whether it loads in the background.
struct TStubView : IVXIOView {
  TVXComponent component;
  TVXBitmap* bitmap = nullptr;
  bool valid = true, async = false;
  TVXComponent* IOViewComponent() override { return &component; }
  TVXBitmap* IOViewBitmap() override { return bitmap; }
  bool IOViewBitmapValid() override { return valid; }
  void IOViewCreateBitmap() override {}
  bool IOViewAsyncLoading() override { return async; }
  void IOViewWaitForImageReady() override {}
  bool IOViewHasParent() override { return false; }
  void IOViewUpdate() override {}
  void IOViewImageChange() override {}
  void IOViewPostMessage(int, int) override {}
  void IOViewImageLoaded(TVXObject*) override {}
  int IOViewLayersCount() override { return 1; }
  void IOViewSetLayers(TVXReadLayerList&, bool) override {}
  void IOViewClearModified() override {}
};

}  // namespace

// A view without a bitmap: the exception reaches the caller and the reason stays; a layer that
// claims a bitmap it has not leaves the component with none, and every load then says so.
TEST_F(IoLoadFiles, LoadsIntoAViewWithoutABitmapSayWhy) {
  const std::vector<uint8_t> bmp = SmallBmp();
  const std::string file = Write("a.bmp", bmp);
  TStubView view;
  view.valid = false;
  TVantrixIO io;
  io.SetAttachedVantrix(&view);
  try {
    io.LoadFromBuffer(bmp.data(), int64_t(bmp.size()));
    ADD_FAILURE() << "no exception";
  } catch (const EVXException& e) {
    EXPECT_STREQ(e.what(), "Active layer does not contain bitmap");
  }
  EXPECT_TRUE(io.Aborting());
  EXPECT_EQ(io.LoadError(), "Active layer does not contain bitmap");

  view.valid = true;  // and still no bitmap
  const std::function<bool()> loads[] = {
      [&] { return io.LoadFromBuffer(bmp.data(), int64_t(bmp.size())); },  // finds it has none on the way
      [&] { return io.LoadFromBuffer(bmp.data(), int64_t(bmp.size())); },  // has none from the start
      [&] { return io.LoadFromFile(file, int32_t(fftBMP)); },
      [&] { return io.LoadFromFileBMP(file); },
  };
  for (size_t i = 0; i < std::size(loads); ++i) {
    SCOPED_TRACE(i);
    io.SetAborting(false);
    EXPECT_FALSE(loads[i]());
    EXPECT_TRUE(io.Aborting());
    EXPECT_EQ(io.LoadError(), "no bitmap to load into");
  }
}

// A per-format load is the core load: a view that loads in the background gets it on a worker
// thread, as LoadFromFile gives it.
TEST_F(IoLoadFiles, PerFormatLoadsFollowTheViewAsTheCoreDoes) {
  const std::string file = Write("a.bmp", SmallBmp(6, 5));
  const std::function<bool(TVantrixIO&)> loads[] = {
      [&](TVantrixIO& io) { return io.LoadFromFile(file, int32_t(fftBMP)); },
      [&](TVantrixIO& io) { return io.LoadFromFileBMP(file); },
      [&](TVantrixIO& io) { return io.LoadFromFileFormat(file, fftBMP); },
  };
  for (size_t i = 0; i < std::size(loads); ++i) {
    SCOPED_TRACE(i);
    TVXBitmap target;
    TStubView view;
    view.bitmap = &target;
    view.async = true;
    TVantrixIO io;
    io.SetAttachedVantrix(&view);
    std::atomic<int> onWorker{0};
    io.OnFinishWork = [&](TVXObject*) { onWorker = io.InWorkerThread() ? 1 : -1; };
    EXPECT_TRUE(loads[i](io));
    io.WaitThreads(false);
    EXPECT_EQ(onWorker.load(), 1);
    EXPECT_EQ(target.Width(), 6);
    EXPECT_FALSE(io.AsyncMode());  // forced for the load only
  }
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

// A failed load leaves the bitmap as the reader left it: untouched (but for its alpha channel,
// which every load removes first) when the reader stopped before writing, the picture decoded so
// far when corrupt data stopped it. The parameters it read stay, the others keep the previous
// file's values; and the same component then loads the next file as usual.
TEST(IoLoad, FailedLoadLeavesTheBitmapAsReadAndTheNextLoadWorks) {
  TBmpSpec prev;  // 3 x 2, 32 bits, one pixel half transparent
  prev.width = 3; prev.bpp = 32;
  prev.pixels = {10, 20, 30, 128, 1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 11, 12, 13, 255, 14, 15, 16, 255};
  const std::vector<uint8_t> previous = MakeBmp(prev);
  const TRGB prevPixel = CreateRGB(30, 20, 10);  // bottom-left

  std::vector<uint8_t> cut = SmallBmp(6, 4);
  cut.resize(cut.size() - 20);
  TBmpSpec rle;  // 4 x 2: the first stored row decodes, then a move past the image
  rle.width = 4; rle.bpp = 8; rle.compression = 1; rle.palette = {0x000000, 0xFF0000};
  rle.pixels = {4, 1, 0, 0, 0, 2, 0, 5, 0, 1};
  TIcoSpec emptyDir;
  emptyDir.count = 0;
  TIcoSpec shortIcon;  // colour rows cut off
  shortIcon.xorRows = {1, 2, 3, 255};
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
    int32_t type;
    bool untouched;  // else the bitmap holds the new picture so far
    int paramsW;
  } cases[] = {
      {"not a bitmap", [] { auto f = SmallBmp(); f[1] = 'X'; return f; }(), fftBMP, true, 3},
      {"rows cut short", cut, fftBMP, true, 6},
      {"RLE move past the image", MakeBmp(rle), fftBMP, false, 4},
      {"icon directory without images", MakeIco(emptyDir), fftICO, true, 3},
      {"icon rows cut short", MakeIco(shortIcon), fftICO, true, 2},
  };
  TVantrixIO io;
  io.Params().SetBMP_HandleTransparency(true);
  TEventLog log;
  log.Attach(io);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(io.LoadFromBuffer(previous.data(), int64_t(previous.size())));
    ASSERT_TRUE(io.VXBitmap()->HasAlphaChannel());
    log.events.clear();
    EXPECT_FALSE(io.LoadFromBuffer(c.data.data(), int64_t(c.data.size()), c.type));
    EXPECT_TRUE(io.Aborting());
    EXPECT_EQ(log.Count("finish"), 1);
    TVXBitmap& b = *io.VXBitmap();
    EXPECT_FALSE(b.HasAlphaChannel());
    EXPECT_EQ(io.Params().Width(), c.paramsW);
    if (c.untouched) {
      EXPECT_EQ(b.Width(), 3);
      EXPECT_EQ(b.Height(), 2);
      EXPECT_EQ(b.Pixels(0, 1), prevPixel);
    } else {
      ASSERT_EQ(b.Width(), 4);
      ASSERT_EQ(b.Height(), 2);
      EXPECT_EQ(b.Pixels(3, 1), CreateRGB(255, 0, 0));  // the decoded bottom row
      EXPECT_EQ(b.Pixels(3, 0), CreateRGB(0, 0, 0));
    }
  }
  // A file that cannot be opened raises; the component still loads the next one.
  EXPECT_ANY_THROW(io.LoadFromFile("/nonexistent/dir/x.bmp", int32_t(fftBMP)));
  log.events.clear();
  ASSERT_TRUE(io.LoadFromBuffer(previous.data(), int64_t(previous.size())));
  EXPECT_FALSE(io.Aborting());
  EXPECT_EQ(log.Count("finish"), 1);
  EXPECT_EQ(io.VXBitmap()->Pixels(0, 1), prevPixel);
  ASSERT_TRUE(io.VXBitmap()->HasAlphaChannel());
  EXPECT_EQ(io.VXBitmap()->Alpha(0, 1), 128);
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
    io.SetAutoAdjustDPI(true);
    ASSERT_TRUE(io.LoadFromBuffer(f.data(), int64_t(f.size())));
    EXPECT_EQ(io.VXBitmap()->Width(), c.wantW) << c.w << "x" << c.h;
    EXPECT_EQ(io.VXBitmap()->Height(), c.wantH) << c.w << "x" << c.h;
    EXPECT_EQ(io.Params().DpiX(), c.wantDpi);
    EXPECT_EQ(io.Params().DpiY(), c.wantDpi);
    EXPECT_EQ(io.Params().Width(), c.wantW);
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

// ---- suspending worker threads ----------------------------------------------------------------

namespace {

// Waits (a bounded time) until Cond holds.
template <class F>
bool WaitFor(F Cond) {
  for (int i = 0; i < 20000 && !Cond(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return Cond();
}

// An asynchronous load into an attached bitmap whose progress handler is slow, so that the load
// is still running when the test acts on it.
struct TSlowLoad {
  TVXBitmap target;
  std::unique_ptr<TVantrixIO> io = std::make_unique<TVantrixIO>();
  std::atomic<int> reports{0};
  std::atomic<bool> finished{false};
  explicit TSlowLoad(const std::string& File) {
    io->SetAttachedVXBitmap(&target);
    io->SetAsyncMode(true);
    io->OnProgress = [this](TVXObject*, int) {
      ++reports;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    };
    io->OnFinishWork = [this](TVXObject*) { finished = true; };
    EXPECT_TRUE(io->LoadFromFileBMP(File));
    EXPECT_TRUE(WaitFor([this] { return reports > 0; })) << "the worker never reported";
  }
};

}  // namespace

TEST_F(IoLoadFiles, SuspendStopsWorkersUntilResumed) {
  const std::string f = Write("tall.bmp", SmallBmp(8, 3000));  // about a hundred progress reports
  for (int attempt = 0; attempt < 3; ++attempt) {
    TSlowLoad load(f);
    load.io->SuspendThreads();
    if (load.finished) continue;  // the load ended before the request reached it: try again
    const int stoppedAt = load.reports;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(load.reports.load(), stoppedAt) << "a suspended worker went on";
    EXPECT_FALSE(load.finished);
    EXPECT_EQ(load.io->ThreadsCount(), 1);
    EXPECT_TRUE(load.io->AsyncRunning());
    load.io->SuspendThreads();  // already stopped: returns at once
    load.io->ResumeThreads();
    ASSERT_TRUE(WaitFor([&] { return load.io->ThreadsCount() == 0; }));
    EXPECT_TRUE(load.finished);
    EXPECT_GT(load.reports.load(), stoppedAt);
    EXPECT_FALSE(load.io->Aborting());
    ASSERT_EQ(load.target.Height(), 3000);
    EXPECT_EQ(load.target.Pixels(1, 0), CreateRGB(200, uint8_t(2999), 1));  // the last stored row
    return;
  }
  FAIL() << "the load always ended before it could be suspended";
}

// Waiting for suspended workers, or freeing their component, lets them finish instead of
// waiting forever; and a worker may use the thread controls itself.
TEST_F(IoLoadFiles, SuspendedWorkersStillEnd) {
  const std::string f = Write("tall.bmp", SmallBmp(8, 3000));
  for (bool free : {false, true}) {
    TSlowLoad load(f);
    load.io->SuspendThreads();
    if (free) load.io.reset();
    else load.io->WaitThreads(false);
    EXPECT_TRUE(load.finished) << free;
    EXPECT_EQ(load.target.Height(), 3000) << free;
  }
  {
    TVXBitmap target;
    TVantrixIO io;
    io.SetAttachedVXBitmap(&target);
    io.SetAsyncMode(true);
    std::atomic<int> count{-1};
    std::atomic<bool> inWorker{false};
    io.OnProgress = [&](TVXObject*, int per) {
      if (per != 100 || count >= 0) return;
      io.SuspendThreads();
      io.ResumeThreads();
      io.WaitThreads(false);
      inWorker = io.InWorkerThread();
      count = io.ThreadsCount();
    };
    EXPECT_TRUE(io.LoadFromFileBMP(f));
    io.WaitThreads(false);
    EXPECT_EQ(count.load(), 1);
    EXPECT_TRUE(inWorker);
    EXPECT_FALSE(io.InWorkerThread());
    EXPECT_EQ(target.Height(), 3000);
  }
}

TEST(IoLoad, ParamsOnlyLeavesTheBitmap) {
  auto f = SmallBmp(7, 3);
  TVantrixIO io;
  ASSERT_TRUE(io.ParamsFromBuffer(f.data(), int64_t(f.size())));
  EXPECT_EQ(io.Params().Width(), 7);
  EXPECT_EQ(io.Params().FileType(), fftBMP);
  EXPECT_TRUE(io.VXBitmap()->IsEmpty());
  const uint8_t junk[] = {0, 1, 2, 3};
  EXPECT_FALSE(io.ParamsFromBuffer(junk, sizeof junk));
  EXPECT_EQ(io.Params().FileType(), 0);
}

TEST(IoLoadFuzzCorpus, BmpSeedsPassTheFuzzerChecks) { test::ExpectFuzzSeedsPass("bmp", VXFuzzBmpCheck); }
