// The GIF reader against the GIFs of the shared corpus: every frame listed below, composed as the
// load gives it, against a fingerprint of the reference decoder's picture of that frame (FNV-1a
// 64 over the pixels as RGBA with every transparent pixel as 0, 0, 0, 0 and every visible one at
// alpha 1). Every GIF of the corpus must load or fail cleanly.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>

#include "io/vantrix_io.h"
#include "tests/test_files.h"

using namespace vx;
namespace fs = std::filesystem;

namespace {

using vx::test::PillowDir;

// Returns false when hopper.gif is missing, and every test below then skips instead of failing.
// The error_code overload of fs::exists makes an unreadable or absent corpus directory count as
// missing rather than throw.
bool HaveCorpus() {
  std::error_code ec;
  return fs::exists(PillowDir() / "hopper.gif", ec);
}

// One expected frame: a corpus file, the frame index asked for, the size the composed picture must
// have, and its fingerprint as Fingerprint computes it.
struct TReference {
  const char* file;
  int frame;
  int width, height;
  uint64_t rgba;  // visible pixels' colours, transparent pixels as 0
};

// Fingerprints of the reference decoder's frames.
constexpr TReference kReferences[] = {
    {"background_outside_palette.gif", 0, 1, 1, 0x4d25757f9dce1242ull},
    {"chi.gif", 0, 320, 240, 0xc1db4dbb613d7489ull},
    {"chi.gif", 1, 320, 240, 0x3de4b5e9d1d88e94ull},
    {"chi.gif", 30, 320, 240, 0xe49fc3c5f9421156ull},
    {"comment_after_last_frame.gif", 0, 1, 1, 0x4d25757f9dce1242ull},
    {"comment_after_last_frame.gif", 1, 1, 1, 0x4d58717f9df9650full},
    {"comment_after_only_frame.gif", 0, 1, 1, 0x4d25757f9dce1242ull},
    {"decompression_bomb_extents.gif", 0, 100, 100, 0x7e7bb48434ff0725ull},
    {"different_transparency.gif", 0, 100, 100, 0x9bccfa738b5fb43dull},
    {"different_transparency.gif", 1, 100, 100, 0xb4f797143d5c0145ull},
    {"dispose_bgnd.gif", 0, 100, 100, 0x39585d3950904a06ull},
    {"dispose_bgnd.gif", 1, 100, 100, 0x902be40283b0bcd5ull},
    {"dispose_bgnd.gif", 2, 100, 100, 0x930b17a9f151f5daull},
    {"dispose_bgnd.gif", 3, 100, 100, 0x8ab9fbdb81255627ull},
    {"dispose_bgnd.gif", 4, 100, 100, 0xa6baacb447428c52ull},
    {"dispose_bgnd_rgba.gif", 0, 100, 100, 0xba91e23972add6b8ull},
    {"dispose_bgnd_rgba.gif", 1, 100, 100, 0x1e1af0a0a02615c1ull},
    {"dispose_bgnd_rgba.gif", 2, 100, 100, 0xb22d543544f39ef2ull},
    {"dispose_bgnd_rgba.gif", 3, 100, 100, 0x9f5333a6624a5603ull},
    {"dispose_bgnd_rgba.gif", 4, 100, 100, 0xb49abf0801a994aeull},
    {"dispose_bgnd_transparency.gif", 0, 38, 32, 0x2d161bbb0d27ef3cull},
    {"dispose_bgnd_transparency.gif", 1, 38, 32, 0x94cb9cccc04e0170ull},
    {"dispose_bgnd_transparency.gif", 2, 38, 32, 0x19147bff932dcfa9ull},
    {"dispose_bgnd_transparency.gif", 3, 38, 32, 0x2fc74a249403458cull},
    {"dispose_bgnd_transparency.gif", 4, 38, 32, 0x36452ca92ed970ffull},
    {"dispose_bgnd_transparency.gif", 5, 38, 32, 0x0882563d7dc980d4ull},
    {"dispose_bgnd_transparency.gif", 6, 38, 32, 0x36452ca92ed970ffull},
    {"dispose_bgnd_transparency.gif", 7, 38, 32, 0x7e39d8d8aeaa863bull},
    {"dispose_bgnd_transparency.gif", 8, 38, 32, 0x36452ca92ed970ffull},
    {"dispose_bgnd_transparency.gif", 9, 38, 32, 0x6f985168a4a98a02ull},
    {"dispose_none.gif", 0, 100, 100, 0x39585d3950904a06ull},
    {"dispose_none.gif", 1, 100, 100, 0x902be40283b0bcd5ull},
    {"dispose_none.gif", 2, 100, 100, 0x58211cbab96ce236ull},
    {"dispose_none.gif", 3, 100, 100, 0xd0586a198ea83f58ull},
    {"dispose_none.gif", 4, 100, 100, 0xad9aec07a05f11a4ull},
    {"dispose_none_load_end.gif", 0, 200, 150, 0x100c21c05f97666eull},
    {"dispose_none_load_end.gif", 1, 200, 150, 0x20f66632298803f6ull},
    {"dispose_prev.gif", 0, 100, 100, 0x39585d3950904a06ull},
    {"dispose_prev.gif", 1, 100, 100, 0x902be40283b0bcd5ull},
    {"dispose_prev.gif", 2, 100, 100, 0xd1cd4423bf306f4dull},
    {"dispose_prev.gif", 3, 100, 100, 0xda825bd5035df5e4ull},
    {"dispose_prev.gif", 4, 100, 100, 0xafdb39f02315ff5cull},
    {"dispose_prev_first_frame.gif", 0, 100, 50, 0x832c701a5939f365ull},
    {"dispose_prev_first_frame.gif", 1, 100, 50, 0x5b584b6a7a04ef65ull},
    {"duplicate_frame.gif", 0, 10, 10, 0xe55986a60c34aa05ull},
    {"duplicate_frame.gif", 1, 10, 10, 0xd6dce847f44ac285ull},
    {"duplicate_frame.gif", 2, 10, 10, 0xd6dce847f44ac285ull},
    {"duplicate_number_of_loops.gif", 0, 1, 1, 0x4d25757f9dce1242ull},
    {"duplicate_number_of_loops.gif", 1, 1, 1, 0x6961196491cc682dull},
    {"first_frame_transparency.gif", 0, 75, 50, 0x64c97deb03c3d385ull},
    {"hopper.gif", 0, 128, 128, 0xc2c579022381321bull},
    {"hopper_resized.gif", 0, 64, 64, 0x205521f2abbe869bull},
    {"hopper_zero_comment_subblocks.gif", 0, 128, 128, 0xc2c579022381321bull},
    {"iss634.gif", 0, 245, 245, 0x9b1b930b44724134ull},
    {"iss634.gif", 1, 245, 245, 0x779d1ba1ea77e1d9ull},
    {"iss634.gif", 41, 245, 245, 0x54d09799b6bec788ull},
    {"issue_2811.gif", 0, 100, 100, 0x0f1cae2cf7aab3bdull},
    {"missing_background.gif", 0, 32, 32, 0xb07435ced04d5131ull},
    {"missing_background.gif", 1, 32, 32, 0x7ec8d686bbcf7009ull},
    {"missing_background.gif", 2, 32, 32, 0x7b7bd5de93beb9c1ull},
    {"missing_background.gif", 3, 32, 32, 0xecd1ac59a5559c71ull},
    {"multiple_comments.gif", 0, 100, 100, 0x39585d3950904a06ull},
    {"multiple_comments.gif", 1, 100, 100, 0x902be40283b0bcd5ull},
    {"multiple_comments.gif", 2, 100, 100, 0xd1cd4423bf306f4dull},
    {"multiple_comments.gif", 3, 100, 100, 0xda825bd5035df5e4ull},
    {"multiple_comments.gif", 4, 100, 100, 0xafdb39f02315ff5cull},
    {"no_palette.gif", 0, 1, 1, 0x4d25757f9dce1242ull},
    {"no_palette.gif", 1, 1, 1, 0x4d25757f9dce1242ull},
    {"no_palette_after_rgb.gif", 0, 1, 1, 0xb5d0e0774c7d7499ull},
    {"no_palette_after_rgb.gif", 1, 1, 1, 0x4d25757f9dce1242ull},
    {"no_palette_after_rgb.gif", 2, 1, 1, 0x4d25757f9dce1242ull},
    {"no_palette_with_background.gif", 0, 1, 1, 0x4d25757f9dce1242ull},
    {"no_palette_with_background.gif", 1, 1, 1, 0x4d25757f9dce1242ull},
    {"no_palette_with_transparency.gif", 0, 2, 2, 0x635e57c3dadf6805ull},
    {"no_palette_with_transparency.gif", 1, 2, 2, 0x635e57c3dadf6805ull},
    {"no_palette_with_transparency_after_rgb.gif", 0, 128, 128, 0xb5e04ff2d0ef7c13ull},
    {"palette_not_needed_for_second_frame.gif", 0, 128, 128, 0xc2c579022381321bull},
    {"palette_not_needed_for_second_frame.gif", 1, 128, 128, 0x816be0924da75ba3ull},
    {"second_frame_comment.gif", 0, 1, 1, 0x4d25757f9dce1242ull},
    {"second_frame_comment.gif", 1, 1, 1, 0x4d58717f9df9650full},
    {"second_frame_comment.gif", 2, 1, 1, 0x4cbf817f9d777374ull},
    {"test.colors.gif", 0, 807, 606, 0x0a1498920d69fed3ull},
    {"test_extents.gif", 0, 100, 100, 0x7e7bb48434ff0725ull},
    {"test_extents.gif", 1, 100, 100, 0x7e7bb48434ff0725ull},
    {"test_extents_transparency.gif", 0, 100, 100, 0x7e7bb48434ff0725ull},
    {"test_extents_transparency.gif", 1, 100, 100, 0x7e7bb48434ff0725ull},
    {"text_mono.gif", 0, 100, 30, 0x09ec5825163a6de5ull},
    {"transparent.gif", 0, 200, 150, 0x100c21c05f97666eull},
    {"transparent_dispose.gif", 0, 3, 1, 0xfb38a27a38fbca95ull},
    {"transparent_dispose.gif", 1, 3, 1, 0xbd385774a0b65801ull},
    {"transparent_dispose.gif", 2, 3, 1, 0xfb38a27a38fbca95ull},
};

// Folds n bytes into h, one at a time: xor the byte in, then multiply by the 64-bit FNV prime,
// wrapping modulo 2^64 because the type is unsigned. Returning h lets Fingerprint chain the call
// pixel after pixel.
uint64_t Fnv(uint64_t h, const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
  return h;
}

// Starts from the FNV-1a 64-bit offset basis and hashes the pixels row by row, left to right, four
// bytes each. The same picture in another order or size gives another value, so the width and
// height checks come first.
uint64_t Fingerprint(TVXBitmap& b) {
  uint64_t rgba = 0xcbf29ce484222325ull;
  // A null alpha channel makes every pixel visible, so a fully opaque load hashes with alpha 1
  // everywhere.
  TVXBitmap* a = b.AlphaChannelOpt();
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) {
      const TRGB c = b.Pixels(x, y);
      // Any alpha above 0 counts as visible. A pixel at alpha 128 therefore hashes exactly like
      // one at 255; only alpha 0 becomes 0, 0, 0, 0.
      const bool visible = !a || a->Pixels_vx8(x, y) > 0;
      // The fourth byte is 1 or 0, never the alpha value itself. Hidden pixels lose their colour
      // too, so whatever colour the canvas holds under alpha 0 does not change the fingerprint.
      const uint8_t q[4] = {visible ? c.r : uint8_t(0), visible ? c.g : uint8_t(0), visible ? c.b : uint8_t(0),
                            uint8_t(visible ? 1 : 0)};
      rgba = Fnv(rgba, q, 4);
    }
  return rgba;
}

