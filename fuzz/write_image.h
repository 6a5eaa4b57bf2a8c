#pragma once
// What the writers' round-trip fuzzers share: the input as a stream of choices, the image they
// save (its rows and alpha channel filled one Take() a byte; a float pixel takes one byte, as
// value / 255), and the image's bytes, to see that the save left it alone.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/stream.h"
#include "bitmap/bitmap.h"
#include "bitmap/pixel_formats.h"
#include "io/image_list.h"
#include "io/writer.h"

namespace vx {

// The pixel formats a bitmap may have (vxnull aside).
constexpr TVXPixelFormat kVXFuzzWritePixelFormats[] = {vx1g,  vx8p,    vx8g,     vx16g,  vx24RGB,
                                                      vx32f, vxCMYK, vx48RGB, vxCIELab, vx32RGB};

// The input's bytes as a stream of choices; past its end every choice is 0.
class TVXFuzzChoices {
public:
  TVXFuzzChoices(const uint8_t* Data, size_t Size) : fData(Data), fSize(Size) {}
  uint8_t Byte() { return fPos < fSize ? fData[fPos++] : 0; }
  int Pick(int Count) { return Byte() % Count; }
  // The rest of the input, repeated, as pixel bytes.
  uint8_t Fill(size_t i) const { return fSize > fPos ? fData[fPos + i % (fSize - fPos)] : uint8_t(i * 37); }

private:
  const uint8_t* fData;
  size_t fSize, fPos = 0;
};

template <class TTake>
void VXFuzzFillRows(TVXBitmap& Image, TTake&& Take) {
  for (int y = 0; y < Image.Height(); ++y) {
    auto* row = static_cast<uint8_t*>(Image.ScanLine(y));
    if (Image.PixelFormat() == vx32f)
      for (int x = 0; x < Image.Width(); ++x) reinterpret_cast<float*>(row)[x] = float(Take()) / 255.0f;
    else
      for (int64_t i = 0; i < Image.Rowlen(); ++i) row[i] = Take();
  }
}

// An alpha channel of the image's size, marked as holding values of its own.
template <class TTake>
void VXFuzzFillAlpha(TVXBitmap& Image, TTake&& Take) {
  TVXBitmap* a = Image.AlphaChannel();
  for (int y = 0; y < Image.Height(); ++y)
    for (int x = 0; x < Image.Width(); ++x) static_cast<uint8_t*>(a->ScanLine(y))[x] = Take();
  a->SetFull(false);
}

// The bitmap's bytes (rows, palette, alpha rows): to see that a save left it as it was.
inline std::vector<uint8_t> VXFuzzBitmapBytes(TVXBitmap& B) {
  std::vector<uint8_t> v;
  const size_t used = (size_t(B.Width()) * size_t(BitsOf(B.PixelFormat())) + 7) / 8;
  for (int y = 0; y < B.Height(); ++y) {
    const auto* p = static_cast<const uint8_t*>(B.ScanLine(y));
    v.insert(v.end(), p, p + used);
  }
  for (int i = 0; i < B.GetPaletteLength(); ++i) {
    const TRGB c = B.GetPalette(i);
    v.insert(v.end(), {c.r, c.g, c.b});
  }
  if (TVXBitmap* a = B.AlphaChannelOpt())
    for (int y = 0; y < a->Height(); ++y) {
      const auto* p = static_cast<const uint8_t*>(a->ScanLine(y));
      v.insert(v.end(), p, p + a->Width());
    }
  return v;
}

// Saves Image into File in memory through Writer. The reason when the writer threw, failed, or
// changed the bitmap it was given; null when the file was made.
inline const char* VXFuzzSaveImage(TVXBitmap& Image, TIOParams& Params, TVXWriteImageStream Writer,
                                   std::vector<uint8_t>& File) {
  const std::vector<uint8_t> before = VXFuzzBitmapBytes(Image);
  const TVXPixelFormat format = Image.PixelFormat();
  TVXMemoryStream out;
  bool aborting = false;
  TProgressRec progress;
  progress.Aborting = &aborting;
  try {
    Writer(out, Image, Params, progress);
  } catch (...) {
    return "an exception left the writer";
  }
  if (aborting) return "the save failed";
  if (Image.PixelFormat() != format || VXFuzzBitmapBytes(Image) != before) return "the save changed the bitmap";
  File.assign(out.Memory(), out.Memory() + out.Size());
  return nullptr;
}

// Saves Images into File in memory, one image through One and several through Many. The reason
// when the writer threw, failed, or changed a bitmap it was given; null when the file was made.
inline const char* VXFuzzSaveImages(TVXImageList& Images, TIOParams& Params, TVXWriteImageStream One,
                                    TVXWriteImagesStream Many, std::vector<uint8_t>& File) {
  const int n = Images.Count();
  std::vector<std::vector<uint8_t>> before;
  for (int k = 0; k < n; ++k) before.push_back(VXFuzzBitmapBytes(*Images[k].Bitmap));
  TVXMemoryStream out;
  bool aborting = false;
  TProgressRec progress;
  progress.Aborting = &aborting;
  try {
    if (n == 1) One(out, *Images[0].Bitmap, Params, progress);
    else Many(out, Images, Params, progress);
  } catch (...) {
    return "an exception left the writer";
  }
  if (aborting) return "the save failed";
  for (int k = 0; k < n; ++k)
    if (VXFuzzBitmapBytes(*Images[k].Bitmap) != before[size_t(k)]) return "the save changed a bitmap";
  File.assign(out.Memory(), out.Memory() + out.Size());
  return nullptr;
}

}  // namespace vx
