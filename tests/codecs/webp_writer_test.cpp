// The WebP writer: round trips through our reader (lossless identical for every pixel format as
// its 24-bit colour form, lossy within a bound on a smooth picture, alpha kept), the settings'
// ranges, Exif, ICC and XMP read back, dwebp showing the same pixels, animations (ours, and ones
// img2webp and gifsicle made, loaded and saved again) checked with webpmux, and a stream that
// fails part way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "codecs/webp/webp_writer.h"
#include "io/image_list.h"
#include "io/vantrix_io.h"
#include "tests/bitmap_storages.h"
#include "tests/codecs/icc_builder.h"
#include "tests/codecs/writer_test_util.h"
#include "tests/test_files.h"

using namespace vx;
using vx::test::MeanError;
using vx::test::Shell;
using vx::test::WriteFile;

namespace {

using TBytes = std::vector<uint8_t>;

test::TSaved SaveWebP(TVXBitmap& B, const std::function<void(TIOParams&)>& Options = {}) {
  return test::SaveAs(B, fftWEBP, Options);
}

// A file loaded by our reader: the image of Index, its record.
struct TLoad {
  bool ok = false;
  std::unique_ptr<TVantrixIO> io = std::make_unique<TVantrixIO>();
  TVXBitmap& bmp() { return *io->VXBitmap(); }
  TIOParams& params() { return io->Params(); }
};
std::unique_ptr<TLoad> Load(const TBytes& File, int Index = 0) {
  auto l = std::make_unique<TLoad>();
  l->io->Params().SetImageIndex(Index);
  l->ok = l->io->LoadFromBuffer(File.data(), int64_t(File.size()), fftWEBP);
  return l;
}

// A smooth picture (gradients and a soft disc) that lossy coding keeps close.
void Smooth(TVXBitmap& B, int W, int H) {
  B.Allocate(W, H, vx24RGB);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const double d = std::hypot(x - W / 2.0, y - H / 2.0) - W / 4.0;
      const double disc = std::clamp(0.5 - d / 8.0, 0.0, 1.0);  // a soft edge 8 pixels wide
      B.SetPixels(x, y, TRGB{uint8_t(40 + 180 * disc), uint8_t(y * 255 / H), uint8_t(x * 255 / W)});
    }
}

// What webpmux -info says of a file: the frame count, each frame's duration, the loop count.
struct TMuxInfo {
  int Frames = 0, Loop = -1;
  std::vector<int> Durations;
  std::string Text;
};
TMuxInfo MuxInfo(const std::string& Path) {
  TMuxInfo m;
  m.Text = Shell("webpmux -info '" + Path + "' 2>&1");
  std::istringstream in(m.Text);
  std::string line;
  bool table = false;
  while (std::getline(in, line)) {
    if (const size_t at = line.find("Loop Count :"); at != std::string::npos) m.Loop = std::stoi(line.substr(at + 12));
    if (const size_t at = line.find("Number of frames:"); at != std::string::npos) m.Frames = std::stoi(line.substr(at + 17));
    if (line.rfind("No.:", 0) == 0) {
      table = true;
      continue;
    }
    int no, w, h, xo, yo, duration;
    char alpha[8];
    if (table && std::sscanf(line.c_str(), " %d: %d %d %7s %d %d %d", &no, &w, &h, alpha, &xo, &yo, &duration) == 7)
      m.Durations.push_back(duration);
  }
  return m;
}

// Frames of a small square moving over a gradient, each with its delay (ms) in its own record.
void MovingSquare(TVXImageList& Images, const std::vector<int>& Delays, bool Alpha = false) {
  for (size_t k = 0; k < Delays.size(); ++k) {
    auto b = std::make_shared<TVXBitmap>();
    Smooth(*b, 48, 32);
    for (int y = 8; y < 16; ++y)
      for (int x = 4 + 8 * int(k); x < 12 + 8 * int(k); ++x) b->SetPixels(x, y, TRGB{0, 255, 255});
    if (Alpha) {
      TVXBitmap* a = b->AlphaChannel();
      for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 48; ++x) static_cast<uint8_t*>(a->ScanLine(y))[x] = uint8_t(x < 4 ? 0 : 255 - y);
      a->SetFull(false);
    }
    auto p = std::make_shared<TIOParams>();
    p->SetFileType(fftWEBP);
    p->SetWEBP_DelayTime(Delays[k]);
    Images.Add(b, p);
  }
}

}  // namespace

