// The open dialog: the filter built from the registry, the entry chosen at start, and the dialog
// component and ExecuteOpenDialog driven through the scripted headless dialog, with the preview
// of the selected file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "codecs/bmp/bmp_builder.h"
#include "io/detect_samples.h"
#include "io/file_formats.h"
#include "io/open_dialog.h"
#include "io/open_dialog_preview.h"
#include "io/reader.h"
#include "io/vantrix_io.h"
#include "platform/headless/open_dialog_script.h"
#include "settings/global_settings.h"
#include "tests/codecs/gif_builder.h"
#include "tests/codecs/jpeg_builder.h"
#include "tests/io/file_formats_test_util.h"

using namespace vx;
namespace fs = std::filesystem;

namespace {

// Has the signature the GIF decompressor hook takes and does nothing. Installing it through
// SetDefGIF_LZWDECOMPFUNC is enough to put the GIF entry into open filters, because the filter
// only checks that a decoder is set.
void DummyGIFDecoder(TVXStream&, int, int, bool, uint8_t*) {}

// Every test starts from the built-in registry, English words and default dialog settings.
class IoOpenDialogFilter : public ::testing::Test {
protected:
  void SetUp() override { Reset(); }
  // Resetting after each test as well keeps a registration, a GIF hook or a German language
  // setting made by one test from reaching later tests in the same binary.
  void TearDown() override { Reset(); }
  static void Reset() {
    test::ResetFileFormatRegistry();
    auto& s = VXGlobalSettings();
    // With this off, ExecuteOpenDialog asks for the preview dialog kind.
    // PlainSystemDialogSettingSkipsThePreview turns it on to get odkPlain instead.
    s.SetUseWindowsOpenSaveDialogs(false);
    // The general entries are built in the message language, so the expected "All Image Files"
    // texts only hold while English is set.
    s.SetMsgLanguage(msEnglish);
  }
  // Keeps only the display half of each text|mask pair VXSplitFilter returns, in filter order.
  static std::vector<std::string> Texts(const std::string& filter) {
    std::vector<std::string> t;
    for (const TVXFilterEntry& e : VXSplitFilter(filter)) t.push_back(e.Text);
    return t;
  }
  // The display names of the per-format entries (the text before " (").
  static std::vector<std::string> Names(const std::string& filter, size_t skip) {
    std::vector<std::string> n;
    auto entries = VXSplitFilter(filter);
    // When an entry has no " (", find returns npos and substr keeps the whole text, so an extended
    // entry named "Odd" stays "Odd".
    for (size_t i = skip; i < entries.size(); ++i) n.push_back(entries[i].Text.substr(0, entries[i].Text.find(" (")));
    return n;
  }
  // Builds an open filter, not a save filter, with no multi-image restriction. d = -1 adds no
  // default-format entry, and x holds extra text|mask pairs to append.
  static std::string Open(TVXShowFormats m, int32_t d = -1, const std::string& x = "") {
    return VXBuildFileFilter(false, m, d, x, false);
  }
};

// The per-format names of an images-only open filter. JPEG, PNG, BMP and TIFF come first, then
// registry order. GIF is absent because Reset leaves no GIF decoder hook installed.
const std::vector<std::string> kOpenImageNames = {
    "JPEG Image", "Portable Network Graphics", "Windows Bitmap", "TIFF Image", "DICOM Medical Image",
    "Camera Raw Image", "Vantrix Layers", "Photoshop PSD", "JPEG2000", "JPEG2000 Code Stream",
    "Windows Metafile", "Enhanced Metafile", "Windows Icon", "Windows Cursor", "PaintBrush",
    "Targa Image", "Portable Pixmap", "Wireless Bitmap", "Multipage PCX", "Vector Objects File",
    "Vector Advanced File"};

TEST_F(IoOpenDialogFilter, DemoFilterListsEveryReadableFormatInPriorityThenRegistryOrder) {
  const std::string f = Open(vxsfImagesOnly);
  auto entries = VXSplitFilter(f);
  ASSERT_GE(entries.size(), 3u);
  // The display text shows only the first five masks followed by "...", while the Masks field
  // carries every one.
  EXPECT_EQ(entries[0].Text, "All Image Files (*.jpeg;*.jpg;*.gif;*.bmp;*.tiff...)");
  EXPECT_EQ(entries[1].Text, "All Files (*.*)");
  EXPECT_EQ(entries[1].Masks, "*.*");
  EXPECT_EQ(Names(f, 2), kOpenImageNames);
  EXPECT_EQ(entries[2].Text, "JPEG Image (*.jpeg;*.jpg;*.jpe;*.jif)");
  EXPECT_EQ(entries[2].Masks, "*.jpeg;*.jpg;*.jpe;*.jif");

  // The all-images masks are every listed format's masks, in listing order.
  std::string all;
  // Starting from an empty string and adding ';' only before later parts gives a list with no
  // leading separator.
  for (size_t i = 2; i < entries.size(); ++i) all += (all.empty() ? "" : ";") + entries[i].Masks;
  EXPECT_EQ(entries[0].Masks, all);
  // Each entry's masks are its registry extensions, lower-cased.
  for (size_t i = 2; i < entries.size(); ++i) {
    // Takes the entry's first mask without its "*." prefix: "*.jpeg;*.jpg" gives "jpeg". For a
    // single-mask entry find returns npos, and npos - 2 is still huge, so "*.png" gives "png".
    const TVXFileFormatInfo* e = VXFileFormatByExtension(entries[i].Masks.substr(2, entries[i].Masks.find(';') - 2));
    ASSERT_NE(e, nullptr) << entries[i].Text;
    std::string expect;
    // Rebuilds the expected mask list from the registry: each extension lower-cased, written as
    // "*.x" and joined with ';'.
    for (int k = 0; k < VXFileFormatExtCount(e->FileType()); ++k) {
      std::string x = VXFileFormatExt(e->FileType(), k);
      for (char& c : x) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      expect += (k ? ";*." : "*.") + x;
    }
    EXPECT_EQ(entries[i].Masks, expect) << entries[i].Text;
  }
  // Video extensions must not leak into an images-only filter, neither as entries nor inside the
  // all-images masks.
  EXPECT_EQ(f.find("avi"), std::string::npos);
  EXPECT_EQ(f.find("mpg"), std::string::npos);
  EXPECT_EQ(f.find("wmv"), std::string::npos);
}

TEST_F(IoOpenDialogFilter, CameraRawShowsAShortDisplayListButEveryMask) {
  auto entries = VXSplitFilter(Open(vxsfImagesOnly));
  auto raw = std::find_if(entries.begin(), entries.end(), [](auto& e) { return e.Text.rfind("Camera Raw Image", 0) == 0; });
  ASSERT_NE(raw, entries.end());
  EXPECT_EQ(raw->Text, "Camera Raw Image (*.cr2;*.crw;*.dng;*.nef;*.raw;*.orf;*.nrw...)");
  // rfind with start position 0 can only match at the front, so this is a starts-with test. The
  // masks start with crw, while the display text starts with cr2.
  EXPECT_EQ(raw->Masks.rfind("*.crw;*.cr2;*.cr3;*.dng;", 0), 0u);
  EXPECT_NE(raw->Masks.find(";*.srw"), std::string::npos);
}

struct TShowCase {
  const char* name;
  TVXShowFormats show;
  // True builds a save filter. The cases show save filters carry no general entries, so their
  // leading list is empty.
  bool saving;
  std::vector<std::string> leading;  // texts of the general entries before the formats
  std::vector<std::string> names;    // the per-format and video entries, in order
};

TEST_F(IoOpenDialogFilter, WhatEachShowFormatsListsInOrder) {
  const std::string allImages = "All Image Files (*.jpeg;*.jpg;*.gif;*.bmp;*.tiff...)";
  const std::string allFiles = "All Files (*.*)";
  // Videos follow every image entry, in the order AVI, MPEG, WMV.
  std::vector<std::string> withVideos = kOpenImageNames;
  withVideos.insert(withVideos.end(), {"Windows Video", "MPEG Video", "Windows Media Video"});
  // For the layer-priority mode the two layer formats move to the front, and the rest keep their
  // images-only order.
  std::vector<std::string> layerFirst = {"Vantrix Layers", "Photoshop PSD"};
  for (const auto& n : kOpenImageNames)
    if (n != "Vantrix Layers" && n != "Photoshop PSD") layerFirst.push_back(n);
  // Saving adds SVG, PDF and PostScript. It leaves out the metafiles, Camera Raw, Windows Cursor,
  // GIF and the vector formats, and keeps a single Windows Video entry.
  const std::vector<std::string> saveNames = {
      "JPEG Image", "Portable Network Graphics", "Windows Bitmap", "TIFF Image", "DICOM Medical Image",
      "Vantrix Layers", "Photoshop PSD", "Scalable Vector Graphics", "Adobe PDF", "PostScript", "JPEG2000",
      "JPEG2000 Code Stream", "Windows Icon", "PaintBrush", "Targa Image", "Portable Pixmap",
      "Wireless Bitmap", "Multipage PCX", "Windows Video"};
  const TShowCase cases[] = {
      {"images and videos", vxsfImagesAndVideos, false, {allImages, allFiles}, withVideos},
      {"images only", vxsfImagesOnly, false, {allImages, allFiles}, kOpenImageNames},
      {"videos only", vxsfVideosOnly, false, {allImages, allFiles}, {"Windows Video", "MPEG Video", "Windows Media Video"}},
      {"all only", vxsfAllOnly, false, {allFiles}, withVideos},
      {"layer formats only", vxsfLayerFormatsOnly, false, {allImages, allFiles}, {"Vantrix Layers", "Photoshop PSD"}},
      {"layer formats first", vxsfLayerFormatsPriority, false, {allImages, allFiles}, layerFirst},
      {"save images and videos", vxsfImagesAndVideos, true, {}, saveNames},
  };
  for (const TShowCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string f = VXBuildFileFilter(c.saving, c.show, -1, "", false);
    auto texts = Texts(f);
    ASSERT_GE(texts.size(), c.leading.size());
    // Compares only the first leading.size() texts. The cast turns the size_t count into a signed
    // iterator offset.
    EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + static_cast<long>(c.leading.size())), c.leading);
    EXPECT_EQ(Names(f, c.leading.size()), c.names);
    // No filter may start with a separator, not even a save filter that has no general entries in
    // front.
    EXPECT_NE(f.front(), '|');
  }
}

