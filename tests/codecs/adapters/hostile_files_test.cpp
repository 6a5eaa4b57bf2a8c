// Hostile files of each format the platform codec service reads, made by hand for every size,
// count and length the formats declare: each either loads or fails with its reason, and its load
// costs no more memory than the budget, measured as the peak memory of a child process that
// loads it alone. A file refused before its library decodes anything costs next to nothing. The
// same files are seeds of the fuzzers (fuzz/corpus/<format>/, named as the cases).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/codecs/adapters/hostile_load.h"
#include "tests/codecs/adapters/j2k_builder.h"
#include "tests/codecs/adapters/jxl_builder.h"
#include "tests/codecs/adapters/platform_codec_util.h"
#include "tests/codecs/adapters/webp_builder.h"

using namespace vx;
using namespace vx::test;

namespace {

// The load memory budget (the default setting), and what a load refused before its library
// decodes may cost (the process's own bookkeeping of a load).
constexpr int64_t kBudgetMB = 1024;
constexpr int64_t kRefusedMB = 16;

struct THostileCase {
  const char* Name;           // the seed's name in the format's corpus
  std::vector<uint8_t> File;
  const char* Reason;         // the start of the reason; null: the file loads
  int64_t MaxPeakMB = kRefusedMB;
  int Index = 0;              // the picture asked for
};

class PlatformCodecHostileFiles : public PlatformCodecTest {
protected:
  void Run(const std::vector<THostileCase>& Cases) {
    ASSERT_EQ(VXGlobalSettings().MaxLoadMemory(), kBudgetMB << 20);
    for (const THostileCase& c : Cases) {
      SCOPED_TRACE(testing::Message() << c.Name << " (" << c.File.size() << " bytes)");
      const THostileLoad l = LoadHostile(c.File, fftUnknown, c.Index);
      ASSERT_EQ(l.Failure, "");
      if (c.Reason) {
        EXPECT_FALSE(l.Ok);
        EXPECT_EQ(l.Error.rfind(c.Reason, 0), 0u) << l.Error;
      } else {
        EXPECT_TRUE(l.Ok) << l.Error;
      }
      EXPECT_LE(l.PeakMB, c.MaxPeakMB);
      EXPECT_LE(l.AddressMB, kBudgetMB);
    }
  }
};

// ---- WebP ----------------------------------------------------------------------------------------

std::vector<THostileCase> WebPCases() {
  const TWebPBytes still1 = WebPChunk("VP8L", VP8LFlat(1, 1));
  return {
      // A still's own size: a flat lossless picture costs no bit per pixel.
      {"hostile_vp8l_16384x16384.webp", WebPFile({WebPChunk("VP8L", VP8LFlat(16384, 16384))}),
       "the file holds 34 bytes of image data; a 16384 x 16384 image needs at least 98304"},
      {"hostile_vp8l_flat_2000x2000.webp", WebPFile({WebPChunk("VP8L", VP8LFlat(2000, 2000))}), nullptr, 64},
      {"hostile_vp8_16383x16383.webp", WebPFile({WebPChunk("VP8 ", VP8KeyFrame(16383, 16383))}),
       "the file holds 46 bytes of image data; a 16383 x 16383 image needs at least 98293"},
      {"hostile_vp8_2000x2000.webp", WebPFile({WebPChunk("VP8 ", VP8KeyFrame(2000, 2000))}),
       "libwebp could not decode the image: ", 64},
      // The extended format's canvas, against the picture and against the data.
      {"hostile_vp8x_canvas_16384.webp", WebPFile({VP8XChunk(0, 16384, 16384), still1}),
       "libwebp could not decode the image: bitstream error"},
      {"hostile_anim_canvas_16384.webp", WebPAnimation(16384, 16384, 1),
       "the file holds 90 bytes of image data; a 16384 x 16384 image needs at least 131072"},
      {"hostile_anim_canvas_8000.webp", WebPAnimation(8000, 8000, 1),
       "the file holds 90 bytes of image data; a 8000 x 8000 image needs at least 31250"},
      // Frames: their rectangles against the canvas and their pictures, their number against the
      // canvases composed to reach the one asked for.
      {"hostile_anim_frame_outside.webp",
       WebPFile({VP8XChunk(0x12, 64, 64), ANIMChunk(), ANMFChunk(64, 0, 1, 1, still1)}),
       "libwebp could not read the animation"},
      {"hostile_anim_frame_larger.webp",
       WebPFile({VP8XChunk(0x12, 64, 64), ANIMChunk(), ANMFChunk(0, 0, 16384, 16384, still1)}), nullptr},
      {"hostile_anim_frame_size_mismatch.webp",
       WebPFile({VP8XChunk(0x12, 64, 64), ANIMChunk(), ANMFChunk(0, 0, 2, 2, still1)}), nullptr},
      {"hostile_anim_100_frames_2048.webp", WebPAnimation(2048, 2048, 100),
       "the file holds 4644 bytes of image data; composing 100 frames on a 2048 x 2048 canvas needs at least 25600",
       kRefusedMB, 99},
      {"hostile_anim_100_frames_2048.webp", WebPAnimation(2048, 2048, 100), nullptr, 64, 0},
      // Lengths: of the RIFF container, of a chunk.
      {"hostile_riff_length.webp", WebPFile({still1}, 0xFFFFFFF0), "libwebp could not decode the image: not enough data"},
      {"hostile_chunk_length.webp", WebPFile({WebPChunk("VP8L", VP8LFlat(1, 1), 0x7FFFFFF0)}),
       "libwebp could not decode the image: bitstream error"},
  };
}

TEST_F(PlatformCodecHostileFiles, WebP) { Run(WebPCases()); }

// ---- JPEG 2000 ----------------------------------------------------------------------------------

TJ2KImage Image(uint32_t W, uint32_t H) {
  TJ2KImage im;
  im.W = W, im.H = H;
  return im;
}

std::vector<THostileCase> JP2Cases() {
  std::vector<THostileCase> cases;
  cases.push_back({"hostile_16384x16384_empty_tile.j2k", J2KCodeStream(Image(16384, 16384)),
                   "the file holds 97 bytes of image data; a 16384 x 16384 image needs at least 32768"});
  cases.push_back({"hostile_flat_4000x4000.j2k", J2KCodeStream(Image(4000, 4000)), nullptr, 160});
  {
    TJ2KImage im = Image(4080, 4080);
    im.TileW = im.TileH = 16;
    cases.push_back({"hostile_65025_tiles.j2k", J2KCodeStream(im),
                     "the code stream holds 97 bytes; its 65025 tiles need at least 910350"});
    im.W = im.H = 4096;
    cases.push_back({"hostile_65536_tiles.j2k", J2KCodeStream(im),
                     "the JPEG 2000 image has 65536 tiles, more than 65535 are refused"});
  }
  {
    TJ2KImage im = Image(4096, 4096);
    im.TileW = im.TileH = 64;
    im.Components = 100;
    cases.push_back({"hostile_4096_tiles_100_components.j2k", J2KCodeStream(im),
                     "the JPEG 2000 image has 4096 tiles of 100 components, more than 262140 tile components are refused"});
  }
  {
    TJ2KImage im = Image(64, 64);
    im.Components = 2000;
    cases.push_back({"hostile_2000_components.j2k", J2KCodeStream(im),
                     "the code stream holds 6094 bytes; its 12000 packets need at least one byte each"});
  }
  {
    TJ2KImage im = Image(1024, 1024);
    im.Layers = 65535;
    cases.push_back({"hostile_65535_layers.j2k", J2KCodeStream(im),
                     "the code stream holds 97 bytes; its 393210 packets need at least one byte each"});
  }
  {
    TJ2KImage im = Image(1024, 1024);
    im.Style.Levels = 32;
    cases.push_back({"hostile_32_levels.j2k", J2KCodeStream(im), nullptr, 64});
  }
  {
    TJ2KImage im = Image(2048, 2048);
    im.Style.Precincts.assign(6, 0x11);
    cases.push_back({"hostile_precincts_2x2.j2k", J2KCodeStream(im),
                     "the code stream holds 103 bytes; its 1397760 packets need at least one byte each"});
  }
  {
    TJ2KImage im = Image(2048, 2048);
    im.Style.CodeBlockW = im.Style.CodeBlockH = 2;
    cases.push_back({"hostile_code_blocks_4x4.j2k", J2KCodeStream(im), nullptr, kBudgetMB});
  }
  {
    // A tile's header or a component's style giving what the main header does not.
    TJ2KImage im = Image(2048, 2048);
    TJ2KStyle tiny;
    tiny.Precincts.assign(6, 0x11);
    cases.push_back({"hostile_tile_header_cod.j2k", J2KCodeStream(im, {J2KTilePart(0, {0}, {J2KCOD(tiny, 65535)})}),
                     "the code stream holds 117 bytes; its 91602201600 packets need at least one byte each"});
    im.MainExtra = {J2KCOC(0, tiny)};
    cases.push_back({"hostile_main_header_coc.j2k", J2KCodeStream(im),
                     "the code stream holds 114 bytes; its 1397760 packets need at least one byte each"});
  }
  {
    // Boxes of a JP2 file: a palette of 255 channels, a length beyond the file.
    const TJ2KBytes cs = J2KCodeStream(Image(2048, 2048));
    cases.push_back({"hostile_palette_255_channels.jp2", JP2File(cs, 2048, 2048, 1, 255),
                     "libopenjp2's planes needs 4080 MB, more than the memory budget of 1024 MB per image allows"});
    cases.push_back({"hostile_box_length.jp2", JP2File(cs, 2048, 2048, 1, 0, {JP2Box("xml ", {'<'}, 0xFFFFFFF0)}),
                     "libopenjp2 could not read the header: "});
    TJ2KBytes tp = J2KTilePart(0);
    tp[6] = 0x7F;  // Psot far past the end
    cases.push_back({"hostile_tile_header_length.j2k", J2KCodeStream(Image(64, 64), {tp}),
                     "libopenjp2 could not decode the image: "});
  }
  return cases;
}

TEST_F(PlatformCodecHostileFiles, JPEG2000) { Run(JP2Cases()); }

// ---- JPEG XL -------------------------------------------------------------------------------------

std::vector<uint8_t> JXLSeed(const char* Name) { return ReadFileBytes(FuzzCorpusDir("jxl") / Name); }

std::vector<THostileCase> JXLCases() {
  TJXLHeader big;
  big.W = big.H = 16384;
  TJXLHeader tall;
  tall.W = 1, tall.H = 1u << 30;
  TJXLHeader channels;
  channels.W = channels.H = 512;
  channels.ExtraChannels = 4095;
  TJXLHeader preview;
  preview.PreviewW = preview.PreviewH = 4096;
  TJXLHeader truncated;
  truncated.W = truncated.H = 1000;
  return {
      {"hostile_16384x16384.jxl", JXLCodeStream(big, 8),
       "the file holds 19 bytes of image data; a 16384 x 16384 image needs at least 98304"},
      {"hostile_1x1073741824.jxl", JXLCodeStream(tall, 8), "image size 1 x 1073741824 exceeds the limit of 268435456 pixels"},
      // The extra channels are decoded too: 4095 planes of 512 x 512.
      {"hostile_4095_extra_channels.jxl", JXLCodeStream(channels, 8),
       "the file holds 534 bytes of image data; a 512 x 512 image needs at least 131136"},
      {"hostile_preview_4096.jxl", JXLCodeStream(preview, 8), "libjxl could not decode the image: "},
      {"hostile_truncated_1000x1000.jxl", JXLCodeStream(truncated, 8), "libjxl could not decode the image: "},
      // A flat layer of 4096 x 4096 (or 2048 x 2048) across an 8 x 8 image: made with libjxl's own
      // encoder (its frame and groups are too many bits to write by hand), kept as seeds.
      {"hostile_layer_4096_on_8x8.jxl", JXLSeed("hostile_layer_4096_on_8x8.jxl"),
       "the file holds 2225 bytes of image data; the 1 layer of its first picture needs at least 6144"},
      {"hostile_layer_2048_on_8x8.jxl", JXLSeed("hostile_layer_2048_on_8x8.jxl"), nullptr, 96},
  };
}

TEST_F(PlatformCodecHostileFiles, JPEGXL) { Run(JXLCases()); }

// ---- JPEG XR -------------------------------------------------------------------------------------

// rgb.jxr with its code stream's image header declaring W x H (its short header: 16-bit fields).
std::vector<uint8_t> JXRSized(uint32_t W, uint32_t H) {
  std::vector<uint8_t> b = CodecBytes("rgb.jxr");
  const std::string text(b.begin(), b.end());
  const size_t at = text.find("WMPHOTO");
  if (at == std::string::npos || b.size() < at + 16) return {};
  b[at + 12] = uint8_t((W - 1) >> 8), b[at + 13] = uint8_t(W - 1);
  b[at + 14] = uint8_t((H - 1) >> 8), b[at + 15] = uint8_t(H - 1);
  return b;
}

// rgb.jxr with the value of its directory entry Tag set.
std::vector<uint8_t> JXREntry(uint16_t Tag, uint32_t Value) {
  std::vector<uint8_t> b = CodecBytes("rgb.jxr");
  const uint32_t count = b[32] | b[33] << 8;
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t* e = b.data() + 34 + 12 * i;
    if ((e[0] | e[1] << 8) != Tag) continue;
    for (int k = 0; k < 4; ++k) e[8 + k] = uint8_t(Value >> (8 * k));
  }
  return b;
}