// ---- stills ------------------------------------------------------------------------------------

// Lossless: every pixel format comes back as its 24-bit colour form, identical, with its alpha
// channel when it has one (the colour under fully transparent pixels kept too).
TEST(WebPWriter, LosslessRoundTripOfEveryPixelFormat) {
  for (TVXPixelFormat pf : test::AllPixelFormats())
    for (bool alpha : {false, true}) {
      SCOPED_TRACE(std::string(VXPixelFormatName(pf)) + (alpha ? " with alpha" : ""));
      TVXBitmap src;
      test::FillTestImage(src, pf, 37, 11, alpha);
      if (alpha) static_cast<uint8_t*>(src.AlphaChannel()->ScanLine(0))[0] = 0;
      const test::TSaved s = SaveWebP(src, [](TIOParams& p) { p.SetWEBP_Lossless(true); });
      ASSERT_TRUE(s.ok) << s.error;
      TVXBitmap want;
      test::ConvertedCopy(src, vx24RGB, want);
      auto l = Load(s.bytes);
      ASSERT_TRUE(l->ok) << l->io->LoadError();
      test::ExpectSameImage(l->bmp(), want, alpha ? src.AlphaChannel() : nullptr);
    }
}

// 24-bit rows handed to the encoder from the bitmap's memory block, top-down or bottom-up, or
// through ScanLine from a file: the same pixels whatever the storage.
TEST(WebPWriter, EveryRowStorageGivesTheSamePixels) {
  for (const test::TBitmapStorage& storage : test::kBitmapStorages) {
    SCOPED_TRACE(storage.Name);
    TVXBitmap src;
    test::UseStorage(src, storage);
    test::FillTestImage(src, vx24RGB, 31, 17);
    const test::TSaved s = SaveWebP(src, [](TIOParams& p) { p.SetWEBP_Lossless(true); });
    ASSERT_TRUE(s.ok) << s.error;
    auto l = Load(s.bytes);
    ASSERT_TRUE(l->ok);
    test::ExpectSameImage(l->bmp(), src, nullptr);
  }
}

// Lossy: a smooth picture within a mean error of 3 per sample (about 1%) at quality 90, a larger
// one (and a smaller file) at quality 10; the alpha channel is coded losslessly either way.
TEST(WebPWriter, LossyRoundTripWithinItsQualitysError) {
  TVXBitmap src;
  Smooth(src, 48, 32);
  TVXBitmap* a = src.AlphaChannel();
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 48; ++x) static_cast<uint8_t*>(a->ScanLine(y))[x] = uint8_t(x * 5);
  a->SetFull(false);
  struct TCase {
    int Quality;
    double MaxError;
  };
  std::vector<size_t> sizes;
  std::vector<double> errors;
  for (const TCase c : {TCase{90, 3.0}, TCase{10, 12.0}}) {
    SCOPED_TRACE("quality " + std::to_string(c.Quality));
    const test::TSaved s = SaveWebP(src, [&](TIOParams& p) { p.SetWEBP_Quality(c.Quality); });
    ASSERT_TRUE(s.ok) << s.error;
    auto l = Load(s.bytes);
    ASSERT_TRUE(l->ok) << l->io->LoadError();
    ASSERT_EQ(l->bmp().Width(), 48);
    ASSERT_EQ(l->bmp().Height(), 32);
    const double e = MeanError(l->bmp(), src);
    EXPECT_LE(e, c.MaxError);
    sizes.push_back(s.bytes.size());
    errors.push_back(e);
    ASSERT_TRUE(l->bmp().HasAlphaChannel());
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 48; ++x) ASSERT_EQ(l->bmp().Alpha(x, y), src.Alpha(x, y)) << x << "," << y;
  }
  EXPECT_LT(sizes[1], sizes[0]);
  EXPECT_GT(errors[1], errors[0]);
}

