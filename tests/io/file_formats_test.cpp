// The file format registry: the built-in table, lookups by id and extension, extension
// enumeration, registration and removal, the platform-codec entry, GIF availability, and the
// start-up and shutdown of the list.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/stream.h"
#include "io/file_formats.h"
#include "settings/global_settings.h"
#include "tests/io/file_formats_test_util.h"

using namespace vx;

namespace {

// Every test starts from a freshly built registry and default settings of its own concern.
class IoFileFormatRegistry : public ::testing::Test {
protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset() { test::ResetFileFormatRegistry(); }
  // Lists the entries' ids in registry order, for comparing the order before and after a removal.
  static std::vector<int32_t> Ids() {
    std::vector<int32_t> ids;
    for (int i = 0; i < VXFileFormatCount(); ++i) ids.push_back(VXFileFormatAt(i)->FileType());
    return ids;
  }
};

// The expected values for one built-in row. A null extensions field stands for kRawExtensions,
// pages for the dialog pages, read and write for whether each function is set, and platform marks
// the rows left out when platform codecs are unavailable.
struct TExpectedRow {
  int32_t id;
  const char* name;
  const char* extensions;
  TPreviewParams pages;
  bool read, write, platform;
};

// 36 extensions, matching VXFileFormatExtCount(fftRAW) with "CRW" first and "SRW" last.
const std::string kRawExtensions =
    "CRW;CR2;CR3;DNG;NEF;RAW;RAF;X3F;ORF;SRF;MRW;DCR;BAY;PEF;SR2;ARW;KDC;MEF;3FR;K25;ERF;CAM;CS1;"
    "DC2;DCS;FFF;MDC;MOS;NRW;PTX;PXN;RDC;RW2;RWL;IIQ;SRW";

// The rows are listed in registry order, not by id: 21 follows 5, 28 follows 8, and 27 comes
// before 26. Of the 31 rows, the five marked platform are 29, 32, 33, 34 and 99, leaving 26.
const TExpectedRow kTable[] = {
    {1, "TIFF Image", "TIFF;TIF;FAX;G3N;G3F;XIF", {ppTIFF}, true, true, false},
    {2, "GIF Image", "GIF", {ppGIF}, true, true, false},
    {3, "JPEG Image", "JPEG;JPG;JPE;JIF", {ppJPEG}, true, true, false},
    {4, "PaintBrush", "PCX", {ppPCX}, true, true, false},
    {5, "Windows Bitmap", "BMP;DIB;RLE", {ppBMP}, true, true, false},
    {21, "Raw Bitmap", "", {}, true, true, false},
    {6, "Windows Icon", "ICO", {}, true, true, false},
    {7, "Windows Cursor", "CUR", {}, true, false, false},
    {8, "Portable Network Graphics", "PNG", {ppPNG}, true, true, false},
    {28, "DICOM Medical Image", "DICOM;DCM;DIC;V2", {}, true, true, false},
    {9, "Windows Metafile", "WMF", {}, true, false, false},
    {10, "Enhanced Metafile", "EMF", {}, true, false, false},
    {11, "Targa Image", "TARGA;TGA;VDA;ICB;VST;PIX", {ppTGA}, true, true, false},
    {12, "Portable Pixmap", "PXM;PPM;PGM;PBM", {}, true, true, false},
    {16, "Wireless Bitmap", "WBMP", {}, true, true, false},
    {13, "JPEG2000", "JP2", {ppJ2000}, true, true, false},
    {14, "JPEG2000 Code Stream", "J2K;JPC;J2C", {ppJ2000}, true, true, false},
    {17, "PostScript", "PS;EPS", {}, false, true, false},
    {18, "Adobe PDF", "PDF", {}, false, true, false},
    {19, "Multipage PCX", "DCX", {}, true, true, false},
    {20, "Camera Raw Image", nullptr, {}, true, false, false},  // kRawExtensions
    {24, "Photoshop PSD", "PSD;PSB", {}, true, true, false},
    {25, "Vector Objects File", "VXV", {}, true, true, false},
    {27, "Vector Advanced File", "ALL", {}, true, true, false},
    {26, "Vantrix Layers", "VXN;VANTRIX;LYR", {}, true, true, false},
    {29, "Microsoft HD Photo", "WDP;HDP;JXR", {}, true, true, true},
    {31, "Scalable Vector Graphics", "SVG", {}, false, true, false},
    {32, "DirectDraw Surface", "DDS", {}, true, true, true},
    {33, "High Efficiency Image File", "HEIC;HEIF;HEICS;AVCS;HEIFS", {}, true, true, true},
    {34, "WebP", "WEBP", {}, true, true, true},
    {99, "Other Windows Images", "", {}, true, true, true},
};

// Checks every field of one row, including the rule that built-in rows report InternalFormat as
// true.
void ExpectRow(const TVXFileFormatInfo& e, const TExpectedRow& r) {
  SCOPED_TRACE(r.name);
  EXPECT_EQ(e.FileType(), r.id);
  EXPECT_EQ(e.FullName(), r.name);
  EXPECT_EQ(e.Extensions(), r.extensions ? std::string(r.extensions) : kRawExtensions);
  EXPECT_EQ(e.DialogPage(), r.pages);
  EXPECT_TRUE(e.InternalFormat());
  EXPECT_EQ(e.ReadFunction() != nullptr, r.read);
  EXPECT_EQ(e.WriteFunction() != nullptr, r.write);
  // A readable row carries the built-in reader of its id, or the placeholder when this build
  // has none.
  if (r.read) {
    // The built-in reader may be null in a build, and then the row holds the placeholder, which
    // VXHasReader does not count as a reader.
    const TVXReadImageStream builtin = VXBuiltinReadFunction(r.id);
    EXPECT_EQ(e.ReadFunction(), builtin ? builtin : &VXInternalReadImageStream);
    EXPECT_EQ(VXHasReader(&e), builtin != nullptr);
  }
  // A writable row likewise carries the built-in writer of its id, or the placeholder, which fails
  // a save with a reason.
  if (r.write) {
    const TVXWriteImageStream builtin = VXBuiltinWriteFunction(r.id);
    EXPECT_EQ(e.WriteFunction(), builtin ? builtin : &VXInternalWriteImageStream);
    EXPECT_EQ(VXHasWriter(&e), builtin != nullptr);
  }
  // Every built-in row shares the same try function, which refuses an empty stream
  // (ReadAndWriteAvailability).
  EXPECT_EQ(e.TryFunction(), &VXInternalTryImageStream);
}

TEST_F(IoFileFormatRegistry, TableWithPlatformCodecsHasThirtyOneRowsInOrder) {
  // Asks for the list with platform rows included and compares all 31 rows in table order.
  TVXFileFormatEntries list = VXBuildFileFormatList(true);
  ASSERT_EQ(list.size(), std::size(kTable));
  for (size_t i = 0; i < list.size(); ++i) ExpectRow(*list[i], kTable[i]);
}

TEST_F(IoFileFormatRegistry, WithoutPlatformCodecsTheirRowsAreLeftOut) {
  // Only while the setting holds "-" are the platform codecs reported unavailable. The reset
  // registry read below has the 26 non-platform rows.
  VXGlobalSettings().SetWICFileTypes("-");  // the platform codecs turned off
  EXPECT_FALSE(VXPlatformCodecsAvailable());
  VXGlobalSettings().SetWICFileTypes({});
  std::vector<const TExpectedRow*> expected;
  for (const TExpectedRow& r : kTable)
    if (!r.platform) expected.push_back(&r);
  ASSERT_EQ(VXFileFormatCount(), 26);
  ASSERT_EQ(static_cast<size_t>(VXFileFormatCount()), expected.size());
  for (int i = 0; i < VXFileFormatCount(); ++i) ExpectRow(*VXFileFormatAt(i), *expected[static_cast<size_t>(i)]);
  // Index 25 is the last of 26 rows. Indices 26 and -1 are out of range and give null.
  EXPECT_EQ(VXFileFormatAt(25)->FileType(), fftSVG);  // the last entry
  EXPECT_EQ(VXFileFormatAt(26), nullptr);
  EXPECT_EQ(VXFileFormatAt(-1), nullptr);
  for (int32_t absent : {fftHDP, fftDDS, fftHEIF, fftWEBP, fftOtherWIC})
    EXPECT_EQ(VXFileFormatByType(absent), nullptr) << absent;
}

TEST_F(IoFileFormatRegistry, LookupByIdFindsTheFirstAndNeverZero) {
  EXPECT_EQ(VXFileFormatByType(fftTIFF)->FullName(), "TIFF Image");
  EXPECT_EQ(VXFileFormatByType(fftBMPRAW)->FullName(), "Raw Bitmap");
  // Ids between and beyond the table's values, and 0 and -1, find nothing.
  for (int32_t none : {0, 15, 22, 23, 30, 35, 98, 4096, -1}) EXPECT_EQ(VXFileFormatByType(none), nullptr) << none;

  VXRegisterFileFormat(std::make_unique<TVXFileFormatInfo>(0, "Zero", "ZER", false, TPreviewParams{},
                                                           nullptr, nullptr, nullptr));
  // An entry registered with id 0 is never found by id 0 and has no extensions counted.
  EXPECT_EQ(VXFileFormatByType(0), nullptr);
  EXPECT_EQ(VXFileFormatExtCount(0), 0);

  VXRegisterFileFormat(std::make_unique<TVXFileFormatInfo>(fftGIF, "Second GIF", "GIF2", false,
                                                           TPreviewParams{}, nullptr, nullptr, nullptr));
  // The lookup by id returns the first match, so the later "Second GIF" is reachable only through
  // its own extension.
  EXPECT_EQ(VXFileFormatByType(fftGIF)->FullName(), "GIF Image");
  EXPECT_EQ(VXFileFormatByExtension("gif2")->FullName(), "Second GIF");
}

TEST_F(IoFileFormatRegistry, LookupByExtension) {
  struct Case {
    const char* ext;
    int32_t id;  // 0: no entry
  };
  // Matching ignores case and accepts one leading dot. A second dot, a wildcard, a prefix or a
  // longer string finds nothing, and neither do the platform rows' extensions or "avi".
  const Case cases[] = {
      {"JPG", fftJPEG}, {".jpg", fftJPEG}, {"jpg", fftJPEG}, {".JpEg", fftJPEG}, {"jif", fftJPEG},
      {"tif", fftTIFF}, {"XIF", fftTIFF},  {"rle", fftBMP},  {"dib", fftBMP},    {"v2", fftDICOM},
      {".PsB", fftPSD}, {"cr2", fftRAW},   {"SRW", fftRAW},  {"3fr", fftRAW},    {"pbm", fftPXM},
      {"lyr", fftLayers}, {"all", fftVectorAll}, {"svg", fftSVG}, {"pix", fftTGA},
      {"avi", 0}, {"", 0}, {".", 0}, {"..jpg", 0}, {"jp", 0}, {"jpgx", 0}, {"*.jpg", 0},
      {"webp", 0}, {"hdp", 0}, {"pnm", 0},
  };
  for (const Case& c : cases) {
    TVXFileFormatInfo* e = VXFileFormatByExtension(c.ext);
    EXPECT_EQ(e ? e->FileType() : 0, c.id) << '"' << c.ext << '"';
  }
}

// A path is a file name: looking it up as an extension does not compile.
template <class T>
concept LooksUpAsExtension = requires(const T& t) { VXFileTypeFromExtension(t); };
static_assert(!LooksUpAsExtension<std::filesystem::path>);
// Both string forms are accepted as extensions.
static_assert(LooksUpAsExtension<std::string> && LooksUpAsExtension<const char*>);

TEST_F(IoFileFormatRegistry, FileTypeFromExtensionAndFileName) {
  struct Case {
    const char* ext;
    int32_t id;
  };
  // This lookup also knows MPEG and WMV, which have no registry rows, while ".avi", ".mp4" and ""
  // give 0.
  const Case byExtension[] = {
      {".avi", 0}, {".MPG", fftMPEG}, {".mpe", fftMPEG}, {"mpeg", fftMPEG}, {".wmv", fftWMV},
      {".WMV", fftWMV}, {".jpg", fftJPEG}, {"GIF", fftGIF}, {"", 0}, {".mp4", 0},
  };
  for (const Case& c : byExtension) EXPECT_EQ(VXFileTypeFromExtension(c.ext), c.id) << c.ext;
  EXPECT_EQ(VXFileTypeFromExtension(std::string(".png")), fftPNG);
  EXPECT_EQ(VXFileTypeFromExtension(static_cast<const char*>(nullptr)), 0);

  // Only the text after the last dot of the final path component counts. A name that is only
  // ".png" counts as PNG, "archive.tar.gz" is looked up as "gz", and a trailing dot gives 0.
  const Case byName[] = {
      {"photo.JPG", fftJPEG},       {"/a/b/scan.final.tif", fftTIFF}, {"noext", 0},
      {"/dir.jpg/noext", 0},        {"movie.mpg", fftMPEG},           {".png", fftPNG},
      {"archive.tar.gz", 0},        {"trailing.", 0},
  };
  for (const Case& c : byName)
    EXPECT_EQ(VXFileTypeFromFileName(c.ext), c.id) << c.ext;
  // The extracted extension keeps its dot and its case and ignores dots in folder names.
  EXPECT_EQ(VXExtractFileExt("a/b.c/d.TxT"), ".TxT");
  EXPECT_EQ(VXExtractFileExt("a/b.c/d"), "");
}

TEST_F(IoFileFormatRegistry, ExtensionEnumeration) {
  // Indices run from 0 to count - 1, and anything outside that range gives "".
  EXPECT_EQ(VXFileFormatExtCount(fftTIFF), 6);
  EXPECT_EQ(VXFileFormatExt(fftTIFF, 0), "TIFF");
  EXPECT_EQ(VXFileFormatExt(fftTIFF, 5), "XIF");
  EXPECT_EQ(VXFileFormatExt(fftTIFF, 6), "");
  EXPECT_EQ(VXFileFormatExt(fftTIFF, -1), "");
  EXPECT_EQ(VXFileFormatExtCount(fftBMPRAW), 0);
  EXPECT_EQ(VXFileFormatExt(fftBMPRAW, 0), "");
  EXPECT_EQ(VXFileFormatExtCount(fftRAW), 36);
  EXPECT_EQ(VXFileFormatExt(fftRAW, 0), "CRW");
  EXPECT_EQ(VXFileFormatExt(fftRAW, 35), "SRW");
  EXPECT_EQ(VXFileFormatExtCount(fftAVI), 0);
  EXPECT_EQ(VXFileFormatExt(fftAVI, 0), "");

  // An empty item ends the list; a trailing ";" adds nothing.
  VXRegisterFileFormat(std::make_unique<TVXFileFormatInfo>(5000, "Gap", "AAA;;BBB", false,
                                                           TPreviewParams{}, nullptr, nullptr, nullptr));
  VXRegisterFileFormat(std::make_unique<TVXFileFormatInfo>(5001, "Trailing", "CCC;DDD;", false,
                                                           TPreviewParams{}, nullptr, nullptr, nullptr));
  // Enumeration stops at the empty item, so "BBB" is neither counted nor found by lookup.
  EXPECT_EQ(VXFileFormatExtCount(5000), 1);
  EXPECT_EQ(VXFileFormatExt(5000, 1), "");
  EXPECT_EQ(VXFileFormatByExtension("bbb"), nullptr);
  // The trailing ";" adds no empty item, leaving "CCC" and "DDD".
  EXPECT_EQ(VXFileFormatExtCount(5001), 2);
  EXPECT_EQ(VXFileFormatExt(5001, 1), "DDD");
}

TEST_F(IoFileFormatRegistry, SuitableExtension) {
  // The first extension in lower case, or "" for a row without extensions.
  EXPECT_EQ(VXFileFormatByType(fftTIFF)->SuitableExtension(), "tiff");
  EXPECT_EQ(VXFileFormatByType(fftGIF)->SuitableExtension(), "gif");
  EXPECT_EQ(VXFileFormatByType(fftRAW)->SuitableExtension(), "crw");
  EXPECT_EQ(VXFileFormatByType(fftBMPRAW)->SuitableExtension(), "");
  // A default-constructed entry has id 0, empty texts, no dialog pages, no functions and no
  // suitable extension.
  TVXFileFormatInfo blank;
  EXPECT_EQ(blank.FileType(), 0);
  EXPECT_EQ(blank.FullName(), "");
  EXPECT_FALSE(blank.InternalFormat());
  EXPECT_TRUE(blank.DialogPage().empty());
  EXPECT_EQ(blank.ReadFunction(), nullptr);
  EXPECT_EQ(blank.WriteFunction(), nullptr);
  EXPECT_EQ(blank.TryFunction(), nullptr);
  EXPECT_EQ(blank.SuitableExtension(), "");
}

TEST_F(IoFileFormatRegistry, ReadAndWriteAvailability) {
  for (int32_t id : {fftCUR, fftWMF, fftEMF, fftRAW})
    EXPECT_EQ(VXFileFormatByType(id)->WriteFunction(), nullptr) << id;
  for (int32_t id : {fftPS, fftPDF, fftSVG}) EXPECT_EQ(VXFileFormatByType(id)->ReadFunction(), nullptr) << id;
  TVXMemoryStream m;
  EXPECT_FALSE(VXInternalTryImageStream(m, fftTIFF));
}

TEST_F(IoFileFormatRegistry, UnregisterRemovesAndKeepsTheOrder) {
  std::vector<int32_t> before = Ids();
  // PDF's index. The assertion below ensures another entry follows it, which should move into its
  // slot.
  auto pdf = std::find(before.begin(), before.end(), fftPDF) - before.begin();
  ASSERT_LT(pdf + 1, static_cast<long>(before.size()));
  int32_t next = before[static_cast<size_t>(pdf + 1)];

  VXUnregisterFileFormat(fftPDF);
  EXPECT_EQ(VXFileFormatByType(fftPDF), nullptr);
  EXPECT_EQ(VXFileFormatByExtension("pdf"), nullptr);
  std::vector<int32_t> after = Ids();
  EXPECT_EQ(after[static_cast<size_t>(pdf)], next);
  before.erase(before.begin() + pdf);
  EXPECT_EQ(after, before);

  // Removing an id that is already gone, id 0 or an unknown id leaves the list unchanged.
  VXUnregisterFileFormat(fftPDF);  // already gone: nothing happens
  VXUnregisterFileFormat(0);
  VXUnregisterFileFormat(12345);
  EXPECT_EQ(Ids(), before);
}

TEST_F(IoFileFormatRegistry, RegisteredFormatsAppendAndUnregisterFirstOfDuplicates) {
  VXRegisterFileFormat(std::make_unique<TVXFileFormatInfo>(4100, "Plug A", "PLA", false,
                                                           TPreviewParams{}, nullptr, nullptr, nullptr));
  VXRegisterFileFormat(std::make_unique<TVXFileFormatInfo>(4100, "Plug B", "PLB", false,
                                                           TPreviewParams{}, nullptr, nullptr, nullptr));
  VXRegisterFileFormat(nullptr);  // ignored
  // Both 4100 entries are appended after the 26 rows, at indices 26 and 27, and the null
  // registration adds nothing.
  ASSERT_EQ(VXFileFormatCount(), 28);
  EXPECT_EQ(VXFileFormatAt(26)->FullName(), "Plug A");
  EXPECT_EQ(VXFileFormatByType(4100)->FullName(), "Plug A");
  // Only the first of the duplicates is removed, taking its extension with it.
  VXUnregisterFileFormat(4100);
  EXPECT_EQ(VXFileFormatByType(4100)->FullName(), "Plug B");
  EXPECT_EQ(VXFileFormatByExtension("pla"), nullptr);
  EXPECT_EQ(VXFileTypeFromExtension(".PLB"), 4100);
}

TEST_F(IoFileFormatRegistry, PlatformCodecEntryTakesItsExtensionsFromTheSetting) {
  // The platform-codec entry is never built in here; register one as a platform would.
  VXRegisterFileFormat(std::make_unique<TVXFileFormatInfo>(fftOtherWIC, "Other Windows Images", "",
                                                           true, TPreviewParams{},
                                                           &VXInternalReadImageStream, nullptr,
                                                           &VXInternalTryImageStream));
  auto& s = VXGlobalSettings();
  // The entry's extensions come from this setting: "*." is dropped and the rest is upper-cased, so
  // "*.Webp" becomes "WEBP".
  s.SetWICFileTypes("*.jxr;*.Webp;*.jpg");
  TVXFileFormatInfo* wic = VXFileFormatByType(fftOtherWIC);
  ASSERT_NE(wic, nullptr);
  EXPECT_EQ(wic->Extensions(), "JXR;WEBP;JPG");
  // The platform codecs take precedence for every extension they list.
  EXPECT_EQ(VXFileFormatByExtension(".JPG"), wic);
  EXPECT_EQ(VXFileFormatByExtension("webp"), wic);
  EXPECT_EQ(VXFileFormatByExtension("jpe")->FileType(), fftJPEG);
  EXPECT_EQ(VXFileFormatExtCount(fftOtherWIC), 3);

  // Changing the setting changes the entry at the next lookup.
  s.SetWICFileTypes("*.dds");
  EXPECT_EQ(VXFileFormatExt(fftOtherWIC, 0), "DDS");
  EXPECT_EQ(VXFileFormatByExtension("jpg")->FileType(), fftJPEG);
  // With "-" no extension maps to the entry, though Extensions() reports the text "-" as it
  // stands.
  s.SetWICFileTypes("-");
  EXPECT_EQ(VXFileFormatByExtension("dds"), nullptr);
  EXPECT_EQ(VXFileFormatByType(fftOtherWIC)->Extensions(), "-");
}

// No platform entry is registered here, so the listed extensions keep their built-in rows.
TEST_F(IoFileFormatRegistry, SettingWithoutPlatformCodecEntryLeavesBuiltinsInCharge) {
  VXGlobalSettings().SetWICFileTypes("*.jpg;*.png");
  EXPECT_EQ(VXFileFormatByExtension("jpg")->FileType(), fftJPEG);
  EXPECT_EQ(VXFileTypeFromExtension(".png"), fftPNG);
}

// These do nothing. Only their addresses matter, as non-null hooks.
void DummyGIFDecoder(TVXStream&, int, int, bool, uint8_t*) {}
void DummyGIFEncoder(TVXStream&, int, int, bool, const uint8_t*, int) {}

TEST_F(IoFileFormatRegistry, GIFAvailabilityFollowsTheCoderHooks) {
  auto& s = VXGlobalSettings();
  TVXFileFormatInfo* gif = VXFileFormatByType(fftGIF);
  ASSERT_NE(gif, nullptr);
  struct Case {
    TGIFLZWDecompFunc decoder;
    TGIFLZWCompFunc encoder;
    bool read, write;
  };
  // The reader follows the decoder hook alone and the writer the encoder hook alone. Each is
  // refreshed only by VXUpdateGIFAvailability.
  const Case cases[] = {
      {nullptr, nullptr, false, false},
      {&DummyGIFDecoder, nullptr, true, false},
      {nullptr, &DummyGIFEncoder, false, true},
      {&DummyGIFDecoder, &DummyGIFEncoder, true, true},
  };
  for (const Case& c : cases) {
    s.SetDefGIF_LZWDECOMPFUNC(c.decoder);
    s.SetDefGIF_LZWCOMPFUNC(c.encoder);
    VXUpdateGIFAvailability();
    const TVXReadImageStream reader = VXBuiltinReadFunction(fftGIF);
    // When available, the same rule as in ExpectRow applies: the built-in function if the build
    // has one, otherwise the placeholder.
    EXPECT_EQ(gif->ReadFunction(), c.read ? (reader ? reader : &VXInternalReadImageStream) : nullptr);
    const TVXWriteImageStream writer = VXBuiltinWriteFunction(fftGIF);
    EXPECT_EQ(gif->WriteFunction(), c.write ? (writer ? writer : &VXInternalWriteImageStream) : nullptr);
  }
  VXUnregisterFileFormat(fftGIF);
  // With no GIF entry, the update does not create one.
  VXUpdateGIFAvailability();  // no GIF entry: nothing to do
  EXPECT_EQ(VXFileFormatByType(fftGIF), nullptr);
}

TEST_F(IoFileFormatRegistry, ShutdownClearsAndTheNextUseRebuilds) {
  VXInitializeFileFormats();
  ASSERT_NE(VXGlobalSettings().FileFormats(), nullptr);
  VXUnregisterFileFormat(fftTIFF);
  // Initializing an already built list keeps the earlier removal of TIFF.
  VXInitializeFileFormats();  // already built: the list stays as it is
  EXPECT_EQ(VXFileFormatByType(fftTIFF), nullptr);

  VXFinalizeFileFormats();
  EXPECT_EQ(VXGlobalSettings().FileFormats(), nullptr);
  VXFinalizeFileFormats();  // twice is harmless
  // A lookup after finalizing builds the list again, and this time it holds 31 rows rather than
  // the 26 of a reset registry.
  EXPECT_NE(VXFileFormatByType(fftTIFF), nullptr);  // rebuilt with the built-in entries
  EXPECT_EQ(VXFileFormatCount(), 31);                // and the platform codecs' rows

  // The list lives in the settings object: replacing that object starts again too.
  DestroySingletonInstance();
  // After the settings object is replaced, the next use builds the list again with 31 rows.
  EXPECT_EQ(VXFileFormatCount(), 31);
}

TEST_F(IoFileFormatRegistry, ConcurrentFirstUseBuildsOnce) {
  std::atomic<bool> go{false};
  std::vector<int> counts(8, -1);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < counts.size(); ++i)
    threads.emplace_back([&, i] {
      while (!go) std::this_thread::yield();
      // -2 records a failed "tif" lookup, which can't be mistaken for a count.
      counts[i] = VXFileFormatByExtension("tif") ? VXFileFormatCount() : -2;
    });
  go = true;
  for (auto& t : threads) t.join();
  // Each thread must see the full 26-row list, never a partial or doubled one.
  for (int c : counts) EXPECT_EQ(c, 26);
}

}  // namespace
