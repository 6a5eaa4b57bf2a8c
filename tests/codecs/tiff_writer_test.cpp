// The TIFF writer: round trips through our reader for every pixel format with and without alpha,
// under every lossless compression, both byte orders and BigTIFF; strips; the tags and metadata
// read back; parameters a page cannot take; streams that fail part way.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "codecs/tiff/tiff_lzw.h"
#include "fuzz/tiff_write_harness.h"
#include "codecs/tiff/tiff_lzw_encode.h"
#include "io/file_formats.h"
#include "io/tiff_ifd.h"
#include "io/vantrix_io.h"
#include "settings/global_settings.h"
#include "tests/codecs/codec_test_util.h"
#include "tests/codecs/icc_builder.h"
#include "tests/codecs/writer_test_util.h"

using namespace vx;
using vx::test::TSaved;

namespace {

using TBytes = std::vector<uint8_t>;

// The five codings the round-trip tests expect to give back the exact pixels; the strips test
// below expects LZW, DEFLATE and ZIP to carry a predictor and the other two not.
const TIOTIFFCompression kLossless[] = {ioTIFF_UNCOMPRESSED, ioTIFF_PACKBITS, ioTIFF_LZW, ioTIFF_DEFLATE, ioTIFF_ZIP};

// The directory 0 of a file, for looking at its tags.
struct TDir {
  // Declared before ifd on purpose: members are built in declaration order, and ifd is given
  // &stream, so the stream must already exist when the reader is built.
  TVXMemoryStream stream;
  TVXTIFFIFDReader ifd;
  bool ok = false;
  explicit TDir(const TBytes& f) : stream(f.data(), f.size()), ifd(&stream) {
    uint64_t first = 0;
    int count = 0;
    // ok is true only if both the header and directory 0 were read; && skips ReadIFD when the
    // header fails, and every test asserts ok before reading tags.
    ok = ifd.ReadHeader(first) && ifd.ReadIFD(0, count, first);
  }
  // Returns value i of tag t, or def when the tag is absent. The default of -1 lets a test check
  // that a tag is missing, as the tiles test does with RowsPerStrip. Callers pass 1 for Predictor
  // and FillOrder, which matches the TIFF default when those tags are left out.
  int64_t Int(const TVXTIFFTag& t, int64_t def = -1, uint64_t i = 0) { return ifd.ReadInteger(t.Id, def, i); }
};

// Expects the file to load back as the image (fuzz/tiff_write_harness.h says how exactly).
void ExpectHolds(const TBytes& File, TVXBitmap& Src) {
  // VXTiffHolds gives null when the file holds the image, or else a message. gtest streams the <<
  // message only when the check fails, so a null pointer is never printed.
  const char* failure = VXTiffHolds(File, Src);
  EXPECT_EQ(failure, nullptr) << failure;
}

}  // namespace

TEST(TiffWriter, RoundTripsEveryPixelFormatCompressionByteOrderAndForm) {
  struct TForm {
    TIOByteOrder order;
    bool big;
  };
  // Three file forms: classic little-endian, classic big-endian and BigTIFF big-endian. Each form
  // runs under every lossless coding, every pixel format, and with and without alpha.
  for (const TForm form : {TForm{ioLittleEndian, false}, TForm{ioBigEndian, false}, TForm{ioBigEndian, true}})
    for (TIOTIFFCompression c : kLossless)
      for (TVXPixelFormat pf : test::AllPixelFormats())
        for (bool alpha : {false, true}) {
          SCOPED_TRACE(std::string(VXPixelFormatName(pf)) + (alpha ? " alpha" : "") + " compression " +
                       std::to_string(int(c)) + (form.order == ioBigEndian ? " MM" : " II") + (form.big ? " BigTIFF" : ""));
          TVXBitmap src;
          // A 37 x 13 size leaves rows off any byte or strip boundary. Palette images get 11
          // entries, which under the depth rule of the next test means 4-bit indexes; other
          // formats get 256 colours.
          test::FillTestImage(src, pf, 37, 13, alpha, pf == vx8p ? 11 : 256);
          const TSaved s = test::SaveAs(src, fftTIFF, [&](TIOParams& p) {
            p.SetTIFF_Compression(c);
            p.SetTIFF_ByteOrder(form.order);
            p.SetTIFF_BigTIFF(form.big);
          });
          ASSERT_TRUE(s.ok) << s.error;
          // The first two bytes of a TIFF are the order mark, "II" or "MM", so checking byte 0 is
          // enough.
          EXPECT_EQ(s.bytes[0], form.order == ioBigEndian ? 'M' : 'I');
          // The version is a 16-bit number in the file's own byte order: 42 for classic TIFF, 43
          // for BigTIFF. Its nonzero low byte sits at offset 2 in little-endian files and at
          // offset 3 in big-endian ones; for example, MM BigTIFF stores 0, 43.
          EXPECT_EQ(s.bytes[form.order == ioBigEndian ? 3 : 2], form.big ? 43 : 42);
          ExpectHolds(s.bytes, src);
        }
}

