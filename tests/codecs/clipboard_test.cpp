// Images across the clipboard: the in-memory clipboard, what a bitmap's copy puts (BMP, PNG with
// or without alpha, the raw record) and how a paste reads each back, the processing component's
// copy of a selection and its paste with undo, and pastes of damaged data of every format, which
// change nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bitmap/bitmap.h"
#include "codecs/bmp/bmp_encode.h"
#include "codecs/png/png_encode.h"
#include "io/file_formats.h"
#include "io/vantrix_io.h"
#include "platform/clipboard.h"
#include "platform/headless/memory_clipboard.h"
#include "proc/vantrix_proc.h"
#include "tests/view/view_test_util.h"
#include "tests/bitmap/raw_test_util.h"

using namespace vx;

namespace {

// Helper assertions inside a void function end only this helper on failure, not the calling test.
void Pattern(TVXBitmap& b, int W, int H) {
  ASSERT_TRUE(b.Allocate(W, H, vx24RGB));
  test::FillPattern(b);
}

// Decodes a file through the IO component; empty bitmap on failure.
void Decode(const std::vector<uint8_t>& File, int32_t Type, TVXBitmap& Out) {
  // Each call uses a fresh IO component with the output attached, so the load writes straight into
  // Out; a failed load stops the helper with the reader's own reason.
  TVantrixIO io;
  io.SetAttachedVXBitmap(&Out);
  io.LoadFromBuffer(File.data(), int64_t(File.size()), Type);
  ASSERT_FALSE(io.Aborting()) << io.LoadError();
}

// Sizes are compared first so the loop indices are valid for both bitmaps; the first differing
// pixel ends the check and reports its coordinates.
void ExpectSamePixels(TVXBitmap& a, TVXBitmap& b) {
  ASSERT_EQ(a.Width(), b.Width());
  ASSERT_EQ(a.Height(), b.Height());
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x) ASSERT_EQ(a.Pixels(x, y), b.Pixels(x, y)) << x << "," << y;
}

}  // namespace

TEST(MemoryClipboard, PublishesOnCloseAndDefaultNeverOpens) {
  // No scope is installed yet at this point, so VXClipboard() is the default clipboard.
  EXPECT_FALSE(VXClipboard().Open()) << "without a clipboard installed there is none to open";
  TVXMemoryClipboardScope scope;
  TVXMemoryClipboard& c = scope.Clipboard;
  // Publish sets content directly, without a session, as another program would.
  c.Publish("text/plain", {1});
  ASSERT_TRUE(c.Open());
  EXPECT_FALSE(c.Open()) << "one session at a time";
  // Empty drops text/plain from the pending content, so after Close only image/png remains and the
  // size is 1.
  c.Empty();
  c.SetData("image/png", {2, 3});
  EXPECT_TRUE(c.HasFormat("text/plain")) << "nothing changes for others before Close";
  c.Close();
  EXPECT_EQ(c.Content().size(), 1u);
  EXPECT_EQ(c.Content().at("image/png"), (std::vector<uint8_t>{2, 3}));
  EXPECT_FALSE(c.SetData("image/bmp", {1})) << "closed";
}