// Sets the frame index on the io's own parameters before the load. Calling it twice on one io
// therefore asks that io for a second frame, as EveryFileLoadsOrFailsCleanly does.
bool LoadFrame(TVantrixIO& io, const std::string& name, int frame) {
  io.Params().SetGIF_ImageIndex(frame);
  return io.LoadFromFile((PillowDir() / name).string(), true);
}

}  // namespace

// Each entry gets its own TVantrixIO, so the load never starts from the io that loaded the entry
// above it.
TEST(CodecGifConformance, FramesMatchTheReferenceDecoder) {
  if (!HaveCorpus()) GTEST_SKIP() << "GIF samples not found in " << PillowDir();
  // Where the composition differs from the reference by design:
  // - a "draw background" disposal fills the previous frame's rectangle with the screen's
  //   background colour (from the global table), transparent; the reference paints it opaque
  //   with entry 0 of the next frame's local table. Frames drawn after one are not compared.
  const std::set<std::string> disposeToBackground = {"dispose_bgnd.gif", "dispose_bgnd_rgba.gif"};
  // - a single-frame file gives the frame itself, not the frame placed on its logical screen.
  const std::set<std::string> frameOnly = {"first_frame_transparency.gif"};
  for (const TReference& r : kReferences) {
    SCOPED_TRACE(std::string(r.file) + " frame " + std::to_string(r.frame));
    TVantrixIO io;
    // The load is asserted before the skip checks, so entries that are not compared must still
    // load.
    ASSERT_TRUE(LoadFrame(io, r.file, r.frame)) << io.LoadError();
    TVXBitmap& b = *io.VXBitmap();
    // For these two files, frames 0 and 1 are still compared. From frame 2 on, the frames are only
    // loaded.
    if (disposeToBackground.count(r.file) && r.frame >= 2) continue;
    // The bitmap is the frame alone, so the frame's X position plus its width must reach the
    // reference width. For first_frame_transparency.gif that sum must be 75. Its height and pixels
    // go unchecked.
    if (frameOnly.count(r.file)) {
      EXPECT_EQ(io.Params().GIF_XPos() + b.Width(), r.width);
      continue;
    }
    // ASSERT, not EXPECT: a size mismatch ends the whole loop here, because a fingerprint over
    // another size could never match.
    ASSERT_EQ(b.Width(), r.width);
    ASSERT_EQ(b.Height(), r.height);
    EXPECT_EQ(Fingerprint(b), r.rgba);
  }
}