// The index depth is the smallest of 2, 4 or 8 bits that holds the entries, so 2 entries get 2
// bits, not 1. 5 entries need 4 bits and 17 need 8. Photometric 3 marks a palette image.
TEST(TiffWriter, PaletteDepthFollowsTheIndexesUsed) {
  for (const auto& [entries, bits] : std::vector<std::pair<int, int>>{{2, 2}, {4, 2}, {5, 4}, {16, 4}, {17, 8}, {256, 8}}) {
    SCOPED_TRACE(entries);
    TVXBitmap src;
    test::FillTestImage(src, vx8p, 29, 7, false, entries);
    const TSaved s = test::SaveAs(src, fftTIFF);
    ASSERT_TRUE(s.ok) << s.error;
    TDir d(s.bytes);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.Int(tifftag::BitsPerSample), bits);
    EXPECT_EQ(d.Int(tifftag::Photometric), 3);
    ExpectHolds(s.bytes, src);
  }
}

// Images of several strips (and a last one that is short): each compression, with the predictor
// that 8 and 16-bit samples get under LZW and Deflate.
TEST(TiffWriter, ManyStripsRoundTripWithThePredictor) {
  // Only vx24RGB gets alpha here (see the fill below), which is why its row counts 4 bytes per
  // pixel in rowBytes.
  for (TVXPixelFormat pf : {vx24RGB, vx48RGB, vx8g})
    for (TIOTIFFCompression c : kLossless) {
      SCOPED_TRACE(std::string(VXPixelFormatName(pf)) + " compression " + std::to_string(int(c)));
      TVXBitmap src;
      test::FillTestImage(src, pf, 700, 203, pf == vx24RGB);
      const TSaved s = test::SaveAs(src, fftTIFF, [&](TIOParams& p) { p.SetTIFF_Compression(c); });
      ASSERT_TRUE(s.ok) << s.error;
      TDir d(s.bytes);
      ASSERT_TRUE(d.ok);
      // Bytes per stored row: 700 x 4 = 2800 for RGB with alpha, 700 x 6 = 4200 for 48-bit, and
      // 700 for 8-bit grey.
      const int64_t rowBytes = int64_t(700) * (pf == vx24RGB ? 4 : pf == vx48RGB ? 6 : 1);
      const int64_t rps = d.Int(tifftag::RowsPerStrip);
      // A strip is sized to about 64 KiB: 65536 / 2800 = 23 rows, 65536 / 4200 = 15, and 65536 /
      // 700 = 93. The max keeps at least one row when a single row is over 64 KiB.
      EXPECT_EQ(rps, std::max<int64_t>(1, 65536 / rowBytes));
      std::vector<uint64_t> offsets;
      // ReadArrayIntegers returns the count of offsets, which is 203 rows rounded up into strips.
      // With 23 rows that is 9 strips, the last of 19 rows; with 15 it is 14 strips; with 93 it is
      // 3 strips.
      EXPECT_EQ(d.ifd.ReadArrayIntegers(tifftag::StripOffsets.Id, offsets), uint64_t((203 + rps - 1) / rps));
      const bool predicted = c == ioTIFF_LZW || c == ioTIFF_DEFLATE || c == ioTIFF_ZIP;
      // Predictor 2 is horizontal differencing. An absent tag reads as the default 1, meaning no
      // predictor.
      EXPECT_EQ(d.Int(tifftag::Predictor, 1), predicted ? 2 : 1);
      ExpectHolds(s.bytes, src);
    }
}