TEST_F(IoOpenDialogFilter, VideoEntriesJoinTheAllImagesMasks) {
  auto entries = VXSplitFilter(Open(vxsfImagesAndVideos));
  const std::string& all = entries[0].Masks;
  // A suffix check: the video masks are appended to the end of the all-images list, in entry
  // order.
  EXPECT_EQ(all.substr(all.size() - std::string(";*.avi;*.mpeg;*.mpg;*.wmv").size()), ";*.avi;*.mpeg;*.mpg;*.wmv");
  EXPECT_EQ(entries.back().Text, "Windows Media Video (*.wmv)");
  EXPECT_EQ(entries.back().Masks, "*.wmv");
  auto mpeg = entries[entries.size() - 2];
  EXPECT_EQ(mpeg.Text, "MPEG Video (*.mpeg;*.mpg)");
  EXPECT_EQ(mpeg.Masks, "*.mpeg;*.mpg");
}

TEST_F(IoOpenDialogFilter, UnreadableFormatsStayOutOfOpenFiltersAndUnwritableOutOfSaveFilters) {
  const std::string open = Open(vxsfImagesAndVideos);
  // Appending ';' stops "*.ps" from matching inside "*.psd". It looks for each mask inside a mask
  // list.
  for (const char* mask : {"*.ps", "*.eps", "*.pdf", "*.svg"})
    EXPECT_EQ(open.find(std::string(mask) + ";"), std::string::npos) << mask;
  // "|*.cur|" is the cursor entry's whole mask field between two separators, so Windows Cursor is
  // offered for opening.
  EXPECT_NE(open.find("|*.cur|"), std::string::npos);
  const std::string save = VXBuildFileFilter(true, vxsfImagesAndVideos, -1, "", false);
  EXPECT_EQ(save.find("*.cur"), std::string::npos);
  EXPECT_NE(save.find("*.pdf"), std::string::npos);
  // The vector formats are never offered for saving; the all-images and all-files entries neither.
  EXPECT_EQ(save.find("*.vxv"), std::string::npos);
  EXPECT_EQ(save.find("*.all"), std::string::npos);
  EXPECT_EQ(save.find("All Files"), std::string::npos);
}