// Loads frame 0 of every .gif in the directory, and also the last frame when there is more than
// one.
TEST(CodecGifConformance, EveryFileLoadsOrFailsCleanly) {
  if (!HaveCorpus()) GTEST_SKIP() << "GIF samples not found in " << PillowDir();
  int files = 0;
  for (const auto& e : fs::directory_iterator(PillowDir())) {
    // The extension is compared exactly, so only files ending in ".gif" are counted or loaded.
    if (e.path().extension() != ".gif") continue;
    ++files;
    const std::string name = e.path().filename().string();
    TVantrixIO io;
    const bool ok = LoadFrame(io, name, 0);
    // A failed load passes only if it gives a non-empty reason.
    if (!ok) {
      EXPECT_FALSE(io.LoadError().empty()) << name;
      continue;
    }
    // The frame count comes from the frame 0 load, so a file that reports one frame is not loaded
    // twice.
    const int last = io.Params().ImageCount() - 1;
    // The picture's width must be the width the parameters report for it.
    EXPECT_EQ(io.VXBitmap()->Width(), io.Params().Width()) << name;
    if (last > 0) {
      // The same io is reused, so this load follows the frame 0 load on that io.
      EXPECT_TRUE(LoadFrame(io, name, last)) << name << ": " << io.LoadError();
    }
  }
  // Requires more than 30 .gif files, so a directory holding little beyond hopper.gif cannot pass
  // on next to nothing.
  EXPECT_GT(files, 30);
}