// Tiles: every pixel format with and without alpha under each coding, on an image that leaves
// partial tiles at the right and bottom edges; the tile tags replace the strip tags.
TEST(TiffWriter, TilesRoundTrip) {
  struct TCase {
    TIOTIFFCompression c;
    int w, h;
  };
  // Every tile side is a multiple of 16, as the refusal test requires. On 37 x 29 these give 3, 4,
  // 6 and 1 tiles; the 48 x 64 tile is larger than the whole image.
  for (const TCase t : {TCase{ioTIFF_UNCOMPRESSED, 16, 32}, TCase{ioTIFF_LZW, 32, 16}, TCase{ioTIFF_DEFLATE, 16, 16},
                        TCase{ioTIFF_PACKBITS, 48, 64}})
    for (TVXPixelFormat pf : test::AllPixelFormats())
      for (bool alpha : {false, true}) {
        SCOPED_TRACE(std::string(VXPixelFormatName(pf)) + (alpha ? " alpha" : "") + " compression " +
                     std::to_string(int(t.c)) + " tiles " + std::to_string(t.w) + "x" + std::to_string(t.h));
        TVXBitmap src;
        test::FillTestImage(src, pf, 37, 29, alpha, pf == vx8p ? 11 : 256);
        const TSaved s = test::SaveAs(src, fftTIFF, [&](TIOParams& p) {
          p.SetTIFF_Compression(t.c);
          p.SetTIFF_TileWidth(t.w);
          p.SetTIFF_TileHeight(t.h);
        });
        ASSERT_TRUE(s.ok) << s.error;
        TDir d(s.bytes);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.Int(tifftag::TileWidth), t.w);
        EXPECT_EQ(d.Int(tifftag::TileLength), t.h);
        // Tiled files must not carry RowsPerStrip, so reading it returns the default of -1.
        EXPECT_EQ(d.Int(tifftag::RowsPerStrip), -1);
        std::vector<uint64_t> offsets;
        // The tile count is the columns rounded up times the rows rounded up. For example, 16 x 16
        // tiles on 37 x 29 give 3 x 2 = 6.
        EXPECT_EQ(d.ifd.ReadArrayIntegers(tifftag::TileOffsets.Id, offsets), uint64_t(((37 + t.w - 1) / t.w) * ((29 + t.h - 1) / t.h)));
        ExpectHolds(s.bytes, src);
      }
  // The codings that work on whole rows of the tile: fax on bilevel tiles, JPEG on colour tiles.
  TVXBitmap bilevel;
  // 150 x 70 under 64 x 32 tiles gives 3 x 3 tiles, with partial tiles at the right and bottom
  // edges.
  test::FillTestImage(bilevel, vx1g, 150, 70);
  for (TIOTIFFCompression c : {ioTIFF_G4FAX, ioTIFF_G3FAX2D}) {
    const TSaved s = test::SaveAs(bilevel, fftTIFF, [&](TIOParams& p) {
      p.SetTIFF_Compression(c);
      p.SetTIFF_TileWidth(64);
      p.SetTIFF_TileHeight(32);
    });
    ASSERT_TRUE(s.ok) << s.error;
    ExpectHolds(s.bytes, bilevel);
  }
  TVXBitmap colour;
  test::FillTestImage(colour, vx24RGB, 150, 70);
  const TSaved strips = test::SaveAs(colour, fftTIFF, [&](TIOParams& p) { p.SetTIFF_Compression(ioTIFF_JPEG); });
  const TSaved tiles = test::SaveAs(colour, fftTIFF, [&](TIOParams& p) {
    p.SetTIFF_Compression(ioTIFF_JPEG);
    p.SetTIFF_TileWidth(64);
    p.SetTIFF_TileHeight(32);
  });
  ASSERT_TRUE(strips.ok && tiles.ok) << strips.error << tiles.error;
  test::TLoaded a = test::LoadAs(strips.bytes, fftTIFF), b = test::LoadAs(tiles.bytes, fftTIFF);
  ASSERT_TRUE(a.ok && b.ok);
  // The same blocks coded at the same quality: the tiles' error from the original is the strips'
  // but where the chroma's smoothing stops at a tile's edge.
  auto meanError = [&](TVXBitmap& Got) {
    double sum = 0;
    for (int y = 0; y < 70; ++y)
      for (int x = 0; x < 150; ++x) {
        const TRGB p = Got.Pixels(x, y), q = colour.Pixels(x, y);
        sum += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b);
      }
    return sum / (150.0 * 70 * 3);
  };
  const double stripsError = meanError(a.bmp()), tilesError = meanError(b.bmp());
  // Tiles may be up to 10% worse than strips, plus 0.2 levels of slack, to allow for the chroma
  // smoothing that stops at each tile's edge.
  EXPECT_LT(tilesError, stripsError * 1.1 + 0.2) << stripsError;
}

