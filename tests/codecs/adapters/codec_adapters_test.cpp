// What each adapter adds to decoding: WebP animation frames, HEIF collections, orientation and
// metadata, deep samples, the size limit before any decode, broken files failing with the
// library's own message, and the same pictures whatever the storage of the bitmap decoded into.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/bitmap_storages.h"
#include "tests/codecs/codec_test_util.h"
#include "tests/codecs/adapters/platform_codec_util.h"

using namespace vx;
using namespace vx::test;

namespace {

class PlatformCodecWebP : public PlatformCodecTest {};
class PlatformCodecHEIF : public PlatformCodecTest {};
class PlatformCodecAdapters : public PlatformCodecTest {};

TLoaded LoadFrame(const std::string& Name, int Index, bool Native = false) {
  TLoaded r;
  r.io = std::make_unique<TVantrixIO>();
  r.io->SetNativePixelFormat(Native);
  r.io->Params().SetImageIndex(Index);
  const std::vector<uint8_t> b = CodecBytes(Name);
  r.ok = r.io->LoadFromBuffer(b.data(), int64_t(b.size()), fftUnknown);
  return r;
}

}  // namespace

// The animation's frames as a viewer shows them: the first frame is the lossless source picture,
// the third's opaque upper half is its own.
TEST_F(PlatformCodecWebP, AnimationFramesByIndex) {
  TLoaded first = LoadFrame("anim.webp", 0);
  ASSERT_TRUE(first.ok) << first.error();
  EXPECT_EQ(first.params().ImageCount(), 3);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 24; ++x) {
      const TRGB v = first.bmp().Pixels_vx24RGB(x, y);
      ASSERT_EQ(v, (TRGB{uint8_t((x + y) * 7 % 256), uint8_t(y * 16 % 256), uint8_t(x * 11 % 256)})) << x << "," << y;
    }
  TLoaded third = LoadFrame("anim.webp", 2);
  ASSERT_TRUE(third.ok) << third.error();
  EXPECT_EQ(third.bmp().Pixels_vx24RGB(3, 2), (TRGB{100, uint8_t(3 * 2), uint8_t(255 - 27)}));
  EXPECT_EQ(third.alpha(3, 2), 255);

  TLoaded past = LoadFrame("anim.webp", 3);
  EXPECT_FALSE(past.ok);
  EXPECT_EQ(past.error(), "the WebP file has no image 3 (it holds 3 images)");
  TLoaded still = LoadFrame("still_lossy.webp", 1);
  EXPECT_FALSE(still.ok);
  EXPECT_EQ(still.error(), "the WebP file has no image 1 (it holds 1 image)");
}

TEST_F(PlatformCodecHEIF, OrientationAndMetadataOfTheFile) {
  TLoaded l = LoadFrame("meta_rot90.heic", 0);
  ASSERT_TRUE(l.ok) << l.error();
  // Stored 24 x 16 with a quarter turn clockwise: shown 16 x 24, the left (red) half on top.
  EXPECT_EQ(l.params().Width(), 16);
  EXPECT_EQ(l.params().Height(), 24);
  EXPECT_GT(l.bmp().Pixels_vx24RGB(8, 2).r, 150);
  EXPECT_LT(l.bmp().Pixels_vx24RGB(8, 21).r, 100);
  EXPECT_TRUE(l.params().EXIF_HasEXIFData());
  EXPECT_EQ(l.params().EXIF_Make(), "Vtrx");
  EXPECT_EQ(l.params().EXIF_Model(), "M12");
  EXPECT_NE(l.params().XMP_Info().find("x:xmpmeta"), std::string::npos);
  EXPECT_EQ(l.params().WIC_CodecName(), "libheif");
  EXPECT_EQ(l.params().ImageCount(), 1);

  TLoaded second = LoadFrame("rgb.heic", 1);
  EXPECT_FALSE(second.ok);
  EXPECT_EQ(second.error(), "the HEIF file has no image 1 (it holds 1 image)");
}

