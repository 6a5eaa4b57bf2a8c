// The DICOM reader on files built here (dicom_builder.h): the data set as a tag tree, data sets
// longer than one read, byte orders and VR rules, the sequence nesting limit, palettes sized by
// their descriptor, frame counts and offsets, encapsulated frames with short offset tables,
// lossless JPEG with restart intervals, the windowing strategies and ranges, broken files with
// their reasons, and every prefix of a small file ending cleanly; the data set as lines of text.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "codecs/dicom/dicom_text.h"
#include "io/file_formats.h"
#include "io/vantrix_io.h"
#include "settings/global_settings.h"
#include "tests/bitmap_storages.h"
#include "tests/codecs/dicom_builder.h"

using namespace vx;
using namespace vx::test::dicom;

namespace {

// Transfer syntax UIDs handed to Meta: explicit VR little-endian, implicit VR little-endian,
// explicit VR big-endian, RLE lossless and JPEG lossless with first-order prediction.
const char kExplicitLE[] = "1.2.840.10008.1.2.1";
const char kImplicitLE[] = "1.2.840.10008.1.2";
const char kBigEndian[] = "1.2.840.10008.1.2.2";
const char kRLE[] = "1.2.840.10008.1.2.5";
const char kLossless[] = "1.2.840.10008.1.2.4.70";

// One load per instance: the loader, whether its last LoadFromBuffer or LoadFromFile succeeded,
// and shortcuts to its bitmap and parameters.
struct TLoad {
  TVantrixIO io;
  bool ok = false;
  TVXBitmap& bmp() { return *io.VXBitmap(); }
  TIOParams& params() { return io.Params(); }
};

// Native pixel format keeps 12- and 16-bit grey as vx16g, which the pixel checks below read. Index
// picks the frame and Range the windowing output; vxdrAdjust is the default here.
void Load(TLoad& L, const Bytes& File, int Index = 0, TVXDicomRange Range = vxdrAdjust) {
  L.io.SetNativePixelFormat(true);
  L.io.Params().SetImageIndex(Index);
  L.io.Params().SetDICOM_Range(Range);
  L.ok = L.io.LoadFromBuffer(File.data(), int64_t(File.size()), fftDICOM);
}

// Global settings changed for one test.
struct TDicomSettings {
  // Sets the windowing strategy and whether the pixel-data element stays in the tag tree. The
  // destructor puts back the actual-pixels strategy and keeping that element, not the values found
  // before, so tests using it assume those as the settings to restore.
  TDicomSettings(TVXDICOMWindowingStrategy S, bool Keep) {
    VXGlobalSettings().SetDICOMWindowingStrategy(S);
    VXGlobalSettings().SetDICOMKeepMainImageTag(Keep);
  }
  ~TDicomSettings() {
    VXGlobalSettings().SetDICOMWindowingStrategy(vxwsCalculateFromActualPixels);
    VXGlobalSettings().SetDICOMKeepMainImageTag(true);
  }
};

// N values starting at From, Step apart, e.g. Ramp(6, 10, 300) gives 10, 310, 610, 910, 1210,
// 1510; the uint16_t cast wraps values past 65535.
std::vector<uint16_t> Ramp(int N, int From, int Step) {
  std::vector<uint16_t> r(static_cast<size_t>(N));
  for (int i = 0; i < N; ++i) r[size_t(i)] = uint16_t(From + i * Step);
  return r;
}

}  // namespace