// The LZW encoder against the decoder, over data that fills the code table many times over
// (noise) and data of long runs (codes of long strings), in one call and in many.
TEST(TiffWriter, LzwEncoderDecodesBackThroughTheHookAndTheBuffer) {
  TBytes noise(200000), runs(200000);
  uint32_t x = 1;
  for (size_t i = 0; i < noise.size(); ++i) {
    // A linear congruential step. Only the top byte is kept, because the low bits of a
    // power-of-two modulus cycle with short periods.
    x = x * 1103515245u + 12345u;
    noise[i] = uint8_t(x >> 24);
    // The byte value changes every 1000 bytes in steps of 3, and the uint8_t cast wraps it. This
    // gives 200 runs of 1000 equal bytes each.
    runs[i] = uint8_t((i / 1000) * 3);
  }
  for (const TBytes* in : {&noise, &runs}) {
    TBytes coded;
    VXTIFFLZWEncode(in->data(), in->size(), coded);
    TVXMemoryStream hooked;
    void* id = nullptr;
    // The input is fed in 777-byte pieces: 257 full pieces and a last piece of 311 bytes, whose
    // size the min gives.
    for (size_t at = 0; at < in->size(); at += 777)
      VXTIFFLZWCompress(in->data() + at, int(std::min<size_t>(777, in->size() - at)), hooked, &id);
    // The null, zero-length call ends the coded stream. The test expects it to leave id null
    // afterwards.
    VXTIFFLZWCompress(nullptr, 0, hooked, &id);
    EXPECT_EQ(id, nullptr);
    // Coding in pieces must give exactly the bytes of the one-call encoder.
    ASSERT_EQ(TBytes(hooked.Memory(), hooked.Memory() + hooked.Size()), coded);
    void* state = nullptr;
    VXTIFFLZWPrepare(&state, int64_t(coded.size()));
    // The decoder must return the whole input from the coded bytes; null here means decoding
    // failed.
    const uint8_t* row = VXTIFFLZWDecompress(coded.data(), int(in->size()), &state, 1);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(std::memcmp(row, in->data(), in->size()), 0);
    // The null, zero-length call ends the decoder's use of state.
    VXTIFFLZWDecompress(nullptr, 0, &state, 1);
  }
  VXInitializeFileFormats();  // start-up installs the encoder as the default hook
  EXPECT_EQ(VXGlobalSettings().DefTIFF_LZWCOMPFUNC(), &VXTIFFLZWCompress);
}

// A replaced LZW hook codes the strips; without any hook LZW fails with a reason.
TEST(TiffWriter, LzwGoesThroughTheHook) {
  // Static because the hook must be a captureless lambda to convert to the plain function type
  // SetTIFF_LZWCompFunc takes. It is reset each run, since a static keeps its count across
  // repeated runs.
  static int calls = 0;
  calls = 0;
  auto hook = [](const uint8_t* Line, int Size, TVXStream& S, void** Id) {
    ++calls;
    // Forwarding to the real encoder keeps the file decodable, so the round trip below still
    // holds.
    VXTIFFLZWCompress(Line, Size, S, Id);
  };
  TVXBitmap src;
  test::FillTestImage(src, vx24RGB, 40, 30);
  TSaved s = test::SaveAs(src, fftTIFF, [&](TIOParams& p) {
    p.SetTIFF_Compression(ioTIFF_LZW);
    p.SetTIFF_LZWCompFunc(hook);
  });
  ASSERT_TRUE(s.ok) << s.error;
  EXPECT_EQ(calls, 2);  // one strip: its data and its end
  ExpectHolds(s.bytes, src);
  // The global default is cleared only around one save and restored before any check. An assertion
  // that failed first would otherwise leave later tests with no LZW encoder.
  const TTIFFLZWCompFunc old = VXGlobalSettings().DefTIFF_LZWCOMPFUNC();
  VXGlobalSettings().SetDefTIFF_LZWCOMPFUNC(nullptr);
  s = test::SaveAs(src, fftTIFF, [&](TIOParams& p) { p.SetTIFF_Compression(ioTIFF_LZW); });
  VXGlobalSettings().SetDefTIFF_LZWCOMPFUNC(old);
  EXPECT_FALSE(s.ok);
  EXPECT_NE(s.error.find("no LZW encoder"), std::string::npos) << s.error;
}