TEST(BitmapClipboard, CopyPutsEveryFormatAndPasteRestoresTheRecord) {
  TVXMemoryClipboardScope scope;
  // Each pixel gets distinct samples, e.g. (4, 3) holds 4003, 2100 and 12, so a shifted or swapped
  // pixel would show.
  TVXBitmap src(5, 4, vx48RGB);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) src.SetPixels_vx48RGB(x, y, TRGB48{uint16_t(1000 * x + 3), uint16_t(700 * y), uint16_t(x * y)});
  src.AlphaChannel()->SetPixels_vx8(1, 2, 40);
  src.AlphaChannel()->SetFull(false);
  src.SetContrast(5);
  ASSERT_TRUE(src.CopyToClipboard(true, true, 300, 150));
  const auto& content = scope.Clipboard.Content();
  ASSERT_EQ(content.count(kVXClipboardRawFormat), 1u);
  ASSERT_EQ(content.count(kVXClipboardBMPFormat), 1u);
  ASSERT_EQ(content.count(kVXClipboardPNGFormat), 1u);
  EXPECT_EQ(content.at(kVXClipboardRawFormat), test::RawRecordOf(src));

  // The bitmap file: 24 bits, the resolution as pixels per metre, the colours of a 24-bit copy.
  const std::vector<uint8_t>& bmp = content.at(kVXClipboardBMPFormat);
  int32_t ppm[2];
  // Offset 38 is 14 bytes of file header plus 24 into the info header, where the two 32-bit
  // pixels-per-metre fields lie, read here in host byte order.
  std::memcpy(ppm, &bmp[38], 8);
  // 300 dpi / 0.0254 m = 11811.02, giving 11811; 150 dpi gives 5905.5, which comes out as 5906.
  EXPECT_EQ(ppm[0], 11811);
  EXPECT_EQ(ppm[1], 5906);
  // A 24-bit copy of the source is the reference, since BMP and PNG hold 8 bits per channel and
  // the 48-bit samples are reduced.
  TVXBitmap rgb(&src);
  rgb.SetPixelFormat(vx24RGB);
  TVXBitmap fromBmp;
  Decode(bmp, fftBMP, fromBmp);
  ExpectSamePixels(fromBmp, rgb);
  // The PNG carries the alpha channel.
  TVXBitmap fromPng;
  Decode(content.at(kVXClipboardPNGFormat), fftPNG, fromPng);
  ExpectSamePixels(fromPng, rgb);
  ASSERT_TRUE(fromPng.HasAlphaChannel());
  EXPECT_EQ(fromPng.Alpha(1, 2), 40);

  // dst starts with another size and pixel format, so the matching record shows the paste replaced
  // both.
  TVXBitmap dst(3, 3, vx8g);
  ASSERT_TRUE(dst.PasteFromClipboard());
  EXPECT_EQ(test::RawRecordOf(dst), test::RawRecordOf(src)) << "the raw record wins and is exact";
}