// A sequence of two items, the first holding a nested one-item sequence, loaded with the
// pixel-data element kept and dropped. Odd-length UI values carry a NUL pad, so "1.2.3" is stored
// as six bytes; "Doe^John" is already even and has none.
TEST(CodecDicomReader, DataSetBecomesATagTree) {
  const Bytes file = Cat({Meta(kExplicitLE), Str(0x0010, 0x0010, "PN", "Doe^John"),
                          Seq(0x0008, 0x1140, {Item(Cat({Str(0x0008, 0x1150, "UI", "1.2.3"),
                                                         Seq(0x0008, 0x1115, {Item(Str(0x0020, 0x000E, "UI", "9.8"))})})),
                                               Item(Str(0x0008, 0x1150, "UI", "4.5"))}),
                          GreyImage(2, 1, 16, 16, false), Pixels16({1, 2})});
  for (bool keep : {true, false}) {
    SCOPED_TRACE(keep);
    TDicomSettings s(vxwsCalculateFromActualPixels, keep);
    TLoad l;
    Load(l, file);
    ASSERT_TRUE(l.ok) << l.io.LoadError();
    const TVXDICOMTags& tags = l.params().DICOM_Tags();
    const int seq = tags.IndexOf(0x0008, 0x1140);
    ASSERT_GE(seq, 0);
    const TVXDICOMTag& sq = tags.Tags[size_t(seq)];
    EXPECT_EQ(sq.VR, "SQ");
    ASSERT_EQ(sq.Items.size(), 2u);
    // Items keep their elements in file order: Tags[0] is (0008,1150) and Tags[1] the nested
    // sequence (0008,1115).
    EXPECT_EQ(sq.Items[0].Tags[0].Data, Text(std::string("1.2.3") + '\0'));
    ASSERT_EQ(sq.Items[0].Tags[1].Items.size(), 1u);
    EXPECT_EQ(sq.Items[0].Tags[1].Items[0].Tags[0].Group, 0x0020);
    EXPECT_EQ(sq.Items[1].Tags[0].Data, Text(std::string("4.5") + '\0'));
    EXPECT_EQ(tags.Tags[size_t(tags.IndexOf(0x0010, 0x0010))].Data, Text("Doe^John"));
    const int px = tags.IndexOf(0x7FE0, 0x0010);
    // The pixel-data element is in the tree only when kept, yet DICOM_ContainsImage holds either
    // way; its data is the two words 1 and 2 as stored, low byte first.
    EXPECT_EQ(px >= 0, keep);
    if (keep) {
      EXPECT_EQ(tags.Tags[size_t(px)].Data, (Bytes{1, 0, 2, 0}));
    }
    EXPECT_TRUE(l.params().DICOM_ContainsImage());
  }
}