TEST(TiffWriter, MetadataReadsBack) {
  const TBytes icc = vxtest::MakeIccProfile("writer test profile");
  for (TIOByteOrder order : {ioLittleEndian, ioBigEndian})
    for (bool big : {false, true}) {
      SCOPED_TRACE(std::string(order == ioBigEndian ? "MM" : "II") + (big ? " BigTIFF" : ""));
      TVXBitmap src;
      test::FillTestImage(src, vx24RGB, 20, 10);
      // Filled inside the options lambda after the two items are added, so it holds the IPTC bytes
      // the writer was given.
      std::vector<uint8_t> iptc;
      const TSaved s = test::SaveAs(src, fftTIFF, [&](TIOParams& p) {
        p.SetTIFF_ByteOrder(order);
        p.SetTIFF_BigTIFF(big);
        p.SetDpiX(300);
        p.SetDpiY(150);
        // Resolution unit 3 is centimetres, yet the DPI values must still read back exactly as 300
        // and 150.
        p.SetEXIF_ResolutionUnit(3);
        p.SetTIFF_Orientation(6);
        p.SetTIFF_DocumentName("the document");
        p.SetTIFF_ImageDescription("a description");
        p.SetTIFF_PageName("page two");
        p.SetTIFF_PageNumber(1);
        p.SetTIFF_PageCount(3);
        p.SetTIFF_XPos(43);  // positions whose plain fraction in centimetres truncates one short
        p.SetTIFF_YPos(391);
        p.SetEXIF_Software("writer test 1.0");
        p.SetEXIF_DateTime("2026:12:14 10:11:12");
        p.SetEXIF_Make("Maker");
        p.SetEXIF_Model("Model X");
        p.SetEXIF_ExposureTime(1.0 / 250);
        p.SetEXIF_FNumber(2.8);
        p.SetEXIF_GPSLatitudeRef("N");
        p.SetEXIF_GPSLatitudeDegrees(48);
        p.SetEXIF_GPSLatitudeMinutes(51);
        p.SetEXIF_GPSLatitudeSeconds(24.5);
        p.InputICCProfile()->LoadFromBuffer(icc.data(), icc.size());
        p.SetXMP_Info("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"></x:xmpmeta>");
        p.IPTC_Info().AddStringItem(2, 120, "a caption");
        p.IPTC_Info().AddStringItem(2, 25, "keyword");
        iptc = p.IPTC_Info().SaveToStandardBuffer();
        p.TIFF_PhotoshopImageResources() = {'8', 'B', 'I', 'M', 4, 4, 0, 0, 0, 0, 0, 0};
      });
      ASSERT_TRUE(s.ok) << s.error;
      test::TLoaded l = test::LoadAs(s.bytes, fftTIFF);
      ASSERT_TRUE(l.ok) << l.error();
      TIOParams& p = l.params();
      EXPECT_EQ(p.DpiX(), 300);
      EXPECT_EQ(p.DpiY(), 150);
      EXPECT_EQ(p.EXIF_ResolutionUnit(), 3);
      EXPECT_EQ(p.TIFF_Orientation(), 6);
      EXPECT_EQ(p.TIFF_DocumentName(), "the document");
      EXPECT_EQ(p.TIFF_ImageDescription(), "a description");
      EXPECT_EQ(p.TIFF_PageName(), "page two");
      EXPECT_EQ(p.TIFF_PageNumber(), 1);
      EXPECT_EQ(p.TIFF_PageCount(), 3);
      EXPECT_EQ(p.TIFF_XPos(), 43);
      EXPECT_EQ(p.TIFF_YPos(), 391);
      EXPECT_EQ(p.EXIF_Software(), "writer test 1.0");
      EXPECT_EQ(p.EXIF_DateTime(), "2026:12:14 10:11:12");
      EXPECT_EQ(p.EXIF_Make(), "Maker");
      EXPECT_EQ(p.EXIF_Model(), "Model X");
      EXPECT_DOUBLE_EQ(p.EXIF_ExposureTime(), 1.0 / 250);
      EXPECT_DOUBLE_EQ(p.EXIF_FNumber(), 2.8);
      EXPECT_EQ(p.EXIF_GPSLatitudeRef(), "N");
      EXPECT_DOUBLE_EQ(p.EXIF_GPSLatitudeSeconds(), 24.5);
      ASSERT_TRUE(p.HasInputICCProfile());
      // The profile must come back byte for byte, in both byte orders and in BigTIFF.
      EXPECT_EQ(p.InputICCProfile()->Raw(), icc);
      EXPECT_EQ(p.XMP_Info(), "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"></x:xmpmeta>");
      EXPECT_EQ(p.IPTC_Info().SaveToStandardBuffer(), iptc);
      EXPECT_EQ(p.TIFF_PhotoshopImageResources(), (TBytes{'8', 'B', 'I', 'M', 4, 4, 0, 0, 0, 0, 0, 0}));
    }
}

// A record loaded from a file saves again to the same fields.
TEST(TiffWriter, LoadedMetadataSavesAgainUnchanged) {
  TVXBitmap src;
  test::FillTestImage(src, vx8g, 16, 16);
  const TSaved first = test::SaveAs(src, fftTIFF, [](TIOParams& p) {
    p.SetEXIF_Artist("someone");
    p.SetEXIF_Copyright("(c) someone");
    // Only the first ISO value is checked after the second save.
    p.SetEXIF_ISOSpeedRatings({400, 0});
    p.SetDpiX(72);
    p.SetDpiY(72);
  });
  ASSERT_TRUE(first.ok) << first.error;
  test::TLoaded a = test::LoadAs(first.bytes, fftTIFF);
  ASSERT_TRUE(a.ok);
  TVXBitmap copy;
  // The second save works from a copy of the loaded bitmap.
  copy.Assign(&a.bmp());
  TVantrixIO io;
  io.SetAttachedVXBitmap(&copy);
  // Copies the whole loaded record, including the DateTime and Software the first save wrote, so
  // the checks below see whether the second save keeps them or replaces them.
  io.Params().Assign(a.params());
  TBytes second;
  ASSERT_TRUE(io.SaveToBuffer(second, fftTIFF)) << io.SaveError();
  test::TLoaded b = test::LoadAs(second, fftTIFF);
  ASSERT_TRUE(b.ok);
  EXPECT_EQ(b.params().EXIF_Artist(), "someone");
  EXPECT_EQ(b.params().EXIF_Copyright(), "(c) someone");
  EXPECT_EQ(b.params().EXIF_ISOSpeedRatings()[0], 400);
  EXPECT_EQ(b.params().EXIF_DateTime(), a.params().EXIF_DateTime());
  EXPECT_EQ(b.params().EXIF_Software(), a.params().EXIF_Software());
}

// Parameters a page cannot take: a clear reason and nothing written.
TEST(TiffWriter, RefusesWhatThePageCannotTake) {
  struct TCase {
    TVXPixelFormat pf;
    std::function<void(TIOParams&)> set;
    const char* why;
  };
  // Each case pairs a setting with a fragment of the expected error. The tile cases cover a side
  // that is not a multiple of 16, a width set alone, a negative width, and a 16384 x 16384 tile of
  // 48-bit pixels, which is 1,610,612,736 bytes.
  const TCase cases[] = {
      {vx24RGB, [](TIOParams& p) { p.SetTIFF_Compression(ioTIFF_G4FAX); }, "takes 1-bit images only"},
      {vx8g, [](TIOParams& p) { p.SetTIFF_Compression(ioTIFF_G3FAX2D); }, "takes 1-bit images only"},
      {vx16g, [](TIOParams& p) { p.SetTIFF_Compression(ioTIFF_JPEG); }, "8-bit grey and colour images only"},
      {vx1g, [](TIOParams& p) { p.SetTIFF_Compression(ioTIFF_JPEG); }, "8-bit grey and colour images only"},
      {vx24RGB, [](TIOParams& p) { p.SetTIFF_Compression(ioTIFF_JPEG); p.SetTIFF_JPEGQuality(0); }, "outside 1 to 100"},
      {vx24RGB, [](TIOParams& p) { p.SetTIFF_Compression(ioTIFF_JPEG); p.SetTIFF_JPEGQuality(101); }, "outside 1 to 100"},
      {vx24RGB, [](TIOParams& p) { p.SetTIFF_Compression(ioTIFF_UNKNOWN); }, "unknown TIFF compression"},
      {vx24RGB, [](TIOParams& p) { p.SetTIFF_TileWidth(100); p.SetTIFF_TileHeight(64); }, "multiple of 16"},
      {vx24RGB, [](TIOParams& p) { p.SetTIFF_TileWidth(16); }, "multiple of 16"},
      {vx24RGB, [](TIOParams& p) { p.SetTIFF_TileWidth(-16); p.SetTIFF_TileHeight(16); }, "multiple of 16"},
      {vx48RGB, [](TIOParams& p) { p.SetTIFF_TileWidth(1 << 14); p.SetTIFF_TileHeight(1 << 14); }, "too large"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.why);
    TVXBitmap src;
    test::FillTestImage(src, c.pf, 8, 8);
    TVantrixIO io;
    io.SetAttachedVXBitmap(&src);
    c.set(io.Params());
    TVXMemoryStream out;
    EXPECT_FALSE(io.SaveToStream(out, fftTIFF));
    EXPECT_NE(io.SaveError().find(c.why), std::string::npos) << io.SaveError();
    // Each refusal must come before the first byte reaches the stream.
    EXPECT_EQ(out.Size(), 0);
  }
}

// A stream that takes only the first N bytes fails the save, for every N short of the file.
TEST(TiffWriter, AStreamFailingAfterAnyByteFailsTheSave) {
  TVXBitmap src;
  test::FillTestImage(src, vx24RGB, 9, 5, true);
  // The same options are used for the whole save and for every short save, so each short stream
  // cuts a file of the same length. The Exif make and GPS reference add metadata to what the short
  // saves must write.
  const auto options = [](TIOParams& p) {
    p.SetTIFF_Compression(ioTIFF_LZW);
    p.SetEXIF_Make("Maker");
    p.SetEXIF_GPSLatitudeRef("N");
  };
  const TSaved whole = test::SaveAs(src, fftTIFF, options);
  ASSERT_TRUE(whole.ok);
  // Every cut from 0 bytes up to one byte short of the whole file must fail with the write error.
  for (int64_t n = 0; n < int64_t(whole.bytes.size()); ++n) {
    TVantrixIO io;
    io.SetAttachedVXBitmap(&src);
    options(io.Params());
    test::TShortWriteStream out(n);
    ASSERT_FALSE(io.SaveToStream(out, fftTIFF)) << n;
    EXPECT_NE(io.SaveError().find("could not be written"), std::string::npos) << n << ": " << io.SaveError();
  }
}

// 1-bit images under each fax compression, one strip and several, widths on and off a byte,
// stored WhiteIsZero with the options each coding states.
TEST(TiffWriter, FaxCompressionsRoundTrip) {
  // code is the Compression tag value the file must carry. t4 is the expected T4Options, or -1
  // where the tag must be absent.
  struct TFax {
    TIOTIFFCompression c;
    int code;
    int64_t t4;
  };
  // The sizes are 1 x 1, widths off a byte (13 and 2601) and a width on one (1728 = 216 bytes).
  // Each runs in both byte orders and both fill orders.
  for (const TFax f : {TFax{ioTIFF_CCITT1D, 2, -1}, TFax{ioTIFF_G3FAX1D, 3, 0}, TFax{ioTIFF_G3FAX2D, 3, 1},
                       TFax{ioTIFF_G4FAX, 4, -1}})
    for (const auto& [w, h] : std::vector<std::pair<int, int>>{{1, 1}, {13, 7}, {1728, 400}, {2601, 300}})
      for (TIOByteOrder order : {ioLittleEndian, ioBigEndian})
        for (int fill : {1, 2}) {
          SCOPED_TRACE(std::to_string(f.code) + " " + std::to_string(w) + "x" + std::to_string(h) + " fill order " +
                       std::to_string(fill));
          TVXBitmap src;
          test::FillTestImage(src, vx1g, w, h);
          const TSaved s = test::SaveAs(src, fftTIFF, [&](TIOParams& p) {
            p.SetTIFF_Compression(f.c);
            p.SetTIFF_ByteOrder(order);
            p.SetTIFF_FillOrder(fill);
          });
          ASSERT_TRUE(s.ok) << s.error;
          TDir d(s.bytes);
          ASSERT_TRUE(d.ok);
          EXPECT_EQ(d.Int(tifftag::FillOrder, 1), fill);
          EXPECT_EQ(d.Int(tifftag::Compression), f.code);
          // Photometric 0 is WhiteIsZero.
          EXPECT_EQ(d.Int(tifftag::Photometric), 0);
          EXPECT_EQ(d.Int(tifftag::T4Options), f.t4);
          const char* failure = VXTiffHolds(s.bytes, src, 0, true);
          EXPECT_EQ(failure, nullptr) << failure;
        }
  // Fill order 2 on uncompressed bilevel data; other images store their bytes in order 1.
  for (TVXPixelFormat pf : {vx1g, vx8g}) {
    TVXBitmap src;
    test::FillTestImage(src, pf, 77, 9);
    const TSaved s = test::SaveAs(src, fftTIFF, [](TIOParams& p) { p.SetTIFF_FillOrder(2); });
    ASSERT_TRUE(s.ok) << s.error;
    TDir d(s.bytes);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.Int(tifftag::FillOrder, 1), pf == vx1g ? 2 : 1);
    ExpectHolds(s.bytes, src);
  }
}

// JPEG: grey as one component, colour as subsampled YCbCr, with the tables in JPEGTables and
// strips of whole MCU rows; a smooth picture comes back within the quality's error.
TEST(TiffWriter, JpegStripsRoundTripWithinTheQualitysError) {
  // Palette images are expected to be coded as colour: Photometric 6, like vx24RGB.
  for (TVXPixelFormat pf : {vx8g, vx24RGB, vx8p})
    for (int quality : {50, 95}) {
      SCOPED_TRACE(std::string(VXPixelFormatName(pf)) + " quality " + std::to_string(quality));
      TVXBitmap src(301, 203, pf);
      if (pf == vx8p)
        for (int i = 0; i < 256; ++i) src.SetPalette(i, TRGB{uint8_t(i), uint8_t(i / 2 + 60), uint8_t(255 - i)});
      for (int y = 0; y < 203; ++y) {
        auto* row = static_cast<uint8_t*>(src.ScanLine(y));
        for (int x = 0; x < 301; ++x) {
          // The gradient stays within a byte without wrapping: x * 200 / 301 reaches 199 and y / 4
          // reaches 50, so the largest value is 249.
          const int v = (x * 200 / 301 + y / 4) & 255;
          if (pf == vx24RGB) row[3 * x] = uint8_t(v), row[3 * x + 1] = uint8_t(255 - v), row[3 * x + 2] = uint8_t(y);
          else row[x] = uint8_t(v);
        }
      }
      const TSaved s = test::SaveAs(src, fftTIFF, [&](TIOParams& p) {
        p.SetTIFF_Compression(ioTIFF_JPEG);
        p.SetTIFF_JPEGQuality(quality);
      });
      ASSERT_TRUE(s.ok) << s.error;
      TDir d(s.bytes);
      ASSERT_TRUE(d.ok);
      EXPECT_EQ(d.Int(tifftag::Compression), 7);
      // Grey is stored as BlackIsZero (1); colour as YCbCr (6).
      EXPECT_EQ(d.Int(tifftag::Photometric), pf == vx8g ? 1 : 6);
      const int64_t rps = d.Int(tifftag::RowsPerStrip);
      // Strips hold whole MCU rows: 8 rows for one-component grey, 16 for subsampled colour. The
      // only other allowed value is all 203 rows in one strip.
      EXPECT_TRUE(rps % (pf == vx8g ? 8 : 16) == 0 || rps == 203) << rps;
      // JPEGTables must be an abbreviated JPEG stream: it opens with the SOI marker FF D8 and
      // closes with EOI FF D9.
      const TBytes tables = d.ifd.ReadRawData(tifftag::JPEGTables.Id);
      ASSERT_GE(tables.size(), 4u);
      EXPECT_EQ(tables[0], 0xFF);
      EXPECT_EQ(tables[1], 0xD8);
      EXPECT_EQ(tables[tables.size() - 1], 0xD9);
      test::TLoaded l = test::LoadAs(s.bytes, fftTIFF);
      ASSERT_TRUE(l.ok) << l.error();
      TVXBitmap want;
      // The source is converted to 24-bit colour, so grey and palette images are compared as RGB
      // like the loaded result.
      test::ConvertedCopy(src, vx24RGB, want);
      double sum = 0;
      int worst = 0;
      for (int y = 0; y < 203; ++y)
        for (int x = 0; x < 301; ++x) {
          const TRGB a = l.bmp().Pixels(x, y), b = want.Pixels(x, y);
          for (int k : {std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)}) {
            sum += k;
            worst = std::max(worst, k);
          }
        }
      const double mean = sum / (301.0 * 203 * 3);
      EXPECT_LT(mean, quality >= 95 ? 1.5 : 4.0);
      EXPECT_LT(worst, quality >= 95 ? 24 : 48);
    }
}

// A save cancelled from its progress report stops with the cancellation as its reason.
TEST(TiffWriter, ACancelledSaveStops) {
  for (TIOTIFFCompression c : {ioTIFF_PACKBITS, ioTIFF_LZW}) {
    TVXBitmap src;
    // 2000 x 300 colour gives 6000-byte rows; by the 64 KiB rule that is 10 rows a strip and 30
    // strips, enough progress reports to cancel mid-save.
    test::FillTestImage(src, vx24RGB, 2000, 300);
    TVantrixIO io;
    io.SetAttachedVXBitmap(&src);
    io.Params().SetTIFF_Compression(c);
    int reports = 0;
    io.OnProgress = [&](TVXObject*, int) {
      // The abort is raised from the second report.
      if (++reports == 2) io.SetAborting(true);
    };
    TBytes out;
    EXPECT_FALSE(io.SaveToBuffer(out, fftTIFF));
    EXPECT_EQ(io.SaveError(), "the save was cancelled");
    // At most one report may follow the abort before the save stops.
    EXPECT_LE(reports, 3);
  }
}