TEST_F(IoOpenDialogFilter, GIFFollowsItsDecoderAndEncoderHooks) {
  EXPECT_EQ(Open(vxsfImagesOnly).find("GIF Image"), std::string::npos);
  VXGlobalSettings().SetDefGIF_LZWDECOMPFUNC(&DummyGIFDecoder);
  auto names = Names(Open(vxsfImagesOnly), 2);
  ASSERT_GE(names.size(), 5u);
  EXPECT_EQ(names[4], "GIF Image");  // after JPEG, PNG, BMP and TIFF
  // A decoder hook alone does not make GIF writable, so the save filter still leaves it out.
  EXPECT_EQ(VXBuildFileFilter(true, vxsfImagesOnly, -1, "", false).find("GIF Image"), std::string::npos);
  VXGlobalSettings().SetDefGIF_LZWDECOMPFUNC(nullptr);
  // The filter is rebuilt from the current hooks on each call, so clearing the decoder removes the
  // entry again.
  EXPECT_EQ(Open(vxsfImagesOnly).find("GIF Image"), std::string::npos);
}

TEST_F(IoOpenDialogFilter, MultiImageSavingKeepsOnlyFormatsOfSeveralImages) {
  // The last argument asks for formats that hold several images. Save filters have no general
  // entries, so Names starts at entry 0.
  const std::string f = VXBuildFileFilter(true, vxsfImagesAndVideos, -1, "", true);
  EXPECT_EQ(Names(f, 0), (std::vector<std::string>{"TIFF Image", "DICOM Medical Image", "Adobe PDF", "PostScript",
                                                   "Windows Icon", "Multipage PCX", "Windows Video"}));
}

struct TDefaultCase {
  const char* name;
  bool saving;
  TVXShowFormats show;
  int32_t id;
  std::string expected;  // the whole filter, or its start when it ends with "*"
};

TEST_F(IoOpenDialogFilter, DefaultFormatComesAloneBeforeTheGeneralEntries) {
  // What follows the default entry: a separator, then the all-images entry and the start of its
  // masks.
  const std::string general = "|All Image Files (*.jpeg;*.jpg;*.gif;*.bmp;*.tiff...)|*.jpeg;";
  const TDefaultCase cases[] = {
      {"open PNG", false, vxsfImagesOnly, fftPNG, "Portable Network Graphics (*.png)|*.png" + general + "*"},
      {"open AVI", false, vxsfImagesAndVideos, fftAVI, "Windows Video (*.avi)|*.avi" + general + "*"},
      {"open WMV", false, vxsfAllOnly, fftWMV, "Windows Media Video (*.wmv)|*.wmv|All Files (*.*)|*.*"},
      {"AVI not listed", false, vxsfImagesOnly, fftAVI, "All Image Files (*.jpeg;*.jpg;*.gif;*.bmp;*.tiff...)|*"},
      {"save BMP", true, vxsfImagesOnly, fftBMP, "Windows Bitmap (*.bmp;*.dib;*.rle)|*.bmp;*.dib;*.rle"},
      {"save CUR not writable", true, vxsfImagesOnly, fftCUR, "JPEG Image (*.jpeg;*.jpg;*.jpe;*.jif)|*"},
  };
  for (const TDefaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string f = VXBuildFileFilter(c.saving, c.show, c.id, "", false);
    // A trailing '*' marks a prefix case. For example "Windows Video (*.avi)|*.avi|All Image Files
    // (...)|*.jpeg;*" is checked only up to "*.jpeg;".
    if (c.expected.back() == '*') {
      const std::string start = c.expected.substr(0, c.expected.size() - 1);
      EXPECT_EQ(f.substr(0, start.size()), start);
    } else {
      EXPECT_EQ(f, c.expected);
    }
  }
  // With the default entry set the per-format entries are left out.
  EXPECT_EQ(VXSplitFilter(Open(vxsfImagesOnly, fftPNG)).size(), 3u);
}