std::vector<THostileCase> JXRCases() {
  return {
      {"hostile_16384x16384.jxr", JXRSized(16384, 16384),
       "the file holds 427 bytes of image data; a 16384 x 16384 image needs at least 131072"},
      {"hostile_1000x1000.jxr", JXRSized(1000, 1000), "the file holds 427 bytes of image data; a 1000 x 1000 image needs at least 489"},
      // Within what the data can describe: decoded (from data made for 24 x 16) in the child.
      {"hostile_800x800.jxr", JXRSized(800, 800), nullptr, 64},
      // The directory's size, offset and length of the image: the code stream's header rules.
      {"hostile_ifd_size_16384.jxr", JXREntry(0xBC80, 16384), nullptr},
      {"hostile_image_offset.jxr", JXREntry(0xBCC0, 0x7FFFFFF0), "libjxr could not read the header: "},
      {"hostile_image_byte_count.jxr", JXREntry(0xBCC1, 0x7FFFFFF0), nullptr},
  };
}

TEST_F(PlatformCodecHostileFiles, JPEGXR) { Run(JXRCases()); }

// ---- HEIF and AVIF -------------------------------------------------------------------------------

// A fixture with bytes of every Box box, From bytes after its type, set to Bytes (the box's
// length field is 4 bytes before its type).
std::vector<uint8_t> HEIFPatched(const char* Fixture, const char* Box, std::ptrdiff_t From, const std::vector<uint8_t>& Bytes) {
  std::vector<uint8_t> b = CodecBytes(Fixture);
  const std::string text(b.begin(), b.end());
  for (size_t at = text.find(Box); at != std::string::npos; at = text.find(Box, at + 4)) {
    const std::ptrdiff_t p = std::ptrdiff_t(at) + 4 + From;
    if (p < 0 || size_t(p) + Bytes.size() > b.size()) return {};
    std::copy(Bytes.begin(), Bytes.end(), b.begin() + p);
  }
  return b;
}

