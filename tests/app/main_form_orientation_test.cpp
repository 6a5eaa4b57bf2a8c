// Photos open upright in the demo: a JPEG's Exif orientation and a TIFF's Orientation tag are
// applied as the source view loads, before the split, so the channels and the merged image show
// the picture as it was taken; the library's own default still loads images as stored.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "io/vantrix_io.h"
#include "tests/app/app_test_util.h"
#include "tests/codecs/exif_builder.h"
#include "tests/codecs/jpeg_builder.h"
#include "tests/codecs/tiff_builder.h"

namespace vx::test::app {
namespace {

// The picture as it should be seen: Width x Height pixels in squares of Square x Square, each
// square in its own colour (with squares of 1 every pixel has its own). The colours of two
// squares differ by 30 or more in a component, far beyond what JPEG coding changes.
struct TPicture {
  int Width, Height, Square;
  TRGB At(int x, int y) const {
    return CreateRGB(uint8_t(20 + 30 * (x / Square)), uint8_t(40 + 45 * (y / Square)), 100);
  }
};

// The stored form of a picture for a TIFF/Exif orientation: the pixels whose display under that
// orientation is the picture. Orientations 5 to 8 store it with width and height exchanged.
struct TStored {
  int Width, Height;
  std::vector<uint8_t> Rgb;  // rows top first, 3 bytes a pixel
};

TStored StoreFor(const TPicture& P, int Orientation) {
  const bool turned = Orientation >= 5;
  TStored s{turned ? P.Height : P.Width, turned ? P.Width : P.Height, {}};
  s.Rgb.resize(size_t(s.Width) * s.Height * 3);
  const int W = s.Width, H = s.Height;
  for (int y = 0; y < P.Height; ++y)
    for (int x = 0; x < P.Width; ++x) {
      // Where the stored image keeps the seen pixel (x, y), from the tag's definition of which
      // side the stored rows and columns are seen on.
      int sx = x, sy = y;
      switch (Orientation) {
        case 2: sx = W - 1 - x; break;                    // rows top, columns from the right
        case 3: sx = W - 1 - x; sy = H - 1 - y; break;    // rows from the bottom, columns from the right
        case 4: sy = H - 1 - y; break;                    // rows from the bottom
        case 5: sx = y; sy = x; break;                    // rows are the columns from the left
        case 6: sx = y; sy = H - 1 - x; break;            // rows are the columns from the right
        case 7: sx = W - 1 - y; sy = H - 1 - x; break;    // rows right to left, read from the bottom
        case 8: sx = W - 1 - y; sy = x; break;            // rows are the columns from the left, read upwards
        default: break;
      }
      const TRGB c = P.At(x, y);
      uint8_t* d = &s.Rgb[(size_t(sy) * W + sx) * 3];
      d[0] = c.r;
      d[1] = c.g;
      d[2] = c.b;
    }
  return s;
}

std::vector<uint8_t> TiffWithOrientation(const TStored& S, int Orientation) {
  vxtest::TTiffPage page = vxtest::StripPage(uint32_t(S.Width), uint32_t(S.Height), 3, 8, 2, S.Rgb);
  page.Add(274, vxtest::tSHORT, {uint64_t(Orientation)});
  return vxtest::TTiffWriter(false, true).Build({page});
}

std::vector<uint8_t> JpegWithOrientation(const TStored& S, int Orientation) {
  vxtest::TExifDir ifd0;
  ifd0.Num(274, vxtest::xSHORT, {Orientation});
  TJpegSpec spec;
  spec.Width = S.Width;
  spec.Height = S.Height;
  spec.Quality = 100;
  spec.Subsample = false;
  spec.Markers = {TJpegMarker{0xE1, vxtest::WithAPP1Identifier(vxtest::TExifWriter(false, true).Build(ifd0))}};
  return EncodeJpeg(spec, S.Rgb);
}

// Image is the picture, each component within Tolerance.
::testing::AssertionResult ShowsPicture(TVXBitmap& Image, const TPicture& P, int Tolerance) {
  if (Image.Width() != P.Width || Image.Height() != P.Height || Image.PixelFormat() != vx24RGB)
    return ::testing::AssertionFailure() << Image.Width() << "x" << Image.Height() << " format "
                                         << int(Image.PixelFormat()) << ", the picture is " << P.Width << "x"
                                         << P.Height;
  for (int y = 0; y < P.Height; ++y)
    for (int x = 0; x < P.Width; ++x) {
      const TRGB got = Image.Pixels_vx24RGB(x, y), want = P.At(x, y);
      if (std::abs(got.r - want.r) > Tolerance || std::abs(got.g - want.g) > Tolerance ||
          std::abs(got.b - want.b) > Tolerance)
        return ::testing::AssertionFailure() << "pixel (" << x << "," << y << ") is " << int(got.r) << ","
                                             << int(got.g) << "," << int(got.b) << ", the picture's "
                                             << int(want.r) << "," << int(want.g) << "," << int(want.b);
    }
  return ::testing::AssertionSuccess();
}

TEST(AppFormOrientation, PhotosOpenUprightInEveryViewWhileTheLibraryDefaultLoadsThemAsStored) {
  const struct {
    const char* format;
    TPicture picture;
    int tolerance;
    std::vector<uint8_t> (*make)(const TStored&, int);
  } formats[] = {
      // Lossless: every pixel exactly where the picture has it.
      {"tif", {7, 5, 1}, 0, TiffWithOrientation},
      // Squares of JPEG blocks: coding keeps each square's colour within a few steps.
      {"jpg", {48, 32, 8}, 4, JpegWithOrientation},
  };
  TFormRig rig;
  TForm1& form = *rig.form;
  std::vector<std::string> failures;
  form.OnLoadFailed = [&](const std::string& m) { failures.push_back(m); };
  for (const auto& f : formats)
    for (int orientation = 1; orientation <= 8; ++orientation) {
      SCOPED_TRACE(std::string(f.format) + " orientation " + std::to_string(orientation));
      const TStored stored = StoreFor(f.picture, orientation);
      const std::string file =
          rig.Write("photo" + std::to_string(orientation) + "." + f.format, f.make(stored, orientation));
      rig.Open(file);
      EXPECT_TRUE(failures.empty());
      EXPECT_TRUE(ShowsPicture(*form.VantrixViewDest->VXBitmap(), f.picture, f.tolerance));
      EXPECT_TRUE(ShowsPicture(*form.VantrixViewSrc->VXBitmap(), f.picture, f.tolerance));
      for (TVantrixView* channel : {form.vxvR.get(), form.vxvG.get(), form.vxvB.get()}) {
        EXPECT_EQ(channel->VXBitmap()->Width(), f.picture.Width) << channel->Name();
        EXPECT_EQ(channel->VXBitmap()->Height(), f.picture.Height) << channel->Name();
      }

      // Outside the demo the file loads as stored.
      TVXBitmap plain;
      TVantrixIO io;
      io.SetAttachedVXBitmap(&plain);
      ASSERT_TRUE(io.LoadFromFile(file, true)) << io.LoadError();
      EXPECT_EQ(plain.Width(), stored.Width);
      EXPECT_EQ(plain.Height(), stored.Height);
    }
}

}  // namespace
}  // namespace vx::test::app
