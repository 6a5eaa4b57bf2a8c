// Pages of a TIFF file: appending pages to a file (and starting one), replacing a page, and each
// failure (not a TIFF file, a damaged chain, no such page, a page the options cannot make, a disk
// that fills part way) leaving the file byte for byte as it was, with no temporary file left.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "codecs/tiff/tiff_reader.h"
#include "codecs/tiff/tiff_writer.h"
#include "fuzz/tiff_write_harness.h"
#include "io/vantrix_io.h"
#include "tests/codecs/writer_test_util.h"

using namespace vx;
namespace fs = std::filesystem;

namespace {

using TBytes = std::vector<uint8_t>;

TBytes ReadAll(const std::string& Path) {
  std::ifstream f(Path, std::ios::binary);
  return TBytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Expects page Index of the file (of Count pages) to hold Src.
void ExpectPage(const std::string& Path, int Index, TVXBitmap& Src, int Count) {
  SCOPED_TRACE("page " + std::to_string(Index));
  const TBytes f = ReadAll(Path);
  const char* failure = VXTiffHolds(f, Src, Index);
  EXPECT_EQ(failure, nullptr) << failure;
  TVXMemoryStream s(f.data(), f.size());
  EXPECT_EQ(VXTIFFPageCount(s), Count);
}

struct TImages {
  TVXBitmap rgb, grey, bits, cmyk;
  TImages() {
    test::FillTestImage(rgb, vx24RGB, 50, 30, true);
    test::FillTestImage(grey, vx16g, 40, 20);
    test::FillTestImage(bits, vx1g, 77, 33);
    test::FillTestImage(cmyk, vxCMYK, 21, 22);
  }
};

bool Append(const std::string& Path, TVXBitmap& B, TIOTIFFCompression C = ioTIFF_LZW, std::string* Error = nullptr) {
  TVantrixIO io;
  io.SetAttachedVXBitmap(&B);
  io.Params().SetTIFF_Compression(C);
  const bool ok = io.AppendToFileTIFF(Path);
  if (Error) *Error = io.SaveError();
  return ok;
}

// Only the file itself is in the folder: no temporary file was left.
void ExpectOnlyFile(const test::TTempDir& Dir, const std::string& Path) {
  int n = 0;
  for (const auto& e : fs::directory_iterator(Dir.path)) {
    ++n;
    EXPECT_EQ(e.path().string(), Path);
  }
  EXPECT_EQ(n, 1);
}

}  // namespace

TEST(TiffWriterPages, AppendBuildsAFileAPageAtATime) {
  test::TTempDir dir;
  TImages im;
  for (TIOByteOrder order : {ioLittleEndian, ioBigEndian}) {
    const std::string path = dir.File(order == ioBigEndian ? "mm.tif" : "ii.tif");
    {
      TVantrixIO io;
      io.SetAttachedVXBitmap(&im.rgb);
      io.Params().SetTIFF_ByteOrder(order);
      ASSERT_TRUE(io.SaveToFile(path)) << io.SaveError();
    }
    const TBytes one = ReadAll(path);
    ASSERT_TRUE(Append(path, im.grey, ioTIFF_DEFLATE));
    ASSERT_TRUE(Append(path, im.bits, ioTIFF_PACKBITS));
    const TBytes three = ReadAll(path);
    // The first page's bytes are kept: only its next-page offset changed.
    ASSERT_GT(three.size(), one.size());
    size_t differing = 0;
    for (size_t i = 0; i < one.size(); ++i) differing += one[i] != three[i];
    EXPECT_GT(differing, 0u);
    EXPECT_LE(differing, 4u);
    EXPECT_EQ(three[0], order == ioBigEndian ? 'M' : 'I');
    ExpectPage(path, 0, im.rgb, 3);
    ExpectPage(path, 1, im.grey, 3);
    ExpectPage(path, 2, im.bits, 3);
  }
}

// A list of images saved as one file of pages, each with its own compression and page name, in
// both byte orders and in BigTIFF; loaded back as a list, page after page. A page the options
// cannot make fails the save, naming the page, before anything is written.
TEST(TiffWriterPages, AnImageListBecomesTheFilesPages) {
  test::TTempDir dir;
  TImages im;
  TVXBitmap* pages[] = {&im.rgb, &im.grey, &im.bits, &im.cmyk};
  const TIOTIFFCompression codings[] = {ioTIFF_LZW, ioTIFF_DEFLATE, ioTIFF_G4FAX, ioTIFF_PACKBITS};
  struct TForm {
    TIOByteOrder order;
    bool big;
  };
  for (const TForm form : {TForm{ioLittleEndian, false}, TForm{ioBigEndian, false}, TForm{ioLittleEndian, true}}) {
    TVXImageList list;
    for (int k = 0; k < 4; ++k) {
      auto p = std::make_shared<TIOParams>();
      p->SetTIFF_Compression(codings[k]);
      p->SetTIFF_PageName("page " + std::to_string(k + 1));
      list.Add(*pages[k], *p);
    }
    const std::string path = dir.File(std::string(form.order == ioBigEndian ? "mm" : "ii") + (form.big ? "big" : "") + ".tif");
    TVantrixIO io;
    io.Params().SetTIFF_ByteOrder(form.order);
    io.Params().SetTIFF_BigTIFF(form.big);
    int last = -1;
    bool rising = true;
    io.OnProgress = [&](TVXObject*, int per) {
      rising = rising && per >= last;
      last = per;
    };
    ASSERT_TRUE(io.SaveImagesToFile(path, list)) << io.SaveError();
    EXPECT_TRUE(rising);
    EXPECT_EQ(last, 100);
    const TBytes f = ReadAll(path);
    EXPECT_EQ(f[form.order == ioBigEndian ? 3 : 2], form.big ? 43 : 42);
    for (int k = 0; k < 4; ++k) ExpectPage(path, k, *pages[k], 4);
    TVXImageList back;
    ASSERT_TRUE(io.LoadImagesFromFile(path, back)) << io.LoadError();
    ASSERT_EQ(back.Count(), 4);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(back[k].Params->TIFF_PageName(), "page " + std::to_string(k + 1));
  }
  TVXImageList bad;
  bad.Add(im.rgb, TIOParams{});
  TIOParams g4;
  g4.SetTIFF_Compression(ioTIFF_G4FAX);
  bad.Add(im.grey, g4);
  TVantrixIO io;
  TVXMemoryStream out;
  EXPECT_FALSE(io.SaveImagesToStream(out, bad, fftTIFF));
  EXPECT_NE(io.SaveError().find("page 1: "), std::string::npos) << io.SaveError();
  EXPECT_NE(io.SaveError().find("1-bit images only"), std::string::npos) << io.SaveError();
  EXPECT_EQ(out.Size(), 0);
}

TEST(TiffWriterPages, AppendStartsAFileThatIsNotThere) {
  test::TTempDir dir;
  TImages im;
  const std::string path = dir.File("new.tif");
  ASSERT_TRUE(Append(path, im.cmyk));
  ExpectPage(path, 0, im.cmyk, 1);
}

TEST(TiffWriterPages, AppendKeepsBigTIFF) {
  test::TTempDir dir;
  TImages im;
  const std::string path = dir.File("big.tif");
  TVantrixIO io;
  io.SetAttachedVXBitmap(&im.grey);
  io.Params().SetTIFF_BigTIFF(true);
  io.Params().SetTIFF_ByteOrder(ioBigEndian);
  ASSERT_TRUE(io.SaveToFile(path));
  ASSERT_TRUE(Append(path, im.rgb));
  const TBytes f = ReadAll(path);
  EXPECT_EQ(f[3], 43);
  ExpectPage(path, 0, im.grey, 2);
  ExpectPage(path, 1, im.rgb, 2);
}

TEST(TiffWriterPages, ReplaceEachPage) {
  test::TTempDir dir;
  TImages im;
  for (int replaced = 0; replaced < 3; ++replaced) {
    SCOPED_TRACE(replaced);
    const std::string path = dir.File("r" + std::to_string(replaced) + ".tif");
    ASSERT_TRUE(Append(path, im.rgb));
    ASSERT_TRUE(Append(path, im.grey));
    ASSERT_TRUE(Append(path, im.bits));
    TVantrixIO io;
    io.SetAttachedVXBitmap(&im.cmyk);
    ASSERT_TRUE(io.ReplaceInFileTIFF(path, replaced)) << io.SaveError();
    TVXBitmap* want[3] = {&im.rgb, &im.grey, &im.bits};
    want[replaced] = &im.cmyk;
    for (int i = 0; i < 3; ++i) ExpectPage(path, i, *want[i], 3);
  }
}

TEST(TiffWriterPages, FailuresLeaveTheFileAsItWas) {
  test::TTempDir dir;
  TImages im;
  const std::string path = dir.File("pages.tif");
  ASSERT_TRUE(Append(path, im.rgb));
  ASSERT_TRUE(Append(path, im.grey));
  const TBytes before = ReadAll(path);
  struct TCase {
    const char* what;
    std::function<void(TBytes&)> damage;  // what is done to the file first
    std::function<bool(TVantrixIO&)> save;
    const char* why;
  };
  const TCase cases[] = {
      {"not a TIFF file", [](TBytes& f) { f[0] = 'P'; }, [&](TVantrixIO& io) { return io.AppendToFileTIFF(path); },
       "not a TIFF file"},
      {"a chain pointing past the end", [](TBytes& f) { f[4] = 0xF0; f[5] = 0xFF; f[6] = 0xFF; },
       [&](TVantrixIO& io) { return io.AppendToFileTIFF(path); }, "damaged"},
      {"a chain that loops", [](TBytes& f) {
         // The first page's next offset pointed back at itself.
         TVXMemoryStream s(f.data(), f.size());
         TVXTIFFIFDReader r(&s);
         uint64_t first = 0;
         r.ReadHeader(first);
         const size_t n = size_t(f[first] | f[first + 1] << 8);
         const size_t next = size_t(first) + 2 + 12 * n;
         for (int k = 0; k < 4; ++k) f[next + size_t(k)] = uint8_t(first >> (8 * k));
       },
       [&](TVantrixIO& io) { return io.AppendToFileTIFF(path); }, "damaged"},
      {"no such page", nullptr, [&](TVantrixIO& io) { return io.ReplaceInFileTIFF(path, 2); }, "has no page 2"},
      {"a negative page", nullptr, [&](TVantrixIO& io) { return io.ReplaceInFileTIFF(path, -1); }, "has no page -1"},
      {"a page the options cannot make", nullptr,
       [&](TVantrixIO& io) {
         io.Params().SetTIFF_Compression(ioTIFF_G4FAX);
         return io.AppendToFileTIFF(path);
       },
       "1-bit images only"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    TBytes file = before;
    if (c.damage) c.damage(file);
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    TVantrixIO io;
    io.SetAttachedVXBitmap(&im.cmyk);
    EXPECT_FALSE(c.save(io));
    EXPECT_NE(io.SaveError().find(c.why), std::string::npos) << io.SaveError();
    EXPECT_EQ(ReadAll(path), file);
    ExpectOnlyFile(dir, path);
  }
}

// The disk refusing bytes part way through an append (a file size limit on the process): the
// save fails with the system's reason and the file is byte for byte the old one.
TEST(TiffWriterPages, ADiskThatFillsDuringAnAppendLeavesTheOldFile) {
  test::TTempDir dir;
  TImages im;
  const std::string path = dir.File("pages.tif");
  ASSERT_TRUE(Append(path, im.rgb));
  ASSERT_TRUE(Append(path, im.grey));
  const TBytes before = ReadAll(path);
  // The size the appended file would have.
  const std::string probe = dir.File("probe.tif");
  fs::copy_file(path, probe);
  ASSERT_TRUE(Append(probe, im.cmyk));
  const auto full = fs::file_size(probe);
  fs::remove(probe);
  const auto old = std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  for (rlim_t limit : {rlim_t(0), rlim_t(8), rlim_t(before.size() / 2), rlim_t(before.size() + 10), rlim_t(full - 1)}) {
    SCOPED_TRACE(limit);
    rlimit l = saved;
    l.rlim_cur = limit;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &l), 0);
    std::string error;
    const bool ok = Append(path, im.cmyk, ioTIFF_LZW, &error);
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(ReadAll(path), before);
    ExpectOnlyFile(dir, path);
  }
  std::signal(SIGXFSZ, old);
}

