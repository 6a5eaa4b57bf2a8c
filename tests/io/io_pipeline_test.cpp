// The reader seam: every reader, built-in or registered at run time, runs through one pipeline
// (reset, reader boundary, default DPI, mask to alpha, file name and id, events) and a failed load
// says why. Also the reader toolkit every reader shares (field reads, size check).
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "codecs/common/fields.h"
#include "codecs/common/image_size.h"
#include "io/file_formats.h"
#include "io/reader.h"
#include "io/vantrix_io.h"
#include "settings/global_settings.h"
#include "tests/io/file_formats_test_util.h"

using namespace vx;

namespace {

constexpr int32_t kTestFormat = 4100;
constexpr int32_t kNoReaderFormat = 4101;

// What the test reader does; set by each test before the load.
enum class TReaderAction { Succeed, Abort, AbortSilently, Throw, ThrowBadAlloc };
TReaderAction gAction = TReaderAction::Succeed;
std::string gSeenFileName;
int32_t gSeenFileType = -1;

// A 3 x 2 vx24RGB image whose first stream byte is its grey level, with a mask whose left column
// is transparent; no resolution (the pipeline gives the default).
void TestReader(TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& Params, TProgressRec& Progress, bool Preview) {
  gSeenFileName = Params.FileName();
  gSeenFileType = Params.FileType();
  Params.SetWidth(3);
  Params.SetHeight(2);
  Params.SetDpiX(0);
  Params.SetDpiY(1);
  switch (gAction) {
    case TReaderAction::Abort: VXAbort(Progress, "first reason"); VXAbort(Progress, "second reason"); return;
    case TReaderAction::AbortSilently: *Progress.Aborting = true; return;
    case TReaderAction::Throw: throw std::runtime_error("the stream broke");
    case TReaderAction::ThrowBadAlloc: throw std::bad_alloc();
    case TReaderAction::Succeed: break;
  }
  if (Preview) return;
  uint8_t grey = 0;
  if (!VXReadU8(Stream, grey)) {
    VXAbort(Progress, "no data");
    return;
  }
  Bitmap.Allocate(3, 2, vx24RGB);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) Bitmap.SetPixels_vx24RGB(x, y, TRGB{grey, grey, grey});
  Progress.AlphaMask = std::make_unique<TVXMask>();
  Progress.AlphaMask->AllocateBits(3, 2, 8);
  Progress.AlphaMask->Fill(255);
  for (int y = 0; y < 2; ++y) Progress.AlphaMask->GetScanLine(y)[0] = 0;
}

class IoPipeline : public ::testing::Test {
protected:
  void SetUp() override {
    test::ResetFileFormatRegistry();
    VXRegisterFileFormat(std::make_unique<TVXFileFormatInfo>(kTestFormat, "Test Image", "VXTEST", false, TPreviewParams{},
                                                             &TestReader, nullptr, nullptr));
    VXRegisterFileFormat(std::make_unique<TVXFileFormatInfo>(kNoReaderFormat, "Unreadable Image", "VXNONE", true,
                                                             TPreviewParams{}, &VXInternalReadImageStream, nullptr,
                                                             nullptr));
    gAction = TReaderAction::Succeed;
    gSeenFileName = "unset";
    gSeenFileType = -1;
  }
  void TearDown() override { test::ResetFileFormatRegistry(); }

  bool Load(TVantrixIO& io, int32_t Format = kTestFormat) {
    const uint8_t data[] = {77};
    TVXMemoryStream s(data, sizeof data);
    return io.LoadFromStream(s, Format);
  }
};

}  // namespace

TEST_F(IoPipeline, ARegisteredReaderGetsTheWholePipeline) {
  TVantrixIO io;
  int finished = 0;
  io.OnFinishWork = [&](TVXObject*) { ++finished; };
  ASSERT_TRUE(Load(io));
  EXPECT_EQ(io.LoadError(), "");
  // The reader saw its id (streams have no file name); the record keeps both afterwards.
  EXPECT_EQ(gSeenFileType, kTestFormat);
  EXPECT_EQ(gSeenFileName, "");
  EXPECT_EQ(io.Params().FileType(), kTestFormat);
  // Resolutions the reader left below 2 take the global defaults.
  EXPECT_EQ(io.Params().DpiX(), VXGlobalSettings().DefaultDPIX());
  EXPECT_EQ(io.Params().DpiY(), VXGlobalSettings().DefaultDPIY());
  // The returned mask became the alpha channel.
  TVXBitmap& b = *io.VXBitmap();
  ASSERT_TRUE(b.HasAlphaChannel());
  EXPECT_EQ(b.Alpha(0, 0), 0);
  EXPECT_EQ(b.Alpha(1, 0), 255);
  EXPECT_EQ(b.Pixels_vx24RGB(2, 1).r, 77);
  EXPECT_EQ(finished, 1);
}