// An all-opaque alpha channel is left out; a 32-bit colour image's fourth byte is not alpha.
TEST(WebPWriter, OpaqueAlphaAndFourthByteLeaveNoAlpha) {
  TVXBitmap opaque, rgb32;
  test::FillTestImage(opaque, vx24RGB, 20, 9);
  opaque.AlphaChannel();
  test::FillTestImage(rgb32, vx32RGB, 20, 9);
  for (TVXBitmap* b : {&opaque, &rgb32}) {
    const test::TSaved s = SaveWebP(*b, [](TIOParams& p) { p.SetWEBP_Lossless(true); });
    ASSERT_TRUE(s.ok) << s.error;
    auto l = Load(s.bytes);
    ASSERT_TRUE(l->ok);
    const bool alpha = l->bmp().HasAlphaChannel() && l->bmp().AlphaChannelOpt() && l->bmp().Alpha(0, 0) != 255;
    EXPECT_FALSE(alpha);
    // VP8L's header says whether the picture uses alpha: bit 28 of the 32 bits after the signature.
    ASSERT_GT(s.bytes.size(), 25u);
    EXPECT_EQ(s.bytes[24] & 0x10, 0) << "alpha flag set";
  }
}

// Settings out of range fail the save with a reason naming them.
TEST(WebPWriter, OutOfRangeSettingsFailWithAReason) {
  TVXBitmap src;
  test::FillTestImage(src, vx24RGB, 8, 8);
  struct TCase {
    std::function<void(TIOParams&)> Set;
    const char* Reason;
  };
  const TCase cases[] = {
      {[](TIOParams& p) { p.SetWEBP_Quality(101); }, "the WebP quality must be 0 to 100, not 101"},
      {[](TIOParams& p) { p.SetWEBP_Quality(-1); }, "the WebP quality must be 0 to 100, not -1"},
      {[](TIOParams& p) { p.SetWEBP_Method(7); }, "the WebP method must be 0 to 6, not 7"},
      {[](TIOParams& p) {
         p.SetWEBP_Lossless(true);
         p.SetWEBP_Method(-2);
       },
       "the WebP method must be 0 to 6, not -2"},
  };
  for (const TCase& c : cases) {
    const test::TSaved s = SaveWebP(src, c.Set);
    EXPECT_FALSE(s.ok);
    EXPECT_EQ(s.error, c.Reason);
  }
  for (int q : {0, 100}) EXPECT_TRUE(SaveWebP(src, [&](TIOParams& p) { p.SetWEBP_Quality(q); }).ok) << q;
}

