// TVantrixIO's save pipeline: the format by extension or id, the failure channel, the temporary
// file that replaces the target only when complete, streams and buffers, asynchronous saves; and
// every registered writer against a stream that fails part way.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/exception.h"
#include "io/file_formats.h"
#include "io/vantrix_io.h"
#include "io/writer.h"
#include "tests/codecs/writer_test_util.h"
#include "tests/test_files.h"

using namespace vx;
using vx::test::TShortWriteStream;
namespace fs = std::filesystem;

namespace {

// A format of the tests' own (id 4321, extension VXT): its writer writes the image's first row in
// 16-byte pieces, then fails, throws or stops as the test asks.
enum class TTestWriterEnd { Complete, Abort, Throw, Warn };
TTestWriterEnd gWriterEnd = TTestWriterEnd::Complete;
constexpr int32_t kTestFormat = 4321;

void TestWriter(TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress) {
  const auto* row = static_cast<const uint8_t*>(Bitmap.ScanLine(0));
  const int64_t n = Bitmap.Width() * 3;
  for (int64_t done = 0; done < n; done += 16) {
    Stream.WriteBuffer(row + done, std::min<int64_t>(16, n - done));
    if (Progress.fOnProgress) Progress.fOnProgress(Progress.Sender, int(done * 100 / n));
    if (VXAborted(Progress)) return;
  }
  switch (gWriterEnd) {
    case TTestWriterEnd::Complete: break;
    case TTestWriterEnd::Abort: VXAbort(Progress, "the test writer gives up"); break;
    case TTestWriterEnd::Throw: throw EVXException("Stream write error");
    case TTestWriterEnd::Warn: VXAddWarning(IOParams, "the test format drops nothing"); break;
  }
}

class IoSave : public ::testing::Test {
protected:
  void SetUp() override {
    gWriterEnd = TTestWriterEnd::Complete;
    VXRegisterFileFormat(std::make_unique<TVXFileFormatInfo>(kTestFormat, "Test Image", "VXT", false, TPreviewParams{},
                                                             nullptr, &TestWriter, nullptr));
    dir = fs::temp_directory_path() / ("vx_iosave_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
    bitmap.Allocate(40, 2, vx24RGB);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 120; ++x) static_cast<uint8_t*>(bitmap.ScanLine(y))[x] = uint8_t(x * 2 + y);
    io.SetAttachedVXBitmap(&bitmap);
  }
  void TearDown() override {
    VXUnregisterFileFormat(kTestFormat);
    fs::remove_all(dir);
  }
  std::string Path(const std::string& name) const { return (dir / name).string(); }
  void WriteOld(const std::string& file) const {
    std::ofstream(file, std::ios::binary) << "the old file";
  }
  // The folder's entries: a failed save must leave no temporary file behind.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    return names;
  }
  std::vector<uint8_t> FirstRow() { return {static_cast<uint8_t*>(bitmap.ScanLine(0)), static_cast<uint8_t*>(bitmap.ScanLine(0)) + 120}; }

  fs::path dir;
  TVXBitmap bitmap;
  TVantrixIO io;
};

}  // namespace

TEST_F(IoSave, ByExtensionByIdAndIntoMemory) {
  const std::string file = Path("a.vxt");
  ASSERT_TRUE(io.SaveToFile(file)) << io.SaveError();
  EXPECT_EQ(test::ReadFileBytes(file), FirstRow());
  EXPECT_TRUE(io.SaveError().empty());
  const std::string other = Path("b.dat");
  ASSERT_TRUE(io.SaveToFile(other, kTestFormat)) << io.SaveError();
  EXPECT_EQ(test::ReadFileBytes(other), FirstRow());
  std::vector<uint8_t> buffer;
  ASSERT_TRUE(io.SaveToBuffer(buffer, kTestFormat));
  EXPECT_EQ(buffer, FirstRow());
  TVXMemoryStream stream;
  ASSERT_TRUE(io.SaveToStream(stream, kTestFormat));
  EXPECT_EQ(stream.Size(), 120);
}