// The page operation itself on a stream that takes only its first N bytes: every N fails.
TEST(TiffWriterPages, AStreamFailingPartWayFailsTheAppend) {
  TImages im;
  TVantrixIO first;
  first.SetAttachedVXBitmap(&im.grey);
  TBytes file;
  ASSERT_TRUE(first.SaveToBuffer(file, fftTIFF));
  TVXMemoryStream whole;
  {
    TVXMemoryStream source(file.data(), file.size());
    TIOParams p;
    bool aborting = false;
    TProgressRec pr;
    pr.Aborting = &aborting;
    VXRunGuardedWrite([&] { VXWriteTIFFPageInto(source, -1, whole, im.rgb, p, pr); }, pr);
    ASSERT_FALSE(aborting) << pr.AbortReason;
  }
  for (int64_t n = 0; n < whole.Size(); n += 7) {
    TVXMemoryStream source(file.data(), file.size());
    test::TShortWriteStream out(n);
    TIOParams p;
    bool aborting = false;
    TProgressRec pr;
    pr.Aborting = &aborting;
    VXRunGuardedWrite([&] { VXWriteTIFFPageInto(source, -1, out, im.rgb, p, pr); }, pr);
    EXPECT_TRUE(aborting) << n;
    EXPECT_NE(pr.AbortReason.find("could not be written"), std::string::npos) << pr.AbortReason;
  }
}