// Exif, ICC and XMP in their chunks, read back by our reader, in a still and in an animation; a
// profile of other colours than the RGB written is left out with a warning.
TEST(WebPWriter, MetadataReadBack) {
  const std::vector<uint8_t> profile = vxtest::MakeIccProfile("an RGB profile");
  const std::string xmp = "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF/></x:xmpmeta>";
  auto setMeta = [&](TIOParams& p) {
    p.SetEXIF_Artist("A. Painter");
    p.SetEXIF_Make("Vantrix");
    p.SetEXIF_HasEXIFData(true);
    p.InputICCProfile()->LoadFromBuffer(profile.data(), profile.size());
    p.SetXMP_Info(xmp);
  };

  TVXBitmap src;
  test::FillTestImage(src, vx24RGB, 24, 16);
  const test::TSaved still = SaveWebP(src, setMeta);
  ASSERT_TRUE(still.ok) << still.error;
  TVantrixIO io;
  TVXImageList images;
  MovingSquare(images, {50, 60});
  setMeta(io.Params());
  TBytes anim;
  ASSERT_TRUE(io.SaveImagesToBuffer(anim, images, fftWEBP)) << io.SaveError();
  for (const TBytes* file : {&still.bytes, const_cast<const TBytes*>(&anim)}) {
    SCOPED_TRACE(file == &anim ? "animation" : "still");
    auto l = Load(*file);
    ASSERT_TRUE(l->ok) << l->io->LoadError();
    EXPECT_EQ(l->params().EXIF_Artist(), "A. Painter");
    EXPECT_EQ(l->params().EXIF_Make(), "Vantrix");
    ASSERT_TRUE(l->params().HasInputICCProfile());
    EXPECT_EQ(l->params().InputICCProfile()->Raw(), profile);
    EXPECT_EQ(l->params().XMP_Info(), xmp);
  }
  test::TTempDir dir;
  WriteFile(dir.File("meta.webp"), still.bytes);
  const std::string info = Shell("webpmux -info " + dir.File("meta.webp") + " 2>&1");
  EXPECT_NE(info.find("ICC profile"), std::string::npos) << info;
  EXPECT_NE(info.find("EXIF metadata"), std::string::npos) << info;
  EXPECT_NE(info.find("XMP metadata"), std::string::npos) << info;

  TVXBitmap grey;
  test::FillTestImage(grey, vx8g, 8, 8);
  const test::TSaved g = SaveWebP(grey, [](TIOParams& p) {
    const std::vector<uint8_t> grey = vxtest::MakeIccProfile("a grey profile", true);
    p.InputICCProfile()->LoadFromBuffer(grey.data(), grey.size());
  });
  ASSERT_TRUE(g.ok) << g.error;
  ASSERT_EQ(g.warnings.size(), 1u);
  EXPECT_NE(g.warnings[0].find("colour profile"), std::string::npos) << g.warnings[0];
  auto l = Load(g.bytes);
  ASSERT_TRUE(l->ok);
  EXPECT_FALSE(l->params().HasInputICCProfile() && !l->params().InputICCProfile()->Raw().empty());
}

// dwebp shows the pixels we wrote (lossless, with and without alpha).
TEST(WebPWriter, DwebpReadsOurFilesWithTheSamePixels) {
  test::TTempDir dir;
  for (bool alpha : {false, true}) {
    SCOPED_TRACE(alpha ? "alpha" : "opaque");
    TVXBitmap src;
    test::FillTestImage(src, vx24RGB, 29, 13, alpha);
    const test::TSaved s = SaveWebP(src, [](TIOParams& p) { p.SetWEBP_Lossless(true); });
    ASSERT_TRUE(s.ok) << s.error;
    const std::string in = dir.File("a.webp"), out = dir.File("a.pam");
    WriteFile(in, s.bytes);
    ASSERT_NE(Shell("dwebp " + in + " -pam -o " + out + " 2>&1").find("Saved"), std::string::npos);
    std::ifstream f(out, std::ios::binary);
    std::string line, header;
    int w = 0, h = 0;
    while (std::getline(f, line) && line != "ENDHDR") {
      std::sscanf(line.c_str(), "WIDTH %d", &w);
      std::sscanf(line.c_str(), "HEIGHT %d", &h);
    }
    ASSERT_EQ(w, 29);
    ASSERT_EQ(h, 13);
    std::vector<uint8_t> rgba(size_t(w) * size_t(h) * 4);
    f.read(reinterpret_cast<char*>(rgba.data()), std::streamsize(rgba.size()));
    ASSERT_TRUE(f);
    int bad = 0;
    for (int y = 0; y < h && bad < 5; ++y)
      for (int x = 0; x < w && bad < 5; ++x) {
        const uint8_t* p = &rgba[(size_t(y) * size_t(w) + size_t(x)) * 4];
        const TRGB c = src.Pixels(x, y);
        const int a = alpha ? src.Alpha(x, y) : 255;
        if (p[0] != c.r || p[1] != c.g || p[2] != c.b || p[3] != a) ++bad, ADD_FAILURE() << "dwebp's pixel " << x << "," << y;
      }
  }
}