// rgb.heic is a grid image: one 64 x 64 tile shown on a 24 x 16 canvas, whose size the grid's
// description (in the file's idat box) gives apart from the size the image declares. A canvas
// far beyond the image size limit, or with a side longer than the declared size leaves room for
// (a coding's whole blocks), is refused by libheif before it allocates it; one within both still
// loads, at the size the canvas gives.
TEST_F(PlatformCodecHEIF, GridCanvasBeyondTheSizeLimitIsRefusedByTheLibrary) {
  TScopedPixelLimit limit(1 << 20);  // canvases up to 1024 x 1024
  const struct {
    uint16_t W, H;
    const char* Reason;  // null: the file loads
  } cases[] = {
      {4000, 4000, "libheif could not decode the image: "},
      {1025, 8, "libheif could not decode the image: "},
      {600, 8, "libheif could not decode the image: "},
      {40, 30, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.W << " x " << c.H);
    std::vector<uint8_t> b = CodecBytes("rgb.heic");
    const std::string text(b.begin(), b.end());
    const size_t idat = text.find("idat");
    ASSERT_NE(idat, std::string::npos);
    uint8_t* grid = b.data() + idat + 4;  // version, flags, rows - 1, columns - 1, width, height
    ASSERT_EQ((grid[4] << 8) | grid[5], 24);
    grid[4] = uint8_t(c.W >> 8), grid[5] = uint8_t(c.W);
    grid[6] = uint8_t(c.H >> 8), grid[7] = uint8_t(c.H);
    TLoaded l = LoadAs(b, fftUnknown);
    if (!c.Reason) {
      ASSERT_TRUE(l.ok) << l.error();
      EXPECT_EQ(l.bmp().Width(), c.W);
      EXPECT_EQ(l.bmp().Height(), c.H);
      continue;
    }
    EXPECT_FALSE(l.ok);
    EXPECT_EQ(l.error().rfind(c.Reason, 0), 0u) << l.error();
    EXPECT_NE(l.error().find("exceeds the maximum image size"), std::string::npos) << l.error();
  }
}

// More than 8 bits: 16-bit samples with the native pixel format, their top byte without.
TEST_F(PlatformCodecHEIF, DeepSamplesWithAndWithoutTheNativeFormat) {
  TLoaded native = LoadFrame("deep12.heic", 0, true);
  TLoaded plain = LoadFrame("deep12.heic", 0, false);
  ASSERT_TRUE(native.ok && plain.ok);
  EXPECT_EQ(native.bmp().PixelFormat(), vx48RGB);
  EXPECT_EQ(plain.bmp().PixelFormat(), vx24RGB);
  EXPECT_EQ(native.params().BitsPerSample(), 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 24; ++x) {
      const TRGB48 d = native.bmp().Pixels_vx48RGB(x, y);
      ASSERT_EQ(plain.bmp().Pixels_vx24RGB(x, y), (TRGB{uint8_t(d.b >> 8), uint8_t(d.g >> 8), uint8_t(d.r >> 8)}));
    }
}

// The header read (Preview) gives the size and count without touching the bitmap; the image size
// limit refuses a picture before the library decodes it.
TEST_F(PlatformCodecAdapters, HeaderOnlyAndSizeLimit) {
  const struct {
    const char* File;
    int W, H;
  } cases[] = {{"anim.webp", 24, 16}, {"alpha.avif", 24, 16}, {"rgba.jp2", 24, 16}, {"rgb16.jxl", 24, 16}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    TVantrixIO io;
    ASSERT_TRUE(io.ParamsFromFile(CodecFile(c.File).string(), fftUnknown));
    EXPECT_EQ(io.Params().Width(), c.W);
    EXPECT_EQ(io.Params().Height(), c.H);
    TScopedPixelLimit limit(100);
    TLoaded l = LoadAs(CodecBytes(c.File), fftUnknown);
    EXPECT_FALSE(l.ok);
    EXPECT_EQ(l.error(), "image size 24 x 16 exceeds the limit of 100 pixels");
  }
}