// Each case either fails with exactly its reason text, or loads with a canvas as wide as the
// logical screen.
TEST(CodecGifConformance, HostileFilesEndCleanly) {
  if (!HaveCorpus()) GTEST_SKIP() << "GIF samples not found in " << PillowDir();
  const struct {
    const char* file;
    int frame;
    const char* reason;  // null: loads
  } cases[] = {
      {"decompression_bomb.gif", 0, "the GIF frame of 65535 x 1321 pixels is larger than the file's data can hold"},
      {"zero_width.gif", 0, "the GIF frame has no pixels"},
      {"decompression_bomb_extents.gif", 1, nullptr},  // the frame far outside the screen is clipped away
      {"background_outside_palette.gif", 0, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    TVantrixIO io;
    const bool ok = LoadFrame(io, c.file, c.frame);
    // A null reason means the file must load; any other value is the exact error expected.
    if (c.reason) {
      EXPECT_FALSE(ok);
      EXPECT_EQ(io.LoadError(), c.reason);
    } else {
      ASSERT_TRUE(ok) << io.LoadError();
      // Compared with GIF_WinWidth(), the screen width from the header, not with the frame's own
      // width.
      EXPECT_EQ(io.VXBitmap()->Width(), io.Params().GIF_WinWidth());
    }
  }
  // The background index 255 of a two-entry table is black.
  TVantrixIO io;
  // A separate io loads frame 1, a frame that the table above does not ask for.
  ASSERT_TRUE(LoadFrame(io, "background_outside_palette.gif", 1));
  EXPECT_EQ(io.Params().GIF_Background(), (TRGB{0, 0, 0}));
}