// Saves that cannot start say why and create nothing.
TEST_F(IoSave, RefusedSavesSayWhyAndCreateNothing) {
  struct TCase {
    const char* name;
    std::function<bool()> save;
    const char* reason;
  };
  TVXBitmap empty;
  TVantrixIO emptyIO;
  emptyIO.SetAttachedVXBitmap(&empty);
  const TCase cases[] = {
      {"unknown extension", [&] { return io.SaveToFile(Path("a.qqq")); }, "\".qqq\" names no image format"},
      {"no extension", [&] { return io.SaveToFile(Path("noext")); }, "has no extension naming its format"},
      {"no name", [&] { return io.SaveToFile(std::string()); }, "no file name"},
      {"unknown id", [&] { return io.SaveToFile(Path("a.vxt"), 4999); }, "unknown file format"},
      {"no writer", [&] { return io.SaveToFile(Path("a.cur"), fftCUR); }, "cannot write Windows Cursor files"},
      {"placeholder writer", [&] { return io.SaveToFile(Path("a.psd")); }, "cannot write Photoshop PSD files"},
      {"empty image", [&] { return emptyIO.SaveToFile(Path("a.vxt")); }, "no image to save"},
  };
  for (const TCase& c : cases) {
    TVantrixIO& who = std::string(c.name) == "empty image" ? emptyIO : io;
    EXPECT_FALSE(c.save()) << c.name;
    EXPECT_NE(who.SaveError().find(c.reason), std::string::npos) << c.name << ": " << who.SaveError();
    EXPECT_TRUE(who.Aborting()) << c.name;
  }
  EXPECT_TRUE(Entries().empty());
}

// Whatever ends a save early, the file it was replacing stays as it was and no temporary file is
// left.
TEST_F(IoSave, AFailedSaveLeavesTheOldFileIntact) {
  const std::string file = Path("keep.vxt");
  struct TCase {
    const char* name;
    TTestWriterEnd end;
    bool cancel;
    const char* reason;
  };
  const TCase cases[] = {
      {"writer aborts", TTestWriterEnd::Abort, false, "the test writer gives up"},
      {"stream error", TTestWriterEnd::Throw, false, "the file could not be written: Stream write error"},
      {"user cancels", TTestWriterEnd::Complete, true, "the save was cancelled"},
  };
  for (const TCase& c : cases) {
    WriteOld(file);
    gWriterEnd = c.end;
    io.OnProgress = c.cancel ? [this](TVXObject*, int per) { if (per > 20) io.SetAborting(true); } : TVXProgressEvent{};
    EXPECT_FALSE(io.SaveToFile(file)) << c.name;
    EXPECT_EQ(io.SaveError(), c.reason) << c.name;
    std::ifstream in(file);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "the old file") << c.name;
    EXPECT_EQ(Entries(), std::vector<std::string>{"keep.vxt"}) << c.name;
  }
}

TEST_F(IoSave, AFolderThatCannotTakeFilesFailsTheSave) {
  EXPECT_FALSE(io.SaveToFile(Path("missing/a.vxt")));
  EXPECT_NE(io.SaveError().find("cannot create a file in"), std::string::npos) << io.SaveError();
  // /proc takes no new files, whoever asks (root included).
  EXPECT_FALSE(io.SaveToFile("/proc/vx_save_test.vxt"));
  EXPECT_NE(io.SaveError().find("cannot create a file in /proc"), std::string::npos) << io.SaveError();
  EXPECT_FALSE(io.SaveToFile(dir.string() + "/", kTestFormat));  // a folder is not replaced
  EXPECT_TRUE(fs::is_directory(dir));
}