// A stream that takes only its first N bytes fails the save with the stream's reason.
TEST(WebPWriter, FailingStreamFailsTheSave) {
  TVXBitmap src;
  test::FillTestImage(src, vx24RGB, 20, 12);
  const test::TSaved whole = SaveWebP(src, [](TIOParams& p) { p.SetXMP_Info("<x/>"); });
  ASSERT_TRUE(whole.ok);
  const int64_t size = int64_t(whole.bytes.size());
  for (int64_t n : {int64_t(0), int64_t(11), size / 2, size - 1}) {
    SCOPED_TRACE(n);
    test::TShortWriteStream s(n);
    TVXBitmap b;
    b.Assign(&src);
    TVantrixIO io;
    io.SetAttachedVXBitmap(&b);
    io.Params().SetXMP_Info("<x/>");
    EXPECT_FALSE(io.SaveToStream(s, fftWEBP));
    EXPECT_EQ(io.SaveError(), "the file could not be written: Stream write error");
  }
}

// Progress rises to 100 over a save (a still by the encoder's percentages, an animation by
// frames); a cancel from the progress handler stops the save with nothing written.
TEST(WebPWriter, ProgressReaches100AndACancelStopsTheSave) {
  for (bool animation : {false, true}) {
    SCOPED_TRACE(animation ? "animation" : "still");
    TVXBitmap src;
    Smooth(src, 160, 96);
    TVXImageList images;
    MovingSquare(images, {10, 20, 30, 40});
    TVantrixIO io;
    io.SetAttachedVXBitmap(&src);
    auto save = [&](TVXStream& S) { return animation ? io.SaveImagesToStream(S, images, fftWEBP) : io.SaveToStream(S, fftWEBP); };
    std::vector<int> seen;
    io.OnProgress = [&](TVXObject*, int per) { seen.push_back(per); };
    TVXMemoryStream whole;
    ASSERT_TRUE(save(whole)) << io.SaveError();
    ASSERT_GE(seen.size(), 4u);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(seen[seen.size() - 2], 100);
    int calls = 0;
    io.OnProgress = [&](TVXObject*, int) {
      if (++calls == 2) io.SetAborting(true);
    };
    TVXMemoryStream stream;
    EXPECT_FALSE(save(stream));
    EXPECT_EQ(io.SaveError(), "the save was cancelled");
    EXPECT_EQ(calls, 3);  // the second step stops it, the pipeline's end is the third
    EXPECT_EQ(stream.Size(), 0);
  }
}

// ---- animations --------------------------------------------------------------------------------