TEST_F(IoOpenDialogFilter, ExtendedFiltersAppendPairsAndOnlyTheirMasksJoinAllImages) {
  // The spaces around the pairs are not kept. The expected tail starts at "|My Files" and ends at
  // "*.ot".
  const std::string x = " My Files (*.my)|*.my;*.mine|Other (*.ot)|*.ot ";
  const std::string f = Open(vxsfImagesOnly, -1, x);
  auto entries = VXSplitFilter(f);
  EXPECT_EQ(f.substr(f.size() - std::string("|My Files (*.my)|*.my;*.mine|Other (*.ot)|*.ot").size()),
            "|My Files (*.my)|*.my;*.mine|Other (*.ot)|*.ot");
  const std::string& all = entries[0].Masks;
  EXPECT_EQ(all.substr(all.size() - std::string(";*.my;*.mine;*.ot").size()), ";*.my;*.mine;*.ot");
  // Only masks join the all-images list, never an extended entry's display text.
  EXPECT_EQ(all.find("Other"), std::string::npos);
  // With a default entry the extended pairs follow it.
  EXPECT_EQ(Open(vxsfImagesOnly, fftBMP, x).rfind("Windows Bitmap (*.bmp;*.dib;*.rle)|*.bmp;*.dib;*.rle|My Files (*.my)|", 0), 0u);
  // A save filter with a default entry is just that entry followed by the extended pairs, with no
  // general entries in between.
  EXPECT_EQ(VXBuildFileFilter(true, vxsfImagesOnly, fftBMP, x, false),
            "Windows Bitmap (*.bmp;*.dib;*.rle)|*.bmp;*.dib;*.rle|My Files (*.my)|*.my;*.mine|Other (*.ot)|*.ot");
}

TEST_F(IoOpenDialogFilter, PlugInEntriesAreListedOnceAndEmptyExtensionListsSkipped) {
  // "PLG;PLUG" yields two lower-cased masks, "*.plg;*.plug", on one entry.
  VXRegisterFileFormat(std::make_unique<TVXFileFormatInfo>(5000, "Plug-in Image", "PLG;PLUG", false, TPreviewParams{},
                                                           &VXInternalReadImageStream, nullptr, nullptr));
  VXRegisterFileFormat(std::make_unique<TVXFileFormatInfo>(fftBMP, "Second Bitmap", "BM2", false, TPreviewParams{},
                                                           &VXInternalReadImageStream, nullptr, nullptr));
  // An empty extension list gives no masks, so no entry is written for it.
  VXRegisterFileFormat(std::make_unique<TVXFileFormatInfo>(5001, "No Extensions", "", false, TPreviewParams{},
                                                           &VXInternalReadImageStream, nullptr, nullptr));
  const std::string f = Open(vxsfImagesOnly);
  EXPECT_NE(f.find("|Plug-in Image (*.plg;*.plug)|*.plg;*.plug"), std::string::npos);
  EXPECT_EQ(f.find("Second Bitmap"), std::string::npos);  // id 5 was already listed
  EXPECT_EQ(f.find("No Extensions"), std::string::npos);
  EXPECT_EQ(f.find("Raw Bitmap"), std::string::npos);
}

TEST_F(IoOpenDialogFilter, GeneralEntriesSpeakTheMessageLanguage) {
  // TearDown's Reset switches back to English for later tests.
  VXGlobalSettings().SetMsgLanguage(msGerman);
  auto texts = Texts(Open(vxsfImagesAndVideos));
  EXPECT_EQ(texts[0], "Alle Bilddateien (*.jpeg;*.jpg;*.gif;*.bmp;*.tiff...)");
  EXPECT_EQ(texts[1], "Alle Dateien (*.*)");
}

struct TIndexCase {
  const char* name;
  std::string file;
  int32_t filterDefault;
  // A 1-based filter position. Index 0 is turned into 1 when nothing else picks an entry.
  int filterIndex;
  bool save;
  int expected;
};

// From the cases: a file name's extension picks the first entry whose masks hold it, without
// regard to case. A default format picks its own entry, and wins over the name only when the
// name's extension fits that entry. An unknown extension or default keeps the given index.
TEST_F(IoOpenDialogFilter, InitialEntryFromFileNameDefaultFormatAndIndex) {
  // Entries: 1 all images, 2 all files, 3 JPEG, 4 PNG, 5 BMP, 6 TIFF ...
  const std::string open = Open(vxsfImagesOnly);
  // Save filters have no general entries, so there JPEG is 1, PNG 2 and BMP 3. This is why "save
  // default BMP" expects 3.
  const std::string save = VXBuildFileFilter(true, vxsfImagesOnly, -1, "", false);
  const TIndexCase cases[] = {
      {"png name lies in the all-images entry", "/tmp/a.png", -1, 0, false, 1},
      {"upper-case extension", "/tmp/A.PNG", -1, 5, false, 1},
      {"unknown extension keeps the index", "/tmp/a.xyz", -1, 5, false, 5},
      {"no name, index kept", "", -1, 6, false, 6},
      {"no name, index 0 becomes 1", "", -1, 0, false, 1},
      {"default JPEG", "", fftJPEG, 0, false, 3},
      {"default PNG", "", fftPNG, 0, false, 4},
      {"default BMP", "", fftBMP, 1, false, 5},
      {"default PNG with a png name", "/tmp/a.png", fftPNG, 0, false, 4},
      {"default PNG with a bmp name", "/tmp/a.bmp", fftPNG, 0, false, 1},
      {"default without entry", "", 4999, 2, false, 2},
      {"save default BMP", "", fftBMP, 0, true, 3},
  };
  for (const TIndexCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(VXInitialFilterIndex(c.save ? save : open, c.file, c.filterDefault, c.filterIndex, c.save), c.expected);
  }
}