TEST(BitmapClipboard, PngCarriesAlphaOnlyWhenAskedAndNotOpaque) {
  struct TCase {
    const char* Name;
    bool IncludePNG;
    int Alpha;  // -1: no channel
    bool PngAlpha;
  } cases[] = {
      {"transparent, PNG asked", true, 100, true},
      {"transparent, PNG not asked", false, 100, false},
      {"opaque channel", true, 255, false},
      {"no channel", true, -1, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TVXMemoryClipboardScope scope;
    TVXBitmap src;
    Pattern(src, 4, 3);
    if (c.Alpha >= 0) src.AlphaFill(c.Alpha);
    ASSERT_TRUE(src.CopyToClipboard(false, c.IncludePNG));
    EXPECT_EQ(scope.Clipboard.Content().count(kVXClipboardRawFormat), 0u);
    TVXBitmap png;
    Decode(scope.Clipboard.Content().at(kVXClipboardPNGFormat), fftPNG, png);
    EXPECT_EQ(png.HasAlphaChannel(), c.PngAlpha);
    ExpectSamePixels(png, src);
  }
}

TEST(BitmapClipboard, NothingIsPutForTinyImagesOrAClosedClipboard) {
  TVXMemoryClipboardScope scope;
  scope.Clipboard.Publish("text/plain", {7});
  // One pixel wide or one pixel high: both are refused.
  for (auto [w, h] : {std::pair{1, 5}, std::pair{5, 1}}) {
    TVXBitmap b;
    Pattern(b, w, h);
    EXPECT_FALSE(b.CopyToClipboard());
  }
  TVXBitmap b;
  Pattern(b, 4, 4);
  // With CanOpen false, Open fails, so neither copy nor paste can run.
  scope.Clipboard.CanOpen = false;
  EXPECT_FALSE(b.CopyToClipboard());
  EXPECT_FALSE(b.PasteFromClipboard());
  // Only the text published before remains, and the failed paste left the bitmap's width as it
  // was.
  EXPECT_EQ(scope.Clipboard.Content().size(), 1u);
  EXPECT_EQ(b.Width(), 4);
}

TEST(BitmapClipboard, PastesImagesOfOtherPrograms) {
  TVXBitmap src;
  Pattern(src, 6, 5);
  // The check at (2, 3) below expects the zero alpha set here; the BMP offer carries no alpha at
  // all.
  src.AlphaFillRect(1, 2, 3, 4, 0);
  const struct {
    const char* Format;
    std::vector<uint8_t> File;
    bool Alpha;
  } offers[] = {{kVXClipboardPNGFormat, VXEncodePNG(src, 72, 72), true}, {kVXClipboardBMPFormat, VXEncodeBMP(src, 72, 72), false}};
  for (const auto& o : offers) {
    SCOPED_TRACE(o.Format);
    TVXMemoryClipboardScope scope;
    // Only the foreign format is published, with no raw record, so the paste must decode the PNG
    // or BMP file itself.
    scope.Clipboard.Publish(o.Format, o.File);
    TVXBitmap dst;
    ASSERT_TRUE(dst.PasteFromClipboard());
    ExpectSamePixels(dst, src);
    EXPECT_EQ(dst.HasAlphaChannel(), o.Alpha);
    if (o.Alpha) {
      EXPECT_EQ(dst.Alpha(2, 3), 0);
    }
  }
}

TEST(ProcClipboard, CopiesTheSelectionBoxWithTheOutsideTransparent) {
  TVXMemoryClipboardScope scope;
  test::TViewRig rig(200, 200);
  TVXBitmap& image = rig.Load(40, 30);
  rig.view.SetSelectionBase(vxsbBitmap);
  rig.view.SelectEllipse(20, 15, 10, 8);
  TVXMask* mask = rig.view.SelectionMask();
  ASSERT_TRUE(mask && !mask->IsEmpty());
  ASSERT_TRUE(rig.view.Proc()->CopyToClipboard());
  TVXBitmap copy;
  ASSERT_TRUE(copy.LoadRAWFromBufferOrStream(scope.Clipboard.Content().at(kVXClipboardRawFormat).data(), nullptr,
                                            int64_t(scope.Clipboard.Content().at(kVXClipboardRawFormat).size())));
  // The mask bounds are inclusive, hence the + 1 on both dimensions.
  ASSERT_EQ(copy.Width(), mask->X2() - mask->X1() + 1);
  ASSERT_EQ(copy.Height(), mask->Y2() - mask->Y1() + 1);
  ASSERT_TRUE(copy.HasAlphaChannel());
  int inside = 0, outside = 0;
  for (int y = 0; y < copy.Height(); ++y) {
    for (int x = 0; x < copy.Width(); ++x) {
      const int ix = mask->X1() + x, iy = mask->Y1() + y;
      // Colours are copied for every pixel in the box; only the alpha marks inside and outside.
      EXPECT_EQ(copy.Pixels_vx24RGB(x, y), image.Pixels_vx24RGB(ix, iy));
      const bool in = mask->GetPixel(ix, iy) != 0;
      (in ? inside : outside)++;
      EXPECT_EQ(copy.Alpha(x, y) != 0, in) << x << "," << y;
    }
  }
  EXPECT_GT(inside, 0);
  EXPECT_GT(outside, 0) << "an ellipse leaves corners of its box outside";
  EXPECT_EQ(image.Width(), 40) << "the copy leaves the image alone";
  EXPECT_FALSE(image.HasAlphaChannel());
}

TEST(ProcClipboard, OwnRectangleSelectionIsCopiedOpaque) {
  TVXMemoryClipboardScope scope;
  TVXBitmap image;
  Pattern(image, 20, 10);
  auto proc = TVantrixProc::CreateFromBitmap(&image);
  proc->SetSelected(true);
  // The copy is 6 x 5 from {3, 2, 9, 7}: 9 - 3 and 7 - 2, so right and bottom are exclusive.
  proc->SetSelectedRect(TRect{3, 2, 9, 7});
  ASSERT_TRUE(proc->CopyToClipboard());
  TVXBitmap copy;
  const auto& raw = scope.Clipboard.Content().at(kVXClipboardRawFormat);
  ASSERT_TRUE(copy.LoadRAWFromBufferOrStream(raw.data(), nullptr, int64_t(raw.size())));
  EXPECT_EQ(copy.Width(), 6);
  EXPECT_EQ(copy.Height(), 5);
  EXPECT_EQ(copy.Pixels_vx24RGB(0, 0), image.Pixels_vx24RGB(3, 2));
  EXPECT_FALSE(copy.HasAlphaChannel());
}

TEST(ProcClipboard, PasteReplacesTheImageWithUndo) {
  TVXMemoryClipboardScope scope;
  TVXBitmap other;
  Pattern(other, 7, 9);
  ASSERT_TRUE(other.CopyToClipboard());
  TVXComponent owner;
  TVantrixProc proc(&owner);
  TVXBitmap image;
  Pattern(image, 3, 4);
  proc.SetAttachedVXBitmap(&image);
  // Undo is kept in memory so that Undo below can restore the 3 x 4 image.
  proc.SetAutoUndo(true);
  proc.SetUndoLocation(vxMemory);
  int finished = 0;
  proc.OnFinishWork = [&](TVXObject*) { ++finished; };
  // A successful paste raises OnFinishWork exactly once and stores one undo step.
  ASSERT_TRUE(proc.PasteFromClipboard());
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(test::RawRecordOf(image), test::RawRecordOf(other));
  ASSERT_EQ(proc.UndoCount(), 1);
  proc.Undo();
  EXPECT_EQ(image.Width(), 3);
  EXPECT_EQ(image.Height(), 4);
}

// Damaged data of every format, alone and together: the paste answers false with a reason,
// raises nothing, and leaves the image and the undo store as they were.
TEST(ProcClipboard, GarbageOfEveryFormatChangesNothing) {
  TVXBitmap good;
  Pattern(good, 8, 6);
  good.AlphaFill(100);
  const std::vector<uint8_t> record = test::RawRecordOf(good);
  const std::vector<uint8_t> png = VXEncodePNG(good, 96, 96);
  const std::vector<uint8_t> bmp = VXEncodeBMP(good, 96, 96);
  // Truncates to at most n bytes; a length beyond the size leaves the copy whole.
  auto cut = [](std::vector<uint8_t> v, size_t n) {
    v.resize(std::min(v.size(), n));
    return v;
  };
  // XORs every seventh byte from `from` on, so the header bytes before it stay intact.
  auto flip = [](std::vector<uint8_t> v, size_t from) {
    for (size_t i = from; i < v.size(); i += 7) v[i] ^= 0x5A;
    return v;
  };
  // Deterministic bytes (i x 37 + 11, modulo 256) that form no valid record, PNG or BMP.
  std::vector<uint8_t> noise(300);
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = uint8_t(i * 37 + 11);
  // Each format gets five variants: empty, noise, two truncations and one corruption; the BMP cut
  // at 54 keeps exactly the 14-byte file header and the 40-byte info header, with no pixels.
  const std::vector<std::vector<uint8_t>> damaged[] = {
      {{}, noise, cut(record, 60), cut(record, record.size() - 1), flip(record, 12)},  // raw
      {{}, noise, cut(png, 40), cut(png, png.size() / 2), flip(png, 8)},               // PNG
      {{}, noise, cut(bmp, 30), cut(bmp, 54), flip(bmp, 2)},                           // BMP
  };
  const char* formats[] = {kVXClipboardRawFormat, kVXClipboardPNGFormat, kVXClipboardBMPFormat};
  for (int f = 0; f < 3; ++f) {
    for (const auto& bytes : damaged[f]) {
      // Each damaged buffer is published once under its own format and once under all three, so a
      // failure of one format must not lead to reading another as success.
      for (bool all : {false, true}) {
        SCOPED_TRACE(testing::Message() << formats[f] << " " << bytes.size() << " bytes" << (all ? " in every format" : ""));
        TVXMemoryClipboardScope scope;
        if (all)
          for (const char* other : formats) scope.Clipboard.Publish(other, bytes);
        else
          scope.Clipboard.Publish(formats[f], bytes);
        TVXComponent owner;
        TVantrixProc proc(&owner);
        TVXBitmap image;
        Pattern(image, 5, 5);
        const std::vector<uint8_t> before = test::RawRecordOf(image);
        proc.SetAttachedVXBitmap(&image);
        proc.SetAutoUndo(true);
        std::string reason;
        // Starting at true makes EXPECT_FALSE fail if the call throws and leaves it unset.
        bool pasted = true;
        EXPECT_NO_THROW(pasted = proc.PasteFromClipboard(&reason));
        EXPECT_FALSE(pasted);
        EXPECT_FALSE(reason.empty());
        EXPECT_EQ(test::RawRecordOf(image), before);
        // A failed paste saves no undo step, even with auto undo on.
        EXPECT_EQ(proc.UndoCount(), 0);
      }
    }
  }
  // A damaged record gives way to a readable PNG beside it.
  TVXMemoryClipboardScope scope;
  // Ninety bytes is a damaged record; the paste must fall back to the intact PNG published beside
  // it.
  scope.Clipboard.Publish(kVXClipboardRawFormat, cut(record, 90));
  scope.Clipboard.Publish(kVXClipboardPNGFormat, png);
  TVXBitmap dst;
  ASSERT_TRUE(dst.PasteFromClipboard());
  ExpectSamePixels(dst, good);
}

TEST(ProcClipboard, EmptyClipboardReasonIsReadable) {
  TVXMemoryClipboardScope scope;
  TVXBitmap image;
  Pattern(image, 3, 3);
  auto proc = TVantrixProc::CreateFromBitmap(&image);
  std::string reason;
  // An open but empty clipboard and a clipboard that cannot be opened give different reasons.
  EXPECT_FALSE(proc->PasteFromClipboard(&reason));
  EXPECT_EQ(reason, "the clipboard holds no image");
  scope.Clipboard.CanOpen = false;
  EXPECT_FALSE(proc->PasteFromClipboard(&reason));
  EXPECT_EQ(reason, "the clipboard cannot be opened");
}