// The JPEG XL decoder writes into the bitmap's own rows when they lie in one block (stored bottom-up
// or top-down) and into a buffer of its own otherwise (rows in a temporary file): the pictures are
// the library tool's in every case, with alpha, grey, padded rows, several groups across a row and
// 16-bit samples.
TEST_F(PlatformCodecAdapters, JXLPicturesWhateverTheBitmapStorage) {
  const struct {
    const char* File;
    const char* Expected;
    bool Native;
  } files[] = {
      {"rgba_lossless.jxl", "rgba_lossless.jxl.djxl.pam", false}, {"wide_alpha.jxl", "wide_alpha.jxl.djxl.pam", false},
      {"grey_odd.jxl", "grey_odd.jxl.djxl.pam", true},             {"grey_odd.jxl", "grey_odd.jxl.djxl.pam", false},
      {"rgb16.jxl", "rgb16.jxl.djxl.pam", true},
  };
  for (const test::TBitmapStorage& s : test::kBitmapStorages)
    for (const auto& f : files) {
      SCOPED_TRACE(testing::Message() << f.File << (f.Native ? " native, " : ", ") << s.Name);
      TVXBitmap b;
      test::UseStorage(b, s);
      TVantrixIO io;
      io.SetAttachedVXBitmap(&b);
      io.SetNativePixelFormat(f.Native);
      const std::vector<uint8_t> bytes = CodecBytes(f.File);
      ASSERT_TRUE(io.LoadFromBuffer(bytes.data(), int64_t(bytes.size()), fftUnknown)) << io.LoadError();
      EXPECT_EQ(int(b.Location()), int(s.Location));
      EXPECT_EQ(int(b.Origin()), int(s.Origin));
      ExpectPixelsEqual(b, ReadPam(f.Expected));
    }
}