// Every way a reader can fail ends the load the same way: false, the abort flag, one finish
// event, and a reason.
TEST_F(IoPipeline, ReaderFailuresBecomeTheLoadErrorAndTheEventsStillFire) {
  struct Case {
    TReaderAction action;
    const char* reason;
  };
  const Case cases[] = {
      {TReaderAction::Abort, "first reason"},
      {TReaderAction::AbortSilently, "the load was cancelled"},
      {TReaderAction::Throw, "the image could not be read: the stream broke"},
      {TReaderAction::ThrowBadAlloc, "not enough memory for the image"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    TVantrixIO io;
    int finished = 0;
    io.OnFinishWork = [&](TVXObject*) { ++finished; };
    gAction = c.action;
    EXPECT_FALSE(Load(io));
    EXPECT_TRUE(io.Aborting());
    EXPECT_EQ(io.LoadError(), c.reason);
    EXPECT_EQ(finished, 1);
    // The same component loads normally afterwards, and the reason is gone.
    gAction = TReaderAction::Succeed;
    EXPECT_TRUE(Load(io));
    EXPECT_EQ(io.LoadError(), "");
  }
}

TEST_F(IoPipeline, LoadsThatNeverReachAReaderSayWhy) {
  TVantrixIO io;
  EXPECT_FALSE(io.LoadFromFile("", kTestFormat));
  EXPECT_EQ(io.LoadError(), "no file name");
  const uint8_t junk[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  EXPECT_FALSE(io.LoadFromBuffer(junk, sizeof junk));
  EXPECT_EQ(io.LoadError(), "unknown or unsupported file format");
  EXPECT_FALSE(io.LoadFromBuffer(nullptr, 0));
  EXPECT_EQ(io.LoadError(), "no data");
  EXPECT_FALSE(Load(io, kNoReaderFormat));
  EXPECT_EQ(io.LoadError(), "this build cannot read Unreadable Image files");
  EXPECT_FALSE(io.LoadFormatFromStream(*std::make_unique<TVXMemoryStream>(junk, sizeof junk), 4999));
  EXPECT_EQ(io.LoadError(), "unknown or unsupported file format");
  EXPECT_FALSE(io.LoadFromFile("http://example.org/a.png", 0));
  EXPECT_EQ(io.LoadError(), "loading from a URL is not supported");
}

TEST_F(IoPipeline, HeaderOnlyReadsRunTheReaderInPreviewAndKeepTheReason) {
  TVantrixIO io;
  const uint8_t data[] = {1};
  TVXMemoryStream s(data, sizeof data);
  ASSERT_TRUE(io.ParamsFromStream(s, kTestFormat));
  EXPECT_EQ(io.Params().Width(), 3);
  EXPECT_TRUE(io.VXBitmap()->IsEmpty());
  gAction = TReaderAction::Throw;
  TVXMemoryStream s2(data, sizeof data);
  EXPECT_FALSE(io.ParamsFromStream(s2, kTestFormat));
  EXPECT_EQ(io.LoadError(), "the image could not be read: the stream broke");
}

// The built-in formats read today come from the table of built-in readers, not placeholders.
TEST_F(IoPipeline, BuiltinFormatsCarryTheirReaders) {
  for (int32_t id : {fftBMP, fftICO, fftCUR, fftPNG}) {
    SCOPED_TRACE(id);
    EXPECT_NE(VXBuiltinReadFunction(id), nullptr);
    EXPECT_TRUE(VXHasReader(VXFileFormatByType(id)));
    EXPECT_EQ(VXFileFormatByType(id)->ReadFunction(), VXBuiltinReadFunction(id));
  }
  EXPECT_EQ(VXBuiltinReadFunction(fftUnknown), nullptr);
}

// ---- the reader toolkit ------------------------------------------------------------------------

TEST(ReaderToolkit, ImageSizeCheckRefusesWithTheSizeInTheReason) {
  struct Case {
    int64_t w, h;
    int bpp;
    const char* reason;  // empty: accepted
  };
  const Case cases[] = {
      {1, 1, 3, ""},
      {16384, 16384, 1, ""},  // exactly the default limit of 2^28 pixels
      {16384, 16385, 1, "image size 16384 x 16385 exceeds the limit of 268435456 pixels"},
      {0, 5, 3, "invalid image size 0 x 5"},
      {5, -1, 3, "invalid image size 5 x -1"},
      {int64_t(1) << 40, int64_t(1) << 40, 3,
       "image size 1099511627776 x 1099511627776 exceeds the limit of 268435456 pixels"},
      {200000000, 1, 16, "image size 200000000 x 1 is too wide"},
      {200000000, 1, 0, ""},  // packed 1-bit rows are an eighth as long
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    bool aborting = false;
    TProgressRec p;
    p.Aborting = &aborting;
    EXPECT_EQ(VXCheckImageSize(c.w, c.h, c.bpp, p), *c.reason == 0);
    EXPECT_EQ(aborting, *c.reason != 0);
    EXPECT_EQ(p.AbortReason, c.reason);
  }
}

TEST(ReaderToolkit, ThePixelLimitIsASetting) {
  auto& s = VXGlobalSettings();
  const int64_t saved = s.MaxImagePixels();
  bool aborting = false;
  TProgressRec p;
  p.Aborting = &aborting;
  s.SetMaxImagePixels(100);
  EXPECT_FALSE(VXCheckImageSize(11, 10, 1, p));
  EXPECT_EQ(p.AbortReason, "image size 11 x 10 exceeds the limit of 100 pixels");
  s.SetMaxImagePixels(int64_t(1) << 32);
  // Within the pixel limit, a size still needs the memory budget of a load.
  TProgressRec q;
  q.Aborting = &aborting;
  EXPECT_FALSE(VXCheckImageSize(70000, 60000, 1, q));
  EXPECT_EQ(q.AbortReason, "image size 70000 x 60000 needs more memory than the budget of 1024 MB per image allows");
  const int64_t savedBudget = s.MaxLoadMemory();
  s.SetMaxLoadMemory(int64_t(8) << 30);
  TProgressRec r;
  EXPECT_TRUE(VXCheckImageSize(70000, 60000, 1, r));
  s.SetMaxLoadMemory(savedBudget);
  s.SetMaxImagePixels(saved);
}

TEST(ReaderToolkit, TheMemoryBudgetCountsEveryClaimOfALoad) {
  bool aborting = false;
  TProgressRec p;
  p.Aborting = &aborting;
  p.MemoryLimit = 1000;
  EXPECT_TRUE(VXClaimMemory(p, 600, "the canvas"));
  EXPECT_EQ(VXMemoryLeft(p), 400);
  EXPECT_FALSE(VXCheckImageSize(21, 20, 1, p)) << "the image no longer fits beside the canvas";
  aborting = false;
  p.AbortReason.clear();
  EXPECT_FALSE(VXClaimMemory(p, 401, "a row buffer"));
  EXPECT_EQ(p.AbortReason, "a row buffer needs 1 MB, more than the memory budget of 1 MB per image allows");
  VXReleaseMemory(p, 600);
  EXPECT_EQ(VXMemoryLeft(p), 1000);
  EXPECT_FALSE(VXClaimMemory(p, -1, "a declared count"));
  VXReleaseMemory(p, 5000);
  EXPECT_EQ(p.MemoryUsed, 0);
}

// A declared image that its data cannot fill, even at its coding's largest expansion, is refused
// before anything is allocated; one the data might fill passes.
TEST(ReaderToolkit, TheDataMustBeAbleToFillTheImage) {
  struct TCase {
    int64_t data, expansion, w, h;
    int bits;
    bool ok;
  };
  const TCase cases[] = {
      {300, kExpandNone, 10, 10, 24, true},       {299, kExpandNone, 10, 10, 24, false},
      {2, kExpandPackBits, 16, 8, 8, true},       {1, kExpandPackBits, 16, 8, 8, false},
      {190, kExpandZlib, 12000, 12000, 24, false}, {17442, kExpandZlib, 12000, 12000, 1, true}, {17441, kExpandZlib, 12000, 12000, 1, false},
      {0, kExpandLZW, 1, 1, 8, false},            {1, kExpandLZW, 1, 1, 8, true},
  };
  for (const TCase& c : cases) {
    bool aborting = false;
    TProgressRec p;
    p.Aborting = &aborting;
    EXPECT_EQ(VXCheckDataCanFill(c.data, c.expansion, c.w, c.h, c.bits, p), c.ok) << c.data << " bytes, " << c.w << " x " << c.h;
    EXPECT_EQ(aborting, !c.ok);
  }
  bool aborting = false;
  TProgressRec p;
  p.Aborting = &aborting;
  VXCheckDataCanFill(190, kExpandZlib, 12000, 12000, 24, p);
  EXPECT_EQ(p.AbortReason, "the file holds 190 bytes of image data; a 12000 x 12000 image needs at least 418605");
}

TEST(ReaderToolkit, FieldReadsAreExactInEitherByteOrder) {
  const uint8_t b[] = {0x12, 0x34, 0x56, 0x78, 0x9A};
  EXPECT_EQ(VXGetU16LE(b), 0x3412);
  EXPECT_EQ(VXGetU16BE(b), 0x1234);
  EXPECT_EQ(VXGetU32LE(b), 0x78563412u);
  EXPECT_EQ(VXGetU32BE(b), 0x12345678u);
  EXPECT_EQ(VXGetI32LE(b + 1), int32_t(0x9A785634));
  TVXMemoryStream s(b, sizeof b);
  uint32_t u32 = 0;
  uint16_t u16 = 0;
  ASSERT_TRUE(VXReadU32BE(s, u32));
  EXPECT_EQ(u32, 0x12345678u);
  EXPECT_EQ(VXBytesLeft(s), 1);
  // One byte left: a 16-bit read comes up short and says so.
  EXPECT_FALSE(VXReadU16LE(s, u16));
}