// ---- the dialog component through the scripted dialog ---------------------------------------

class IoOpenDialogRun : public IoOpenDialogFilter {
protected:
  void SetUp() override {
    IoOpenDialogFilter::SetUp();
    // The process id and test name keep concurrent runs and tests from sharing a folder.
    dir = fs::temp_directory_path() / ("vx_opendlg_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
  }
  void TearDown() override {
    fs::remove_all(dir);
    // FilesOfSeveralFramesShowAsFrames changes this setting, so the fixture puts back this list
    // for the tests after it.
    VXGlobalSettings().SetPreviewAdditionalMultipageExts("mpg,mpeg,wmv,avi");
    IoOpenDialogFilter::TearDown();
  }
  std::string Write(const std::string& name, const std::vector<uint8_t>& data) {
    const fs::path p = dir / name;
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    return p.string();
  }
  // A 3 x 2 bitmap. Each row of nine bytes holds three 3-byte pixels.
  std::string Bmp(const std::string& name) {
    vxtest::TBmpSpec s;
    s.width = 3;
    s.height = 2;
    s.pixels = vxtest::Rows({{1, 2, 3, 4, 5, 6, 7, 8, 9}, {9, 8, 7, 6, 5, 4, 3, 2, 1}});
    return Write(name, vxtest::MakeBmp(s));
  }
  std::string Dcx(const std::string& name) {
    // A 24-byte file with two nonzero offsets, 20 and 22, then a zero. The preview reports it as
    // fftDCX with several frames.
    return Write(name, vx::testing_io::TBytes().U32LE(0x3ADE68B1).U32LE(20).U32LE(22).U32LE(0).PadTo(24));
  }

  fs::path dir;
  TVXScriptedOpenDialog dialog;
  // Installs the scripted dialog as the platform dialog for the fixture's lifetime. Declaring
  // dialog first means it is built before install and destroyed after it.
  TVXOpenDialogInstall install{dialog};
  TVantrixIO io;
};

TEST_F(IoOpenDialogRun, DemoCallReturnsTheChosenFileWithTheRegistryFilter) {
  const std::string file = Bmp("pic.bmp");
  dialog.Choose(file);
  EXPECT_EQ(io.ExecuteOpenDialog("", "", false, 0, "", "", "", -1, -1, vxsfImagesOnly), file);
  ASSERT_EQ(dialog.Requests().size(), 1u);
  const auto& r = dialog.Requests()[0];
  EXPECT_EQ(r.Kind, odkPreview);
  EXPECT_EQ(r.Filter, Open(vxsfImagesOnly));
  // No file name and index 0 give entry 1, the all-images entry.
  EXPECT_EQ(r.FilterIndex, 1);
  EXPECT_TRUE(r.EnableSizing);
  EXPECT_TRUE(r.HadPreview);
  EXPECT_TRUE(r.PreviewEnabled);
  EXPECT_EQ(r.Title, "");
  // The dialog was owned by the component only while it ran.
  EXPECT_EQ(io.ComponentCount(), 0);
}

TEST_F(IoOpenDialogRun, CancelReturnsEmptyAndLeavesTheImageIndex) {
  io.Params().SetImageIndex(2);
  dialog.Cancel();
  EXPECT_EQ(io.ExecuteOpenDialog("", "", false, 0, "", "", "", -1, -1, vxsfImagesOnly), "");
  EXPECT_EQ(io.Params().ImageIndex(), 2);
  // Without a dialog installed there is nobody to choose: cancelled too.
  IVXOpenDialog* mine = VXSetOpenDialog(nullptr);
  EXPECT_EQ(io.ExecuteOpenDialog("T", -1, -1, false, vxsfImagesOnly), "");
  VXSetOpenDialog(mine);
  // The call made with no dialog installed never reached the scripted dialog, so only one request
  // is recorded.
  EXPECT_EQ(dialog.Requests().size(), 1u);
}

TEST_F(IoOpenDialogRun, ArgumentsReachTheDialog) {
  // One scripted cancel is queued for each of the three calls below.
  dialog.Cancel().Cancel().Cancel();
  // The fifth argument is appended as extended pairs after the BMP default entry, matching
  // VXBuildFileFilter called with the same extra text.
  io.ExecuteOpenDialog("/start", "/start/x.png", true, 0, "Mine (*.mn)|*.mn", "Pick one", "", -1, fftBMP,
                       vxsfImagesAndVideos);
  // In the seventh position the string becomes the whole filter, with no registry entries added.
  io.ExecuteOpenDialog("", "", false, 0, "", "", "Only (*.one)|*.one|Two (*.two)|*.two", -1, -1, vxsfImagesOnly);
  // In this short form fftPNG chooses the initial entry without adding a default entry: the filter
  // equals the plain images-only filter.
  io.ExecuteOpenDialog("Short", fftPNG, -1, false, vxsfImagesOnly);
  ASSERT_EQ(dialog.Requests().size(), 3u);
  const auto& a = dialog.Requests()[0];
  EXPECT_EQ(a.InitialDir, "/start");
  EXPECT_EQ(a.FileName, "/start/x.png");
  EXPECT_TRUE(a.AlwaysAnimate);
  EXPECT_EQ(a.Title, "Pick one");
  EXPECT_EQ(a.Filter, VXBuildFileFilter(false, vxsfImagesAndVideos, fftBMP, "Mine (*.mn)|*.mn", false));
  // Entries: 1 BMP, 2 Mine, 3 all images, where ".png" first occurs.
  EXPECT_EQ(a.FilterIndex, 3);
  EXPECT_EQ(dialog.Requests()[1].Filter, "Only (*.one)|*.one|Two (*.two)|*.two");
  EXPECT_EQ(dialog.Requests()[2].Title, "Short");
  EXPECT_EQ(dialog.Requests()[2].FilterIndex, 4);  // the PNG entry
  EXPECT_EQ(dialog.Requests()[2].Filter, Open(vxsfImagesOnly));
}

TEST_F(IoOpenDialogRun, PlainSystemDialogSettingSkipsThePreview) {
  VXGlobalSettings().SetUseWindowsOpenSaveDialogs(true);
  const std::string file = Bmp("plain.bmp");
  // The queue answers the first call with the file and the second with a cancel.
  dialog.Choose(file).Cancel();
  EXPECT_EQ(io.ExecuteOpenDialog("/d", "", false, 0, "", "Plain", "", fftJPEG, -1, vxsfImagesOnly), file);
  EXPECT_EQ(io.ExecuteOpenDialog("", "", false, 0, "", "", "A (*.a)|*.a", -1, -1, vxsfImagesOnly), "");
  ASSERT_EQ(dialog.Requests().size(), 2u);
  EXPECT_EQ(dialog.Requests()[0].Kind, odkPlain);
  EXPECT_FALSE(dialog.Requests()[0].HadPreview);
  EXPECT_EQ(dialog.Requests()[0].Title, "Plain");
  EXPECT_EQ(dialog.Requests()[0].InitialDir, "/d");
  // fftJPEG in that position selects the JPEG entry, position 3, and leaves the filter unchanged.
  EXPECT_EQ(dialog.Requests()[0].FilterIndex, 3);
  EXPECT_EQ(dialog.Requests()[0].Filter, Open(vxsfImagesOnly));
  EXPECT_EQ(dialog.Requests()[1].Filter, "A (*.a)|*.a");
  EXPECT_TRUE(dialog.Previews().empty());
}

TEST_F(IoOpenDialogRun, PreviewDescribesAndLoadsTheSelectedImage) {
  const std::string bmp = Bmp("shown.bmp");
  const std::string text = Write("notes.txt", {'h', 'e', 'l', 'l', 'o'});
  TVXScriptedOpenDialog::TAnswer a;
  // The bitmap is selected twice, so the last preview shows the result of coming back to a file
  // already seen.
  a.Selections = {bmp, text, (dir / "missing.bmp").string(), dir.string(), bmp};
  dialog.Play(a);
  TOpenVantrixDialog dlg;
  int previewed = 0;
  dlg.OnPreviewFile = [&](TVXObject* s, const std::string&) { previewed += s == &dlg; };
  // The scripted answer only changes the selection and never accepts, so Execute reports false.
  EXPECT_FALSE(dlg.Execute());
  ASSERT_EQ(dialog.Previews().size(), 5u);
  const auto& p = dialog.Previews()[0];
  EXPECT_TRUE(p.Exists);
  EXPECT_TRUE(p.Loaded);
  EXPECT_FALSE(p.MultiFrame);
  EXPECT_EQ(p.FileType, fftBMP);
  EXPECT_EQ(p.FileSize, static_cast<int64_t>(fs::file_size(bmp)));
  EXPECT_EQ(p.FileSizeText, std::to_string(fs::file_size(bmp)) + " bytes");
  EXPECT_EQ(p.FormatText.rfind("Windows Bitmap", 0), 0u);
  EXPECT_EQ(p.DimensionsText, "3 x 2 pixels");
  EXPECT_EQ(p.PixelFormatText, "Colour (24 bit)");
  const auto& t = dialog.Previews()[1];  // not an image
  EXPECT_TRUE(t.Exists);
  EXPECT_FALSE(t.Loaded);
  EXPECT_EQ(t.FileType, 0);
  EXPECT_EQ(t.FormatText, "");
  EXPECT_FALSE(dialog.Previews()[2].Exists);  // missing
  EXPECT_FALSE(dialog.Previews()[3].Exists);  // a folder
  // The bitmap twice and the text file. The missing path and the folder raise no OnPreviewFile.
  EXPECT_EQ(previewed, 3);                  // the files that exist
  EXPECT_FALSE(dialog.Previews()[4].MultiFrame);
}

TEST_F(IoOpenDialogRun, PreviewLoadsIntoItsOwnBitmapAndBlanksOnNextSelection) {
  TVXOpenDialogPreviewLogic preview;
  const std::string bmp = Bmp("a.bmp");
  preview.Select(bmp);
  ASSERT_EQ(preview.Bitmap().Width(), 3);
  // The second given row {9,8,7,...} is the top one. Its first pixel's bytes 9,8,7 are blue,
  // green, red, which gives RGB(7,8,9).
  EXPECT_EQ(preview.Bitmap().Pixels(0, 0), CreateRGB(7, 8, 9));  // top row, stored last, BGR bytes
  preview.Select(Write("b.txt", {'x'}));
  // Selecting something that is not an image clears the previous picture rather than keeping it.
  EXPECT_TRUE(preview.Bitmap().IsEmpty());
  // With the preview off, existence and file size are still reported, but nothing is decoded.
  preview.SetPreviewEnabled(false);
  const auto& off = preview.Select(bmp);
  EXPECT_TRUE(off.Exists);
  EXPECT_FALSE(off.Loaded);
  EXPECT_EQ(off.FileSize, static_cast<int64_t>(fs::file_size(bmp)));
  EXPECT_TRUE(preview.Bitmap().IsEmpty());
}

// A large photo is previewed from a reduced decode that still fills the pane; the file's size is
// shown, and a load as "Open..." makes it stays full size.
TEST_F(IoOpenDialogRun, PreviewDecodesLargeJpegReducedToItsPane) {
  test::TJpegSpec s;
  s.Width = 2400;
  s.Height = 1600;
  const std::string jpg = Write("photo.jpg", test::EncodeJpeg(s));
  TVXOpenDialogPreviewLogic preview;
  const TVXOpenDialogPreviewInfo& info = preview.Select(jpg);
  ASSERT_TRUE(info.Loaded);
  EXPECT_EQ(preview.Bitmap().Width(), 600);  // a quarter: an eighth (300 x 200) would not fill 320 x 320
  EXPECT_EQ(preview.Bitmap().Height(), 400);
  EXPECT_EQ(info.DimensionsText, "2400 x 1600 pixels");
  preview.SetFitWidth(200);
  preview.SetFitHeight(200);
  // With a 200 x 200 pane an eighth, 300 x 200, still covers it, so the smaller decode is chosen.
  preview.Select(jpg);
  EXPECT_EQ(preview.Bitmap().Width(), 300);

  // A normal load decodes at full scale. The preview's reduced decode does not carry over into
  // io's parameters.
  ASSERT_TRUE(io.LoadFromFile(jpg, true));
  EXPECT_EQ(io.VXBitmap()->Width(), 2400);
  EXPECT_EQ(io.Params().JPEG_Scale_Used(), 1);
}

TEST_F(IoOpenDialogRun, FilesOfSeveralFramesShowAsFramesAndTheChosenFrameBecomesTheImageIndex) {
  // The spaces, the leading dot and the capital "Mov" still match clip.mov below, so the entries
  // are trimmed, undotted and compared without regard to case.
  VXGlobalSettings().SetPreviewAdditionalMultipageExts("mpg, .Mov");
  const std::string dcx = Dcx("pages.dcx");
  const std::string mov = Bmp("clip.mov");  // listed by extension, whatever the content
  TVXScriptedOpenDialog::TAnswer a;
  a.Selections = {mov, dcx};
  a.Accept = true;
  a.Files = {dcx};
  a.SelectedFrame = 2;
  dialog.Play(a);
  EXPECT_EQ(io.ExecuteOpenDialog("", "", false, 0, "", "", "", -1, -1, vxsfImagesOnly), dcx);
  ASSERT_EQ(dialog.Previews().size(), 2u);
  EXPECT_TRUE(dialog.Previews()[0].MultiFrame);
  // A file listed only by extension is shown as frames and is not decoded as a still image.
  EXPECT_FALSE(dialog.Previews()[0].Loaded);
  EXPECT_TRUE(dialog.Previews()[1].MultiFrame);
  EXPECT_EQ(dialog.Previews()[1].FileType, fftDCX);
  // The frame picked in the dialog becomes the image index for the load that follows.
  EXPECT_EQ(io.Params().ImageIndex(), 2);

  // Without ShowAllFrames the same file is previewed as one image.
  TOpenVantrixDialog dlg;
  dlg.SetShowAllFrames(false);
  // The same answer is replayed. Accept is set, so this Execute returns true.
  dialog.Play(a);
  EXPECT_TRUE(dlg.Execute());
  EXPECT_FALSE(dialog.Previews().back().MultiFrame);
}

// An animated GIF previews as its frames, each composed over the frames before it, with the time
// the file gives each frame.
TEST_F(IoOpenDialogRun, AnimatedGifShowsItsComposedFramesAndTheirTimes) {
  VXGlobalSettings().SetDefGIF_LZWDECOMPFUNC(VXBuiltinGIFLZWDecompFunc());
  // Availability is updated after installing the built-in decoder so the GIF format is readable
  // for the preview.
  VXUpdateGIFAvailability();
  const std::string gif = Write("anim.gif", test::GifThreeFrames().Bytes());
  TVXOpenDialogPreviewLogic preview;
  const TVXOpenDialogPreviewInfo& info = preview.Select(gif);
  EXPECT_TRUE(info.MultiFrame);
  EXPECT_EQ(info.FrameCount, 3);
  EXPECT_EQ(info.FramesText, "3 frames");
  TVXBitmap frame;
  ASSERT_TRUE(preview.LoadFrame(2, frame));
  EXPECT_EQ(frame.Pixels(0, 0), CreateRGB(3, 252, 21));
  EXPECT_EQ(frame.Pixels(1, 0), CreateRGB(2, 253, 14));
  EXPECT_EQ(preview.FrameDelay(2), 300);
  // Delays are filled in only as frames are decoded, so frame 0 has none until it is loaded.
  EXPECT_EQ(preview.FrameDelay(0), 0);  // not read yet
  ASSERT_TRUE(preview.LoadFrame(0, frame));
  EXPECT_EQ(preview.FrameDelay(0), 100);
  // Three frames means positions 0 to 2, so 3 is refused.
  EXPECT_FALSE(preview.LoadFrame(3, frame));
  preview.Select(Bmp("still.bmp"));
  // Selecting another file drops the delays collected for the previous one.
  EXPECT_EQ(preview.FrameDelay(2), 0);
}

TEST_F(IoOpenDialogRun, EventsAndARefusedCloseKeepTheDialogOpen) {
  const std::string first = Bmp("first.bmp"), second = Bmp("second.bmp");
  // The second argument of Choose sets filter index 5, which raises OnTypeChange after the first
  // selection.
  dialog.Choose(first, 5).Choose(second);
  TOpenVantrixDialog dlg;
  std::vector<std::string> log;
  dlg.OnCreateCustomControls = [&](TVXObject*) { log.push_back("create"); };
  dlg.OnDestroyCustomControls = [&](TVXObject*) { log.push_back("destroy"); };
  dlg.OnSelectionChange = [&](TVXObject*) { log.push_back("select " + fs::path(dlg.FileName()).filename().string()); };
  dlg.OnTypeChange = [&](TVXObject*) { log.push_back("type " + std::to_string(dlg.FilterIndex())); };
  dlg.OnCanClose = [&](TVXObject*, bool& can) {
    // The handler sets can through its reference. Refusing the first file makes the scripted
    // dialog go on to the next queued choice.
    can = dlg.FileName() == second;
    log.push_back(std::string("close ") + (can ? "yes" : "no"));
  };
  ASSERT_TRUE(dlg.Execute());
  EXPECT_EQ(log, (std::vector<std::string>{"create", "select first.bmp", "type 5", "close no", "select second.bmp",
                                           "close yes", "destroy"}));
  EXPECT_EQ(dlg.FileName(), second);
  EXPECT_EQ(dlg.Files(), std::vector<std::string>{second});
  // The filter index chosen with the first file is kept through the second choice.
  EXPECT_EQ(dlg.FilterIndex(), 5);
}

TEST_F(IoOpenDialogRun, ModernDialogHasNoPreviewUnlessSeveralFilesMayBeChosen) {
  dialog.Cancel().Cancel();
  int created = 0;
  TOpenVantrixDialog dlg;
  dlg.OnCreateCustomControls = [&](TVXObject*) { ++created; };
  dlg.SetModernDialog(true);
  dlg.Execute();
  // Allowing several files brings back the preview kind even though the modern dialog is still
  // requested.
  dlg.SetOptions(dlg.Options() + TVXOpenOptions{ofAllowMultiSelect});
  dlg.Execute();
  ASSERT_EQ(dialog.Requests().size(), 2u);
  EXPECT_EQ(dialog.Requests()[0].Kind, odkModern);
  EXPECT_FALSE(dialog.Requests()[0].HadPreview);
  EXPECT_EQ(dialog.Requests()[1].Kind, odkPreview);
  EXPECT_TRUE(dialog.Requests()[1].MultiSelect);
  // Only the preview-kind run creates the custom controls, so the modern run adds nothing.
  EXPECT_EQ(created, 1);
}

TEST_F(IoOpenDialogRun, ExceptionFromThePlatformDialogStillRemovesTheCustomControls) {
  struct TThrowing : IVXOpenDialog {
    TVXOpenDialogAnswer Run(const TVXOpenDialogRequest&) override { throw std::runtime_error("no display"); }
  } throwing;
  // For this scope the throwing dialog replaces the fixture's scripted one as the installed
  // dialog.
  TVXOpenDialogInstall use{throwing};
  TOpenVantrixDialog dlg;
  int destroyed = 0;
  dlg.OnDestroyCustomControls = [&](TVXObject*) { ++destroyed; };
  EXPECT_THROW(dlg.Execute(), std::runtime_error);
  // The destroy event still fires once while the exception passes through Execute.
  EXPECT_EQ(destroyed, 1);
}

TEST(IoOpenDialogSplit, FilterPairs) {
  // "Odd" has no mask after it, so its entry gets an empty Masks field.
  auto e = VXSplitFilter("A (*.a)|*.a|B|*.b;*.c|Odd");
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[1].Text, "B");
  EXPECT_EQ(e[1].Masks, "*.b;*.c");
  EXPECT_EQ(e[2].Text, "Odd");
  EXPECT_EQ(e[2].Masks, "");
  EXPECT_TRUE(VXSplitFilter("").empty());
  // A trailing separator does not add an empty extra pair.
  EXPECT_EQ(VXSplitFilter("A|*.a|").size(), 1u);
}

TEST(IoOpenDialogTexts, FileSizeAndPixelFormat) {
  EXPECT_EQ(VXFileSizeText(0), "0 bytes");
  EXPECT_EQ(VXFileSizeText(1023), "1023 bytes");
  // 1536 / 1024 = 1.5, written with one decimal place.
  EXPECT_EQ(VXFileSizeText(1536), "1.5 KB");
  // An exact 3 MB still shows one decimal place, as "3.0 MB".
  EXPECT_EQ(VXFileSizeText(3 * 1024 * 1024), "3.0 MB");
  EXPECT_EQ(VXPixelFormatText(vx8g, false), "Grey (8 bit)");
  EXPECT_EQ(VXPixelFormatText(vx24RGB, true), "Colour (24 bit) with alpha");
  EXPECT_EQ(VXPixelFormatText(vxnull, false), "");
}

}  // namespace