std::vector<uint8_t> BigEndian(std::initializer_list<uint32_t> Values) {
  std::vector<uint8_t> b;
  for (uint32_t v : Values) b.insert(b.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
  return b;
}

std::vector<THostileCase> HEIFCases() {
  return {
      // The images' sizes (every image of the file: the colour and the alpha image, the grid and
      // its tile).
      {"hostile_ispe_16384.avif", HEIFPatched("alpha.avif", "ispe", 4, BigEndian({16384, 16384})),
       "the file holds 555 bytes of image data; a 16384 x 16384 image needs at least 131072"},
      {"hostile_ispe_4000.avif", HEIFPatched("alpha.avif", "ispe", 4, BigEndian({4000, 4000})),
       "the file holds 555 bytes of image data; a 4000 x 4000 image needs at least 7813"},
      {"hostile_ispe_4000.heic", HEIFPatched("rgb.heic", "ispe", 4, BigEndian({4000, 4000})),
       "the file holds 598 bytes of image data; a 4000 x 4000 image needs at least 5860"},
      // The grid: 256 x 256 tiles of the one the file holds; a canvas of 24 x 65535 for the
      // 24 x 16 the image declares (refused by libheif: longer than that size allows).
      {"hostile_grid_256x256_tiles.heic", HEIFPatched("rgb.heic", "idat", 2, {255, 255}),
       "libheif could not decode the image: Invalid input: Missing grid images"},
      {"hostile_grid_canvas_24x65535.heic", HEIFPatched("rgb.heic", "idat", 6, {255, 255}),
       "libheif could not decode the image: Memory allocation error: Security limit exceeded: Image size 24x65535 exceeds "
       "the maximum image size 153x153"},
      // Lengths: of the meta box, of the coded image's extent, counts of items and extents.
      {"hostile_meta_length.heic", HEIFPatched("rgb.heic", "meta", -8, BigEndian({0x7FFFFFF0})),
       "libheif could not decode the image: "},
      {"hostile_extent_length.heic", HEIFPatched("rgb.heic", "iloc", 24, BigEndian({0x7FFFFFF0})),
       "libheif could not decode the image: Memory allocation error: Security limit exceeded: "},
      {"hostile_extent_count.heic", HEIFPatched("rgb.heic", "iloc", 18, {0xFF, 0xFF}), "libheif could not decode the image: "},
      {"hostile_item_count.heic", HEIFPatched("rgb.heic", "iinf", 4, {0xFF, 0xFF}), nullptr, 64},
      {"hostile_pixi_channels.heic", HEIFPatched("rgb.heic", "pixi", 4, {0xFF}), "libheif could not decode the image: "},
  };
}

TEST_F(PlatformCodecHostileFiles, HEIF) { Run(HEIFCases()); }

// ---- the memory budget ---------------------------------------------------------------------------

// What the libraries allocate counts against the load's memory budget beside the image: pictures
// the data may describe, each refused under a budget too small for the library's planes,
// canvases or buffers with the image, by the claim that does not fit; the load stays within the
// budget.
TEST_F(PlatformCodecHostileFiles, TheLibrariesMemoryCountsAgainstTheBudget) {
  TJ2KImage flat;
  flat.W = flat.H = 4000;
  const struct {
    const char* Name;
    std::vector<uint8_t> File;
    int64_t BudgetKB;
    const char* Reason;
    int Index;
  } cases[] = {
      // 64 MB of samples of 32 bits, then 48 MB for the image.
      {"JPEG 2000", J2KCodeStream(flat), 100 << 10, "image size 4000 x 4000 needs more memory than the budget of 36 MB", 0},
      {"JPEG 2000", J2KCodeStream(flat), 60 << 10, "libopenjp2's planes needs 62 MB, more than the memory budget of 60 MB", 0},
      // 12 MB for the image, then 16 MB of the lossless decoder's pixels.
      {"WebP", WebPFile({WebPChunk("VP8L", VP8LFlat(2000, 2000))}), 20 << 10,
       "libwebp's decoder needs 16 MB, more than the memory budget of 20 MB", 0},
      // Two canvases of 16 MB.
      {"WebP animation", WebPAnimation(2048, 2048, 100), 24 << 10,
       "the animation's canvases needs 32 MB, more than the memory budget of 24 MB", 0},
      // The child's output of 800 x 800 pixels (1.9 MB), then as much for the image.
      {"JPEG XR", JXRSized(800, 800), 3 << 10, "image size 800 x 800 needs more memory than the budget of 1 MB", 0},
      // 2048 x 2048 pixels of three channels (within what any file may describe): planes of 24 MB.
      {"JPEG XL", JXLCodeStream(TJXLHeader{2048, 2048}, 8), 20 << 10, "libjxl's planes needs 24 MB, more than the memory budget of 20 MB", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Name << ", budget " << c.BudgetKB << " KB");
    TScopedMemoryBudget budget(c.BudgetKB << 10);
    const THostileLoad l = LoadHostile(c.File, fftUnknown, c.Index);
    ASSERT_EQ(l.Failure, "");
    EXPECT_FALSE(l.Ok);
    EXPECT_EQ(l.Error.rfind(c.Reason, 0), 0u) << l.Error;
    EXPECT_LE(l.PeakMB, (c.BudgetKB >> 10) + 8);
  }
}

}  // namespace