// Frames with their delays and the loop count (the record's plays after the first; WebP's plays
// in all), read back by our reader and by webpmux; lossless frames identical.
TEST(WebPWriter, AnimationKeepsFramesDelaysAndLoopCount) {
  test::TTempDir dir;
  struct TCase {
    int Loop, WebPLoop;
    bool Lossless;
  };
  for (const TCase c : {TCase{0, 0, true}, TCase{-1, 1, false}, TCase{3, 4, true}}) {
    SCOPED_TRACE("loop " + std::to_string(c.Loop));
    TVXImageList images;
    MovingSquare(images, {40, 70, 100}, c.Lossless);
    TVantrixIO io;
    io.Params().SetFileType(fftWEBP);
    io.Params().SetWEBP_LoopCount(c.Loop);
    io.Params().SetWEBP_Lossless(c.Lossless);
    TBytes file;
    ASSERT_TRUE(io.SaveImagesToBuffer(file, images, fftWEBP)) << io.SaveError();
    WriteFile(dir.File("a.webp"), file);
    const TMuxInfo m = MuxInfo(dir.File("a.webp"));
    EXPECT_EQ(m.Frames, 3) << m.Text;
    EXPECT_EQ(m.Loop, c.WebPLoop) << m.Text;
    EXPECT_EQ(m.Durations, (std::vector<int>{40, 70, 100})) << m.Text;
    for (int k = 0; k < 3; ++k) {
      SCOPED_TRACE("frame " + std::to_string(k));
      auto l = Load(file, k);
      ASSERT_TRUE(l->ok) << l->io->LoadError();
      EXPECT_EQ(l->params().ImageCount(), 3);
      EXPECT_EQ(l->params().WEBP_DelayTime(), 40 + 30 * k);
      EXPECT_EQ(l->params().WEBP_LoopCount(), c.Loop);
      if (c.Lossless) test::ExpectSameImage(l->bmp(), *images[k].Bitmap, images[k].Bitmap.get());
      else {
        // The frame as a still file at the same quality: the animation's coding is no worse by
        // more than 1.5 levels per sample (a later frame is a changed rectangle over the lossy
        // picture before it, whose error shows through).
        auto still = Load(SaveWebP(*images[k].Bitmap).bytes);
        ASSERT_TRUE(still->ok);
        EXPECT_LE(MeanError(l->bmp(), *images[k].Bitmap), MeanError(still->bmp(), *images[k].Bitmap) + 1.5);
      }
    }
  }
}

// Frames of another size than the first fail with a reason; a list of one frame is a still file.
TEST(WebPWriter, AnimationFramesOfAnotherSizeFail) {
  TVXImageList images;
  MovingSquare(images, {10, 10});
  images.Add(std::make_shared<TVXBitmap>(47, 32, vx24RGB));
  TVantrixIO io;
  TBytes file;
  EXPECT_FALSE(io.SaveImagesToBuffer(file, images, fftWEBP));
  EXPECT_EQ(io.SaveError(), "frame 2 is 47 x 32 pixels, not the 48 x 32 of the animation's first frame");
  // One frame: a still coded as the file's record says (lossless here, the frame's own record
  // saying nothing of it).
  TVXImageList one;
  MovingSquare(one, {10});
  io.Params().SetWEBP_Lossless(true);
  ASSERT_TRUE(io.SaveImagesToBuffer(file, one, fftWEBP)) << io.SaveError();
  auto l = Load(file);
  ASSERT_TRUE(l->ok);
  EXPECT_EQ(l->params().ImageCount(), 1);
  test::ExpectSameImage(l->bmp(), *one[0].Bitmap, nullptr);
}

// An animation img2webp made, loaded into a list and saved again: the same frame count, delays
// and loop count, lossless pictures the same.
TEST(WebPWriter, Img2webpAnimationLoadedAndSavedAgainKeepsItsTiming) {
  test::TTempDir dir;
  std::string frames;
  TVXImageList made;
  MovingSquare(made, {30, 60, 90, 120});
  for (int k = 0; k < made.Count(); ++k) {
    const std::string name = dir.File("f" + std::to_string(k) + ".png");
    TVantrixIO io;
    io.SetAttachedVXBitmap(made[k].Bitmap.get());
    ASSERT_TRUE(io.SaveToFile(name, fftPNG)) << io.SaveError();
    frames += " -d " + std::to_string(30 + 30 * k) + " " + name;
  }
  const std::string made_webp = dir.File("made.webp");
  Shell("img2webp -loop 3 -lossless" + frames + " -o " + made_webp + " 2>&1");
  ASSERT_EQ(MuxInfo(made_webp).Frames, 4) << MuxInfo(made_webp).Text;
  TVantrixIO io;
  TVXImageList images;
  ASSERT_TRUE(io.LoadImagesFromFile(made_webp, images)) << io.LoadError();
  ASSERT_EQ(images.Count(), 4);
  io.Params().SetWEBP_Lossless(true);
  ASSERT_TRUE(io.SaveImagesToFile(dir.File("again.webp"), images)) << io.SaveError();
  const TMuxInfo m = MuxInfo(dir.File("again.webp"));
  EXPECT_EQ(m.Frames, 4) << m.Text;
  EXPECT_EQ(m.Loop, 3) << m.Text;
  EXPECT_EQ(m.Durations, (std::vector<int>{30, 60, 90, 120})) << m.Text;
  TVXImageList again;
  ASSERT_TRUE(io.LoadImagesFromFile(dir.File("again.webp"), again)) << io.LoadError();
  ASSERT_EQ(again.Count(), 4);
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE("frame " + std::to_string(k));
    test::ExpectSameImage(*again[k].Bitmap, *made[k].Bitmap, nullptr);
  }
}