// A successful save replaces the file in one step: the file keeps its permissions, a link keeps
// pointing at the file it named, and the warnings of the save are in the parameters record.
TEST_F(IoSave, ReplacingKeepsPermissionsLinksAndReportsWarnings) {
  const std::string file = Path("p.vxt");
  WriteOld(file);
  ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
  const std::string link = Path("link.vxt");
  fs::create_symlink(file, link);
  gWriterEnd = TTestWriterEnd::Warn;
  ASSERT_TRUE(io.SaveToFile(link)) << io.SaveError();
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(test::ReadFileBytes(file), FirstRow());
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(io.Params().Warnings(), std::vector<std::string>{"the test format drops nothing"});
  gWriterEnd = TTestWriterEnd::Complete;
  ASSERT_TRUE(io.SaveToFile(file));
  EXPECT_TRUE(io.Params().Warnings().empty());  // each save starts the list anew
}

TEST_F(IoSave, AsyncSaveWorksOnACopyAndFinishes) {
  io.SetAsyncMode(true);
  std::atomic<int> finished{0};
  io.OnFinishWork = [&](TVXObject*) { ++finished; };
  const std::vector<uint8_t> expected = FirstRow();
  const std::string file = Path("async.vxt");
  EXPECT_TRUE(io.SaveToFile(file));
  static_cast<uint8_t*>(bitmap.ScanLine(0))[0] ^= 0xFF;  // the caller goes on changing the image
  io.WaitThreads(false);
  EXPECT_EQ(finished.load(), 1);
  EXPECT_FALSE(io.Aborting()) << io.SaveError();
  EXPECT_EQ(test::ReadFileBytes(file), expected);
}

// Every writer in the registry: a stream that takes only N bytes fails the save with a reason,
// whatever N is, and the bitmap is not changed by any save.

TEST(IoSaveWriters, EveryWriterFailsOnAShortStreamAndLeavesTheBitmap) {
  VXFinalizeFileFormats();  // rebuilt with start-up's coder hooks, whatever tests before left installed
  const TVXPixelFormat formats[] = {vx1g, vx8p, vx8g, vx16g, vx24RGB, vx48RGB, vxCMYK, vx32f};
  for (int i = 0; i < VXFileFormatCount(); ++i) {
    const TVXFileFormatInfo* e = VXFileFormatAt(i);
    if (!VXHasWriter(e)) continue;
    for (TVXPixelFormat pf : formats) {
      TVXBitmap bitmap(9, 5, pf);
      for (int y = 0; y < 5; ++y) {
        auto* row = static_cast<uint8_t*>(bitmap.ScanLine(y));
        for (int x = 0; x < bitmap.Rowlen(); ++x) row[x] = uint8_t(x * 37 + y * 11);
      }
      if (pf == vx32f)
        for (int y = 0; y < 5; ++y)
          for (int x = 0; x < 9; ++x) static_cast<float*>(bitmap.ScanLine(y))[x] = float(x) / 9;
      TVXBitmap before;
      before.Assign(&bitmap);
      TVantrixIO io;
      io.SetAttachedVXBitmap(&bitmap);
      std::vector<uint8_t> whole;
      ASSERT_TRUE(io.SaveToBuffer(whole, e->FileType())) << e->FullName() << " " << VXPixelFormatName(pf) << ": " << io.SaveError();
      ASSERT_FALSE(whole.empty()) << e->FullName();
      EXPECT_EQ(bitmap.PixelFormat(), pf) << e->FullName();
      for (int y = 0; y < 5; ++y)
        EXPECT_EQ(std::memcmp(bitmap.ScanLine(y), before.ScanLine(y), size_t(bitmap.Rowlen())), 0) << e->FullName();
      const int64_t step = std::max<int64_t>(1, int64_t(whole.size()) / 40);
      for (int64_t n = 0; n < int64_t(whole.size()); n += step) {
        TShortWriteStream s(n);
        EXPECT_FALSE(io.SaveToStream(s, e->FileType())) << e->FullName() << " " << VXPixelFormatName(pf) << " after " << n;
        EXPECT_FALSE(io.SaveError().empty());
      }
    }
  }
}