// The same 2 x 2 image in each byte order and VR rule, with and without the meta group. TSyntax
// {true, false} goes with the implicit syntax and {false, true} with big-endian; {} is explicit
// little-endian.
TEST(CodecDicomReader, ByteOrdersAndVRRules) {
  const std::vector<uint16_t> v = {100, 300, 200, 400};
  auto file = [&](const char* ts, TSyntax s, bool preamble) {
    Bytes body = Cat({GreyImage(2, 2, 16, 12, false, "MONOCHROME2", s), Pixels16(v, s)});
    return preamble ? Cat({Meta(ts), body}) : body;
  };
  struct TCase {
    const char* Name;
    Bytes File;
  };
  const TCase cases[] = {
      {"explicit little-endian", file(kExplicitLE, {}, true)},
      {"implicit little-endian", file(kImplicitLE, {true, false}, true)},
      {"bare implicit data set", file(kImplicitLE, {true, false}, false)},
      {"bare explicit data set", file(kExplicitLE, {}, false)},
      {"explicit big-endian", file(kBigEndian, {false, true}, true)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TLoad l;
    // vxdrSetBlackWhite leaves stored values as they are, so pixels compare directly with v in row
    // order: (1,1) is v[3] = 400.
    Load(l, c.File, 0, vxdrSetBlackWhite);
    ASSERT_TRUE(l.ok) << l.io.LoadError();
    ASSERT_EQ(l.bmp().PixelFormat(), vx16g);
    EXPECT_EQ(l.bmp().Pixels_vx16g(0, 0), 100);
    EXPECT_EQ(l.bmp().Pixels_vx16g(1, 0), 300);
    EXPECT_EQ(l.bmp().Pixels_vx16g(1, 1), 400);
    const TVXDICOMTags& tags = l.params().DICOM_Tags();
    // Rows is reported as US even for the implicit data sets, where the file holds no VR for it.
    EXPECT_EQ(tags.Tags[size_t(tags.IndexOf(0x0028, 0x0010))].VR, "US");
  }
}

// nested(Depth) wraps one name element in Depth sequences of one item each: 16 levels load and 40
// fail with the limit in the reason.
TEST(CodecDicomReader, SequencesNestToALimit) {
  auto nested = [](int Depth) {
    Bytes inner = Str(0x0010, 0x0010, "PN", "X");
    for (int i = 0; i < Depth; ++i) inner = Seq(0x0008, 0x1115, {Item(inner)});
    return Cat({Meta(kExplicitLE), inner, GreyImage(1, 1, 16, 16, false), Pixels16({7})});
  };
  TLoad ok;
  Load(ok, nested(16));
  EXPECT_TRUE(ok.ok) << ok.io.LoadError();
  TLoad deep;
  Load(deep, nested(40));
  EXPECT_FALSE(deep.ok);
  EXPECT_EQ(deep.io.LoadError(), "DICOM sequences are nested deeper than 16 levels");
}

// The descriptor {4, 10, 16} gives four entries, a first mapped value of 10 and 16-bit entries.
TEST(CodecDicomReader, PaletteSizedByItsDescriptorAndIndexesClamped) {
  // Four entries for stored values 10..13; the pixels 0, 11, 13 and 200 take entries 0, 1, 3, 3.
  auto lut = [](std::vector<uint16_t> e) {
    Bytes b;
    for (uint16_t v : e) Put16(b, v);
    return b;
  };
  Bytes desc;
  for (uint16_t v : {4, 10, 16}) Put16(desc, v);
  const Bytes file = Cat({Meta(kExplicitLE), US(0x0028, 0x0002, 1), Str(0x0028, 0x0004, "CS", "PALETTE COLOR"),
                          US(0x0028, 0x0010, 1), US(0x0028, 0x0011, 4), US(0x0028, 0x0100, 8), US(0x0028, 0x0101, 8),
                          US(0x0028, 0x0102, 7), US(0x0028, 0x0103, 0), Elem(0x0028, 0x1101, "US", desc),
                          Elem(0x0028, 0x1102, "US", desc), Elem(0x0028, 0x1103, "US", desc),
                          Elem(0x0028, 0x1201, "OW", lut({0x1000, 0x2000, 0x3000, 0x4000})),
                          Elem(0x0028, 0x1202, "OW", lut({0, 0, 0, 0})),
                          Elem(0x0028, 0x1203, "OW", lut({0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF})),
                          Elem(0x7FE0, 0x0010, "OB", {0, 11, 13, 200})});
  TLoad l;
  Load(l, file);
  ASSERT_TRUE(l.ok) << l.io.LoadError();
  ASSERT_EQ(l.bmp().PixelFormat(), vx24RGB);
  // Only the high byte of each 16-bit entry reaches the 8-bit channel: red entries 0x1000, 0x2000,
  // 0x4000 become 0x10, 0x20, 0x40, and the all-0xFFFF blue LUT gives 0xFF for every pixel.
  const int want[] = {0x10, 0x20, 0x40, 0x40};
  for (int x = 0; x < 4; ++x) {
    EXPECT_EQ(l.bmp().Pixels(x, 0).r, want[x]) << x;
    EXPECT_EQ(l.bmp().Pixels(x, 0).b, 0xFF) << x;
  }
}

TEST(CodecDicomReader, DataSetsLongerThanOneRead) {
  // The data set is read in a few large reads: elements of every length around what a value holds
  // inline, a sequence and values across where the first read ends, a value longer than any read
  // and one read straight into place; the last of three frames ends the file. From memory and from
  // a file on disk, with and without the pixel data kept.
  Bytes head = Meta(kExplicitLE);
  std::vector<std::pair<uint16_t, Bytes>> values;
  for (int i = 0; i < 600; ++i) {
    // Lengths i % 61 with the low bit cleared, so every value is even and 0 to 60 bytes long, e.g.
    // i = 7 gives 6; each of the 600 values starts at a letter shifted by i.
    Bytes v(size_t(i % 61) & ~size_t(1));
    for (size_t k = 0; k < v.size(); ++k) v[k] = uint8_t('A' + (i + int(k)) % 26);
    values.push_back({uint16_t(0x1000 + i), v});
    head = Cat({head, Elem(0x0009, uint16_t(0x1000 + i), "LO", v)});
    // The two-item sequence sits between private elements 0x10FA and 0x10FB.
    if (i == 250) head = Cat({head, Seq(0x0008, 0x1140, {Item(Str(0x0008, 0x1150, "UI", "1.2.3")), Item(Str(0x0008, 0x1150, "UI", "4.5"))})});
  }
  Bytes mid(30000), big(70000);
  for (size_t k = 0; k < big.size(); ++k) big[k] = uint8_t(k * 13);
  for (size_t k = 0; k < mid.size(); ++k) mid[k] = uint8_t(k * 5);
  // Three 2 x 2 frames of 16-bit words; index 2 is the third, 900 to 1200.
  const std::vector<uint16_t> frames = {1, 2, 3, 4, 5, 6, 700, 800, 900, 1000, 1100, 1200};
  const Bytes file = Cat({head, Elem(0x0011, 0x1001, "OB", mid), Elem(0x0011, 0x1002, "OB", big),
                          Str(0x0028, 0x0008, "IS", "3"), GreyImage(2, 2, 16, 16, false), Pixels16(frames)});
  // The process id keeps concurrent test runs from sharing one file.
  const auto path = std::filesystem::temp_directory_path() / ("vx_dicom_long_" + std::to_string(getpid()) + ".dcm");
  {
    // The stream closes at the end of this block, so the bytes are on disk before LoadFromFile
    // reads them.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  }
  for (const bool fromFile : {false, true})
    for (const bool keep : {true, false}) {
      SCOPED_TRACE(std::string(fromFile ? "file" : "memory") + (keep ? ", pixels kept" : ""));
      TDicomSettings settings(vxwsCalculateFromActualPixels, keep);
      TLoad l;
      l.io.SetNativePixelFormat(true);
      l.io.Params().SetImageIndex(2);
      l.io.Params().SetDICOM_Range(vxdrSetBlackWhite);
      l.ok = fromFile ? l.io.LoadFromFile(path.string(), fftDICOM) : l.io.LoadFromBuffer(file.data(), int64_t(file.size()), fftDICOM);
      ASSERT_TRUE(l.ok) << l.io.LoadError();
      EXPECT_EQ(l.bmp().Pixels_vx16g(0, 0), 900);
      EXPECT_EQ(l.bmp().Pixels_vx16g(1, 1), 1200);
      const TVXDICOMTags& tags = l.params().DICOM_Tags();
      int wrong = 0;
      for (const auto& [element, v] : values) {
        const int at = tags.IndexOf(0x0009, element);
        // Counts elements missing or with different bytes, empty values included, so one miss
        // anywhere in 600 shows as a count rather than 600 failures.
        wrong += at < 0 || !(tags.Tags[size_t(at)].Data == v);
      }
      EXPECT_EQ(wrong, 0);
      const int seq = tags.IndexOf(0x0008, 0x1140);
      ASSERT_GE(seq, 0);
      ASSERT_EQ(tags.Tags[size_t(seq)].Items.size(), 2u);
      EXPECT_EQ(tags.Tags[size_t(seq)].Items[1].Tags[0].Data, Text(std::string("4.5") + '\0'));
      EXPECT_EQ(tags.Tags[size_t(tags.IndexOf(0x0011, 0x1001))].Data, mid);
      EXPECT_EQ(tags.Tags[size_t(tags.IndexOf(0x0011, 0x1002))].Data, big);
      const int px = tags.IndexOf(0x7FE0, 0x0010);
      ASSERT_EQ(px >= 0, keep);
      if (keep) {
        // Pixel data ends the file, so its 12 words are the last 24 bytes.
        EXPECT_EQ(tags.Tags[size_t(px)].Data, Bytes(file.end() - 24, file.end()));  // the 12 values end the file
      }
    }
  std::filesystem::remove(path);
}

// Number of Frames that is zero, negative or not a number counts as one frame, and asking for
// frame 5 of such a file still loads.
TEST(CodecDicomReader, FrameCountsAndFarFrames) {
  auto file = [](const char* frames) {
    return Cat({Meta(kExplicitLE), Str(0x0028, 0x0008, "IS", frames), GreyImage(2, 1, 16, 16, false),
                Pixels16({5, 6})});
  };
  for (const char* frames : {"0", "-3", "abc"}) {
    TLoad l;
    Load(l, file(frames), 5);
    ASSERT_TRUE(l.ok) << frames << ": " << l.io.LoadError();
    EXPECT_EQ(l.params().ImageCount(), 1) << frames;
  }
  // The last of 2^31 - 1 frames lies 2^31 x 4 bytes on: past the file, not wrapped around to it.
  TLoad far;
  // Index 2147483646 is the last frame; the reason names frames one-based, as in "frame 1 of 1"
  // for short pixel data below.
  Load(far, file("2147483647"), 2147483646);
  EXPECT_FALSE(far.ok);
  EXPECT_EQ(far.io.LoadError(), "the DICOM pixel data ends before frame 2147483647 of 2147483647");
}

TEST(CodecDicomReader, EncapsulatedFramesByTableOrByFragment) {
  const Bytes f0 = RleFrame8({10, 20}), f1 = RleFrame8({30, 40}), f2 = RleFrame8({50, 60});
  const Bytes head = Cat({Meta(kRLE), Str(0x0028, 0x0008, "IS", "3"), GreyImage(2, 1, 8, 8, false)});
  // Each fragment adds an 8-byte item header, so s0 and s0 + s1 are the offsets of the second and
  // third fragments from the first, as the full table needs.
  const uint32_t s0 = uint32_t(f0.size() + 8), s1 = uint32_t(f1.size() + 8);
  struct TCase {
    const char* Name;
    std::vector<uint32_t> Table;
  };
  // With an empty table or one entry for three frames, frames are taken one per fragment; frame k
  // holds 10 + 20k and 20 + 20k.
  const TCase cases[] = {{"full table", {0, s0, s0 + s1}}, {"empty table", {}}, {"short table", {0}}};
  for (const TCase& c : cases) {
    for (int frame = 0; frame < 3; ++frame) {
      SCOPED_TRACE(std::string(c.Name) + " frame " + std::to_string(frame));
      TLoad l;
      Load(l, Cat({head, Encapsulated(c.Table, {f0, f1, f2})}), frame, vxdrSetBlackWhite);
      ASSERT_TRUE(l.ok) << l.io.LoadError();
      EXPECT_EQ(l.bmp().Pixels_vx8(0, 0), 10 + 20 * frame);
      EXPECT_EQ(l.bmp().Pixels_vx8(1, 0), 20 + 20 * frame);
    }
  }
}

TEST(CodecDicomReader, LosslessJPEGPredictorsAndRestartIntervals) {
  const int w = 7, h = 5;
  std::vector<uint16_t> px(size_t(w * h));
  // Samples below 4096 to fit 12 bits, mixed by position so neighbouring predictions differ.
  for (int i = 0; i < w * h; ++i) px[size_t(i)] = uint16_t((i * 2311 + (i % w) * 97) % 4096);
  struct TCase {
    int Predictor, Restart;
  };
  // Predictors 1 to 7 alone and with restarts; the row is 7 wide, so intervals 7 and 14 are
  // multiples of it while 3 and 10 are not.
  const TCase cases[] = {{1, 0}, {4, 0}, {6, 0}, {7, 0}, {1, 7}, {5, 14}, {6, 7}, {7, 3}, {2, 10}};
  for (const TCase& c : cases) {
    SCOPED_TRACE("predictor " + std::to_string(c.Predictor) + " restart " + std::to_string(c.Restart));
    const Bytes frame = LosslessJPEG(w, h, 12, c.Predictor, c.Restart, px);
    TLoad l;
    Load(l, Cat({Meta(kLossless), GreyImage(w, h, 16, 12, false), Encapsulated({}, {frame})}), 0, vxdrSetBlackWhite);
    ASSERT_TRUE(l.ok) << l.io.LoadError();
    int wrong = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) wrong += l.bmp().Pixels_vx16g(x, y) != px[size_t(y * w + x)];
    EXPECT_EQ(wrong, 0);
  }
  // A frame header larger than the image is refused before its samples are written.
  TLoad big;
  // The last argument writes 700 as the frame header's width while the samples stay 7 x 5.
  Load(big, Cat({Meta(kLossless), GreyImage(w, h, 16, 12, false), Encapsulated({}, {LosslessJPEG(w, h, 12, 1, 0, px, 700)})}));
  EXPECT_FALSE(big.ok);
  EXPECT_EQ(big.io.LoadError(), "the lossless JPEG frame is 700 x 5 x 1, the image 7 x 5 x 1");
}

// The window's ends are a = trunc(centre - 0.5 - (width - 1) / 2) and b = trunc(centre - 0.5 +
// (width - 1) / 2), outputs (v - a) x 65535 / (b - a) clamped: centre 1150, width 201 gives a =
// 1049, b = 1249, and 1100 maps to 51 x 65535 / 200 = 16711.
TEST(CodecDicomReader, WindowingStrategiesAndRanges) {
  // 16-bit values 1000..1300 stored in 12 bits; smallest and largest tags say 1100..1200.
  const std::vector<uint16_t> v = {1000, 1100, 1200, 1300};
  auto file = [&](const Bytes& extra) {
    return Cat({Meta(kExplicitLE), GreyImage(4, 1, 16, 12, false), US(0x0028, 0x0106, 1100), US(0x0028, 0x0107, 1200),
                extra, Pixels16(v)});
  };
  struct TCase {
    const char* Name;
    TVXDICOMWindowingStrategy Strategy;
    Bytes Extra;
    double Centre, Width;
    uint16_t Out[4];
  };
  // Actual pixels span 1000..1300: centre 1150.5, width 301. Provided ranges 1100..1200 give a =
  // 1100, b = 1199. Bits stored covers 0..4095: a = 0, b = 4094, so 1000 maps to 16007. A file
  // window is used even under the bits-stored strategy, only its first value counts, and width 0
  // falls back to the pixels. With slope 2 and intercept -1024 the values become 976..1576, centre
  // 1276.5, width 601. A window in the VOI LUT sequence counts like one at the top level.
  const TCase cases[] = {
      {"actual pixels", vxwsCalculateFromActualPixels, {}, 1150.5, 301, {0, 21845, 43690, 65535}},
      {"provided ranges", vxwsUseProvidedPixelRanges, {}, 1150, 100, {0, 0, 65535, 65535}},
      {"bits stored", vxwsCalculateFromBitsStored, {}, 2047.5, 4095, {16007, 17608, 19209, 20809}},
      {"file window, first value", vxwsCalculateFromBitsStored,
       Cat({Str(0x0028, 0x1050, "DS", "1150\\40"), Str(0x0028, 0x1051, "DS", "201\\400")}), 1150, 201,
       {0, 16711, 49478, 65535}},
      {"window width 0 means none", vxwsCalculateFromActualPixels,
       Cat({Str(0x0028, 0x1050, "DS", "1150"), Str(0x0028, 0x1051, "DS", "0")}), 1150.5, 301, {0, 21845, 43690, 65535}},
      {"rescaled", vxwsCalculateFromActualPixels,
       Cat({Str(0x0028, 0x1052, "DS", "-1024"), Str(0x0028, 0x1053, "DS", "2")}), 1276.5, 601, {0, 21845, 43690, 65535}},
      {"VOI LUT sequence", vxwsCalculateFromActualPixels,
       Seq(0x0028, 0x3110, {Item(Cat({Str(0x0028, 0x1050, "DS", "1150"), Str(0x0028, 0x1051, "DS", "201")}))}), 1150,
       201, {0, 16711, 49478, 65535}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TDicomSettings s(c.Strategy, true);
    TLoad l;
    Load(l, file(c.Extra));
    ASSERT_TRUE(l.ok) << l.io.LoadError();
    EXPECT_DOUBLE_EQ(l.params().DICOM_WindowCenter(), c.Centre);
    EXPECT_DOUBLE_EQ(l.params().DICOM_WindowWidth(), c.Width);
    for (int x = 0; x < 4; ++x) EXPECT_EQ(l.bmp().Pixels_vx16g(x, 0), c.Out[x]) << x;
  }
}

// vxdrSetBlackWhite stores values and puts the window in the bitmap's black and white: window 1500
// / 100 gives 1450..1550.
TEST(CodecDicomReader, SetBlackWhiteKeepsValues) {
  struct TCase {
    const char* Name;
    Bytes Image;
    std::vector<uint16_t> Stored;
    uint16_t Out[2];
    double Offset, Black, White;
  };
  // Signed 12-bit values are shifted by 2048 (-100 becomes 1948, window 3498..3598); MONOCHROME1
  // flips within 12 bits (100 becomes 4095 - 100 = 3995) with the window left as it is.
  const TCase cases[] = {
      {"unsigned", GreyImage(2, 1, 16, 12, false), {100, 3000}, {100, 3000}, 0, 1450, 1550},
      {"signed", GreyImage(2, 1, 16, 12, true), {uint16_t(-100), 1000}, {1948, 3048}, 2048, 3498, 3598},
      {"MONOCHROME1", GreyImage(2, 1, 16, 12, false, "MONOCHROME1"), {100, 3000}, {3995, 1095}, 0, 1450, 1550},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TLoad l;
    Load(l, Cat({Meta(kExplicitLE), c.Image, Str(0x0028, 0x1050, "DS", "1500"), Str(0x0028, 0x1051, "DS", "100"),
                 Pixels16(c.Stored)}),
         0, vxdrSetBlackWhite);
    ASSERT_TRUE(l.ok) << l.io.LoadError();
    EXPECT_EQ(l.bmp().Pixels_vx16g(0, 0), c.Out[0]);
    EXPECT_EQ(l.bmp().Pixels_vx16g(1, 0), c.Out[1]);
    EXPECT_DOUBLE_EQ(l.params().DICOM_WindowCenterOffset(), c.Offset);
    EXPECT_DOUBLE_EQ(l.bmp().BlackValue(), c.Black);
    EXPECT_DOUBLE_EQ(l.bmp().WhiteValue(), c.White);
  }
}

// Each broken file must fail with its exact reason, except the one too large, where any reason
// will do.
TEST(CodecDicomReader, BrokenFilesFailWithAReason) {
  const Bytes grey = GreyImage(4, 2, 16, 16, false);
  struct TCase {
    const char* Name;
    Bytes File;
    const char* Reason;
  };
  // 65535 x 65535 samples of two bytes with one word of pixels; the RLE fragment of 64 zero bytes
  // declares no segments where 8-bit grey needs one; the lossless case starts with a baseline
  // frame marker FFC0.
  const TCase cases[] = {
      {"no pixel data", Cat({Meta(kExplicitLE), grey}), "the DICOM file holds no image"},
      {"short pixel data", Cat({Meta(kExplicitLE), grey, Pixels16({1, 2, 3})}),
       "the DICOM pixel data ends before frame 1 of 1"},
      {"JPEG 2000 fragment that is not a code stream", Cat({Meta("1.2.840.10008.1.2.4.90"), grey, Encapsulated({}, {Bytes(40, 0)})}),
       "no codec of this system reads the image"},
      {"MPEG", Cat({Meta("1.2.840.10008.1.2.4.100"), grey, Encapsulated({}, {Bytes(40, 0)})}),
       "DICOM MPEG video cannot be decoded"},
      {"three 16-bit samples",
       Cat({Meta(kExplicitLE), US(0x0028, 0x0002, 3), Str(0x0028, 0x0004, "CS", "RGB"), US(0x0028, 0x0010, 1),
            US(0x0028, 0x0011, 1), US(0x0028, 0x0100, 16), Pixels16({1, 2, 3})}),
       "DICOM images of 3 samples of 16 allocated bits (RGB) are not supported"},
      {"fragment without item tag", Cat({Meta(kRLE), GreyImage(2, 1, 8, 8, false), Elem(0x7FE0, 0x0010, "OB", {}, {}, kUndefined),
                                        ItemTag(0xE000, 0), Bytes{1, 2, 3, 4, 0, 0, 0, 0}, ItemTag(0xE0DD, 0)}),
       "the DICOM pixel data has a fragment without an item tag"},
      {"RLE segment count", Cat({Meta(kRLE), GreyImage(2, 1, 8, 8, false), Encapsulated({}, {Bytes(64, 0)})}),
       "the DICOM RLE frame has 0 segments instead of 1"},
      {"lossless frame that is not lossless",
       Cat({Meta(kLossless), GreyImage(2, 1, 8, 8, false),
            Encapsulated({}, {Cat({Bytes{0xFF, 0xD8, 0xFF, 0xC0, 0, 11, 8, 0, 1, 0, 2, 1, 1, 0x11, 0}, Bytes(20, 0)})})}),
       "the JPEG frame is not lossless (frame marker FFC0)"},
      {"too large", Cat({Meta(kExplicitLE), GreyImage(65535, 65535, 16, 16, false), Pixels16({1})}), nullptr},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TLoad l;
    Load(l, c.File);
    EXPECT_FALSE(l.ok);
    if (c.Reason) {
      EXPECT_EQ(l.io.LoadError(), c.Reason);
    } else {
      EXPECT_FALSE(l.io.LoadError().empty());
    }
  }
}

// Every prefix, the empty one first, may load or fail but must not fail without a reason; the
// whole file must load. One file has a sequence before the image, the other an RLE frame behind a
// one-entry offset table.
TEST(CodecDicomReader, EveryPrefixEndsCleanly) {
  const Bytes file = Cat({Meta(kExplicitLE), Seq(0x0028, 0x3110, {Item(Str(0x0028, 0x1050, "DS", "40"))}),
                          GreyImage(3, 2, 16, 12, false), Pixels16(Ramp(6, 10, 300))});
  const Bytes rle = Cat({Meta(kRLE), GreyImage(2, 1, 8, 8, false), Encapsulated({0}, {RleFrame8({1, 2})})});
  for (const Bytes* f : {&file, &rle}) {
    for (size_t n = 0; n < f->size(); ++n) {
      const Bytes prefix(f->begin(), f->begin() + long(n));
      TLoad l;
      Load(l, prefix);
      if (!l.ok) {
        EXPECT_FALSE(l.io.LoadError().empty()) << n;
      }
    }
    TLoad whole;
    Load(whole, *f);
    EXPECT_TRUE(whole.ok) << whole.io.LoadError();
  }
}

// Lines pair a path with VR and value; an item's elements are listed under "[index]" after their
// sequence, a sequence by its item count and pixel data by its byte count (two words, 4 bytes).
// The "\\" in C++ text is one backslash.
TEST(CodecDicomReader, TagLinesForListings) {
  const Bytes file = Cat({Meta(kExplicitLE), Str(0x0010, 0x0010, "PN", "Doe^John"),
                          Seq(0x0028, 0x3110, {Item(Str(0x0028, 0x1050, "DS", "40\\400"))}),
                          GreyImage(2, 1, 16, 12, false), Pixels16({1, 2})});
  TLoad l;
  Load(l, file);
  ASSERT_TRUE(l.ok) << l.io.LoadError();
  const auto lines = VXDicomTagLines(l.params().DICOM_Tags());
  const std::pair<std::string, std::string> want[] = {
      {"DICOM (0002,0010)", "UI 1.2.840.10008.1.2.1"},
      {"DICOM (0010,0010)", "PN Doe^John"},
      {"DICOM (0028,3110)", "SQ, 1 item"},
      {"DICOM (0028,3110)[0](0028,1050)", "DS 40\\400"},
      {"DICOM (0028,0011)", "US 2"},
      {"DICOM (7FE0,0010)", "OW, 4 bytes"},
  };
  for (const auto& w : want)
    EXPECT_NE(std::find(lines.begin(), lines.end(), w), lines.end()) << w.first << ": " << w.second;

  // Numbers of a big-endian data set are listed in its byte order (the meta group's stay
  // little-endian).
  const TSyntax big{false, true};
  TLoad b;
  Load(b, Cat({Meta(kBigEndian), GreyImage(3, 1, 16, 12, false, "MONOCHROME2", big), Pixels16({1, 2, 3}, big)}));
  ASSERT_TRUE(b.ok) << b.io.LoadError();
  const auto bigLines = VXDicomTagLines(b.params().DICOM_Tags());
  for (const std::pair<std::string, std::string>& w : {std::pair<std::string, std::string>{"DICOM (0028,0011)", "US 3"},
                                                     {"DICOM (0028,0100)", "US 16"}})
    EXPECT_NE(std::find(bigLines.begin(), bigLines.end(), w), bigLines.end()) << w.first << ": " << w.second;
}

TEST(CodecDicomReader, WideFramesWindowedExactly) {
  // 75 x 5 pixels (rows of 16- and 8-value vector blocks and a scalar tail, an odd row count),
  // 12 bits stored with junk in the high bits, windowed from the file's window: every pixel is
  // checked against the window computed here with exact integers, in each storage (top-down rows
  // are read straight into place and windowed in one pass; the others through a row buffer).
  constexpr int w = 75, h = 5;
  std::vector<uint16_t> px(size_t(w) * h);
  // 0xF000 sets the four bits above the 12 stored, which the reader must mask off; the low 12 vary
  // with the column and row.
  for (size_t i = 0; i < px.size(); ++i) px[i] = uint16_t(0xF000 | ((i * 37 + i / w * 11) % 4096));
  struct TCase {
    const char* Name;
    bool Signed, Mono1, Big;
    const char* Centre;
    const char* Width;
    int Intercept;
  };
  const TCase cases[] = {
      {"unsigned", false, false, false, "1000", "801", 0},
      {"signed with intercept", true, false, false, "40", "400", -1024},
      {"MONOCHROME1", false, true, false, "2000", "3001", 0},
      {"signed MONOCHROME1", true, true, false, "-100", "1001", 0},
      {"big-endian", false, false, true, "1500", "257", 0},
      {"wide window", false, false, false, "0", "70000", 0},
  };
  // Every storage with every case; the bitmap is attached so the load fills the storage set up
  // here, and its location is checked unchanged.
  for (const test::TBitmapStorage& st : test::kBitmapStorages)
    for (const TCase& c : cases) {
      SCOPED_TRACE(testing::Message() << c.Name << ", " << st.Name);
      const TSyntax s{false, c.Big};
      const Bytes file = Cat({Meta(c.Big ? kBigEndian : kExplicitLE),
                              GreyImage(w, h, 16, 12, c.Signed, c.Mono1 ? "MONOCHROME1" : "MONOCHROME2", s),
                              Str(0x0028, 0x1050, "DS", c.Centre, s), Str(0x0028, 0x1051, "DS", c.Width, s),
                              Str(0x0028, 0x1052, "DS", std::to_string(c.Intercept), s), Pixels16(px, s)});
      TVXBitmap bmp;
      test::UseStorage(bmp, st);
      TLoad l;
      l.io.SetAttachedVXBitmap(&bmp);
      Load(l, file);
      ASSERT_TRUE(l.ok) << l.io.LoadError();
      ASSERT_EQ(bmp.PixelFormat(), vx16g);
      EXPECT_EQ(int(bmp.Location()), int(st.Location));
      const double centre = std::stod(c.Centre), width = std::stod(c.Width);
      // Window ends in rescaled units: centre 1000, width 801 gives a = trunc(599.5) = 599 and b =
      // trunc(1399.5) = 1399; the wide window gives -35000 and 34999.
      const int64_t a = int64_t(std::trunc(centre - 0.5 - (width - 1) / 2)), b = int64_t(std::trunc(centre - 0.5 + (width - 1) / 2));
      int wrong = 0;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          int64_t v = px[size_t(y) * w + x] & 0xFFF;
          // Sign extension from 12 bits: 2048..4095 become -2048..-1.
          if (c.Signed && v >= 2048) v -= 4096;
          v = std::clamp<int64_t>(v + c.Intercept, a, b);
          // MONOCHROME1 counts down from b instead of up from a; integer division truncates as the
          // reader is expected to.
          const int64_t out = ((c.Mono1 ? b - v : v - a) * 65535) / (b - a);
          wrong += bmp.Pixels_vx16g(x, y) != out;
        }
      EXPECT_EQ(wrong, 0);
    }
}