// An animated GIF gifsicle made, loaded and saved as WebP: the GIF's frames, delays and loop
// count (plays after the first: 5 -> WebP's 6).
TEST(WebPWriter, GifsicleAnimationSavedAsWebPKeepsItsTiming) {
  test::TTempDir dir;
  std::string frames;
  TVXImageList made;
  MovingSquare(made, {100, 200, 300});
  for (int k = 0; k < made.Count(); ++k) {
    const std::string name = dir.File("f" + std::to_string(k) + ".gif");
    TVantrixIO io;
    io.SetAttachedVXBitmap(made[k].Bitmap.get());
    ASSERT_TRUE(io.SaveToFile(name, fftGIF)) << io.SaveError();
    frames += " -d " + std::to_string(10 + 10 * k) + " " + name;
  }
  ASSERT_EQ(Shell("gifsicle --no-warnings --loopcount=5" + frames + " -o " + dir.File("made.gif") + " 2>&1"), "");
  TVantrixIO io;
  TVXImageList images;
  ASSERT_TRUE(io.LoadImagesFromFile(dir.File("made.gif"), images)) << io.LoadError();
  ASSERT_EQ(images.Count(), 3);
  ASSERT_TRUE(io.SaveImagesToFile(dir.File("anim.webp"), images)) << io.SaveError();
  const TMuxInfo m = MuxInfo(dir.File("anim.webp"));
  EXPECT_EQ(m.Frames, 3) << m.Text;
  EXPECT_EQ(m.Loop, 6) << m.Text;
  EXPECT_EQ(m.Durations, (std::vector<int>{100, 200, 300})) << m.Text;
}

// The reader: an animation webpmux gave an XMP chunk, played 3 times, gives its packet and the
// record's loop count 2 (plays after the first); an XMP chunk whose length passes the file's end
// leaves the file unread or read without it, never with bytes from past the end.
TEST(WebPWriter, ReaderTakesTheLoopCountAndXMP) {
  const TBytes made = test::ReadFileBytes(test::FuzzCorpusDir("webp") / "anim_xmp_loop3.webp");
  auto l = Load(made, 1);
  ASSERT_TRUE(l->ok) << l->io->LoadError();
  EXPECT_EQ(l->params().ImageCount(), 2);
  EXPECT_EQ(l->params().WEBP_LoopCount(), 2);
  EXPECT_EQ(l->params().WEBP_DelayTime(), 90);
  EXPECT_EQ(l->params().XMP_Info(), "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>");
  const TBytes hostile = test::ReadFileBytes(test::FuzzCorpusDir("webp") / "hostile_xmp_chunk_length.webp");
  auto h = Load(hostile);
  if (h->ok) EXPECT_EQ(h->params().XMP_Info(), "");
  else EXPECT_FALSE(h->io->LoadError().empty());
}

TEST(WebPWriter, LoopCountsBetweenTheRecordAndWebP) {
  const int cases[][2] = {{0, 0}, {-1, 1}, {1, 2}, {5, 6}, {65534, 65535}};
  for (const auto& c : cases) {
    EXPECT_EQ(VXWebPLoopCountOf(c[0]), c[1]) << c[0];
    EXPECT_EQ(VXRecordLoopCountOfWebP(c[1]), c[0]) << c[1];
  }
  EXPECT_EQ(VXWebPLoopCountOf(70000), 65535);
}