// Broken files fail with the library's own message; none crashes or hangs.
TEST_F(PlatformCodecAdapters, BrokenFilesFailWithTheLibrarysMessage) {
  const struct {
    const char* File;
    size_t Keep;          // bytes kept of the file
    const char* Reason;   // the start of the reason given
  } cases[] = {
      {"still_lossy.webp", 40, "libwebp could not decode the image: "},
      {"still_alpha_lossless.webp", 30, "libwebp could not decode the image: "},
      {"rgb.heic", 300, "libheif could not decode the image: "},
      {"alpha.avif", 200, "libheif could not decode the image: "},
      {"rgba.jp2", 120, "libopenjp2 could not "},
      {"rgb.j2k", 20, "libopenjp2 could not "},
      {"rgb_lossy.jxl", 20, "libjxl could not decode the image: "},
      {"rgb.jxr", 200, "libjxr could not decode the image: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    std::vector<uint8_t> b = CodecBytes(c.File);
    ASSERT_GT(b.size(), c.Keep);
    b.resize(c.Keep);
    TLoaded l = LoadAs(b, fftUnknown);
    EXPECT_FALSE(l.ok);
    EXPECT_EQ(l.error().rfind(c.Reason, 0), 0u) << l.error();
  }
}

// Directory entries libjxr asserts on (ending the process) are refused before the library reads
// them; the same entries well formed still load. Each case rewrites rgb.jxr's second entry.
TEST_F(PlatformCodecAdapters, JXREntriesTheLibraryAssertsOnAreRefused) {
  const struct {
    uint16_t Tag, Type;
    uint32_t Count, Value;  // Value: the entry's value field, little-endian
    const char* Reason;     // null: the file loads
  } cases[] = {
      {0x010F, 11586, 1, 0, "libjxr could not read the header: damaged metadata entry (tag 0x010F)"},
      {0x010F, 2, 2, 0x4241, "libjxr could not read the header: damaged metadata entry (tag 0x010F)"},  // "AB", no zero
      {0x010F, 2, 2, 0x0041, nullptr},
      {0x0129, 3, 1, 1, "libjxr could not read the header: damaged metadata entry (tag 0x0129)"},
      {0x4746, 3, 2, 1, "libjxr could not read the header: damaged metadata entry (tag 0x4746)"},
      {0x4746, 3, 1, 3, nullptr},
      {0x9C9B, 1, 2, 0x0041, "libjxr could not read the header: damaged metadata entry (tag 0x9C9B)"},
      {0xBC02, 4, 1, 8, "libjxr could not read the header: damaged metadata entry (tag 0xBC02)"},
      {0xBC02, 4, 1, 0xFFFFFF00u, "libjxr could not read the header: damaged metadata entry (tag 0xBC02)"},
      {0xBC02, 4, 1, 1, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.Tag << " type " << std::dec << c.Type << " value " << c.Value);
    std::vector<uint8_t> b = CodecBytes("rgb.jxr");
    uint8_t* e = b.data() + 32 + 2 + 12;  // the directory is at 32: its count, then 12-byte entries
    ASSERT_EQ(e[0] | (e[1] << 8), 0xBC02);
    const uint32_t fields[] = {uint32_t(c.Tag) | (uint32_t(c.Type) << 16), c.Count, c.Value};
    for (int i = 0; i < 12; ++i) e[i] = uint8_t(fields[i / 4] >> (8 * (i % 4)));
    TLoaded l = LoadAs(b, fftUnknown);
    if (!c.Reason) {
      EXPECT_TRUE(l.ok) << l.error();
      continue;
    }
    EXPECT_FALSE(l.ok);
    EXPECT_EQ(l.error(), c.Reason);
  }
  // A directory of more entries than the data hold: the library would read stale bytes as entries.
  std::vector<uint8_t> b = CodecBytes("rgb.jxr");
  b[32] = 200;
  TLoaded l = LoadAs(b, fftHDP);
  EXPECT_FALSE(l.ok);
  EXPECT_EQ(l.error(), "libjxr could not read the header: the directory runs past the end of the data");
}

// Coded data that makes libjxr end its process (an assertion, a wild read, a division by zero):
// the decode runs in a child process, so the load fails with a reason and this process goes on. Each case changes bytes of rgb.jxr's coded data (from 134 on).
TEST_F(PlatformCodecAdapters, JXRDecoderCrashesFailTheLoad) {
  const struct {
    std::vector<std::pair<size_t, uint8_t>> Edits;  // offset, new value
    const char* Signal;
  } cases[] = {
      {{{145, 193}}, "SIGABRT"},
      {{{150, 171}, {151, 74}, {156, 42}}, "SIGSEGV"},
      {{{145, 14}, {153, 73}}, "SIGFPE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Signal);
    std::vector<uint8_t> b = CodecBytes("rgb.jxr");
    for (const auto& [at, value] : c.Edits) b.at(at) = value;
    TLoaded l = LoadAs(b, fftUnknown);
    EXPECT_FALSE(l.ok);
    EXPECT_EQ(l.error().rfind("libjxr could not decode the image: the decoder failed on this file (signal ", 0), 0u)
        << l.error();
    EXPECT_NE(l.error().find(c.Signal), std::string::npos) << l.error();
    EXPECT_TRUE(l.bmp().IsEmpty());
  }
  TLoaded sound = LoadAs(CodecBytes("rgb.jxr"), fftUnknown);
  ASSERT_TRUE(sound.ok) << sound.error();
  ExpectPixelsEqual(sound.bmp(), ReadPam("rgb.jxr.jxrdec.pam"));
}

// The eight JPEG XR transformations (rgb.jxr's entry 0xBC02 rewritten): the picture loads as
// stored, as JxrDecApp gives it; with EnableAdjustOrientation it is turned as the transformation
// says, a quarter turn clockwise first (4-7), then flipped vertically (odd values) and
// horizontally (2, 3, 6, 7).
TEST_F(PlatformCodecAdapters, JXRTransformations) {
  const TPam stored = ReadPam("rgb.jxr.jxrdec.pam");
  const int W = stored.Width, H = stored.Height;
  ASSERT_GT(W, 0);
  for (uint8_t t = 0; t < 8; ++t) {
    SCOPED_TRACE(testing::Message() << "transformation " << int(t));
    std::vector<uint8_t> b = CodecBytes("rgb.jxr");
    uint8_t* e = b.data() + 32 + 2 + 12;  // the directory's second entry
    ASSERT_EQ(e[0] | (e[1] << 8), 0xBC02);
    e[8] = t;
    TLoaded plain = LoadAs(b, fftUnknown);
    ASSERT_TRUE(plain.ok) << plain.error();
    ExpectPixelsEqual(plain.bmp(), stored);

    TLoaded turned;
    turned.io = std::make_unique<TVantrixIO>();
    turned.io->Params().SetEnableAdjustOrientation(true);
    turned.ok = turned.io->LoadFromBuffer(b.data(), int64_t(b.size()), fftUnknown);
    ASSERT_TRUE(turned.ok) << turned.error();
    const bool quarter = t >= 4, flipV = t & 1, flipH = t & 2;
    const int dw = quarter ? H : W, dh = quarter ? W : H;
    ASSERT_EQ(turned.bmp().Width(), dw);
    ASSERT_EQ(turned.bmp().Height(), dh);
    EXPECT_EQ(turned.params().Width(), dw);
    EXPECT_EQ(turned.params().Height(), dh);
    int mismatches = 0;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        int tx = quarter ? H - 1 - y : x, ty = quarter ? x : y;
        if (flipV) ty = dh - 1 - ty;
        if (flipH) tx = dw - 1 - tx;
        const TRGB v = turned.bmp().Pixels_vx24RGB(tx, ty);
        if (v != TRGB{uint8_t(stored.At(x, y, 2)), uint8_t(stored.At(x, y, 1)), uint8_t(stored.At(x, y, 0))} &&
            ++mismatches <= 3)
          ADD_FAILURE() << "stored pixel " << x << "," << y << " not at " << tx << "," << ty;
      }
    EXPECT_EQ(mismatches, 0);
  }
}

// A JPEG 2000 code stream whose SIZ segment declares what no load can take is refused from that
// segment, before the library reads the header: the library allocates a record per tile and per
// tile component there, which for a few bytes declaring a huge grid is gigabytes. The SIZ of the
// bare code stream and of the code stream inside the JP2 file's jp2c box are rewritten to the image
// size, tile size and component count given (0: the file's own count).
TEST_F(PlatformCodecAdapters, JP2LayoutsBeyondTheLimitsAreRefusedBeforeTheLibraryReadsThem) {
  const struct {
    const char* File;
    uint32_t W, H, TileW, TileH;
    uint16_t Comps;
    const char* Reason;  // null: the header passes to the library (which may load or refuse the rest)
  } cases[] = {
      {"rgb.j2k", 4096, 4096, 1, 1, 0, "the JPEG 2000 image has 16777216 tiles, more than 65535 are refused"},
      {"rgb.j2k", 4096, 4096, 15, 15, 0, "the JPEG 2000 image has 75076 tiles, more than 65535 are refused"},
      {"rgb.j2k", 4096, 4096, 16, 16, 0, "the JPEG 2000 image has 65536 tiles, more than 65535 are refused"},
      {"rgb.j2k", 4096, 4096, 64, 64, 0, nullptr},
      {"rgb.j2k", 4096, 4096, 64, 64, 100,
       "the JPEG 2000 image has 4096 tiles of 100 components, more than 262140 tile components are refused"},
      // 43,649 tiles of an image whose eighth is still far beyond the size limit (found by the fuzzer).
      {"rgb.j2k", 0x40001800, 4112, 24600, 0x10000000, 0,
       "image size 1073747968 x 4112 exceeds the limit of 268435456 pixels even at an eighth of its size"},
      {"rgb.j2k", 65536, 32768, 65536, 32768, 0, nullptr},  // an eighth is 8192 x 4096: within the limit
      {"grey.jp2", 4096, 4096, 1, 1, 0, "the JPEG 2000 image has 16777216 tiles, more than 65535 are refused"},
      {"grey.jp2", 4096, 4096, 256, 256, 0, nullptr},
  };
  ASSERT_EQ(VXGlobalSettings().MaxImagePixels(), 268435456);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.File << " " << c.W << " x " << c.H << " tile " << c.TileW << " x " << c.TileH);
    std::vector<uint8_t> b = CodecBytes(c.File);
    const uint8_t siz[4] = {0xFF, 0x4F, 0xFF, 0x51};
    const auto at = std::search(b.begin(), b.end(), std::begin(siz), std::end(siz));
    ASSERT_NE(at, b.end());
    uint8_t* f = &*at + 8;  // Xsiz, Ysiz, XOsiz, YOsiz, XTsiz, YTsiz, XTOsiz, YTOsiz, Csiz
    const uint32_t fields[8] = {c.W, c.H, 0, 0, c.TileW, c.TileH, 0, 0};
    for (int i = 0; i < 32; ++i) f[i] = uint8_t(fields[i / 4] >> (8 * (3 - i % 4)));
    if (c.Comps) f[32] = uint8_t(c.Comps >> 8), f[33] = uint8_t(c.Comps);
    TLoaded l = LoadAs(b, fftUnknown);
    if (c.Reason) {
      EXPECT_FALSE(l.ok);
      EXPECT_EQ(l.error(), c.Reason);
    } else if (!l.ok) {
      EXPECT_EQ(l.error().find("refused"), std::string::npos) << l.error();
      EXPECT_EQ(l.error().find("even at an eighth"), std::string::npos) << l.error();
    }
  }
}
