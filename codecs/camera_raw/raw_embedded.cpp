#include "codecs/camera_raw/raw_embedded.h"

#include <cstring>

#include "base/stream.h"
#include "codecs/common/image_size.h"
#include "io/file_formats.h"

namespace vx {

namespace {

bool LoadJpeg(const libraw_thumbnail_t& t, TVXBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress) {
  TVXFileFormatInfo* jpeg = VXFileFormatByType(fftJPEG);
  if (!VXHasReader(jpeg)) return false;
  // The preview is read with an abort flag of its own, so that a damaged preview leaves the
  // load to the raw decode, which then allocates the bitmap anew.
  TVXMemoryStream stream(t.thumb, t.tlength);
  bool aborting = false;
  TProgressRec rec;
  rec.fOnProgress = Progress.fOnProgress;
  rec.Sender = Progress.Sender;
  rec.Aborting = &aborting;
  VXRunReader(jpeg->ReadFunction(), stream, Bitmap, IOParams, rec, false);
  if (aborting || Bitmap.IsEmpty()) return false;
  if (rec.AlphaMask) Progress.AlphaMask = std::move(rec.AlphaMask);
  return true;
}

// An uncompressed preview: rows of 8-bit RGB (or grey) samples, top row first.
bool LoadBitmap(const libraw_thumbnail_t& t, TVXBitmap& Bitmap, TIOParams& IOParams) {
  if (t.tcolors != 1 && t.tcolors != 3) return false;
  const int colors = t.tcolors;
  const size_t w = t.twidth, h = t.theight;
  if (w == 0 || h == 0 || size_t(t.tlength) < w * h * size_t(colors)) return false;
  bool aborting = false;
  TProgressRec check;
  check.Aborting = &aborting;
  if (!VXCheckImageSize(int64_t(w), int64_t(h), 3, check)) return false;
  if (!Bitmap.Allocate(int(w), int(h), vx24RGB)) return false;
  const auto* src = reinterpret_cast<const uint8_t*>(t.thumb);
  for (size_t y = 0; y < h; ++y) {
    auto* row = static_cast<TRGB*>(Bitmap.ScanLine(int(y)));
    for (size_t x = 0; x < w; ++x, src += colors) {
      const uint8_t g = src[colors == 3 ? 1 : 0];
      row[x] = colors == 3 ? TRGB{src[2], g, src[0]} : TRGB{g, g, g};
    }
  }
  IOParams.SetWidth(int32_t(w));
  IOParams.SetHeight(int32_t(h));
  IOParams.SetBitsPerSample(8);
  IOParams.SetSamplesPerPixel(3);
  return true;
}

}  // namespace

bool VXRawWantsEmbedded(const TIOParams& p) {
  switch (p.RAW_EmbeddedJpegLoading()) {
    case vxrlAlways: return true;
    case vxrlNever: return false;
    default: return p.RAW_GetEmbeddedJpeg();
  }
}

bool VXRawLoadEmbedded(TVXRawSession& Session, TVXBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress) {
  if (!VXRawWantsEmbedded(IOParams)) return false;
  const libraw_thumbnail_t& t = Session.Data().thumbnail;
  if (IOParams.RAW_EmbeddedJpegLoading() != vxrlAlways &&
      (t.twidth < IOParams.RAW_EmbeddedJpegMinWidth() || t.theight < IOParams.RAW_EmbeddedJpegMinHeight()))
    return false;
  // The preview is unpacked on its own: a failure here is no failure of the raw image.
  if (Session.Raw().unpack_thumb() != LIBRAW_SUCCESS || !t.thumb || t.tlength == 0) return false;
  if (t.tformat == LIBRAW_THUMBNAIL_JPEG) return LoadJpeg(t, Bitmap, IOParams, Progress);
  if (t.tformat == LIBRAW_THUMBNAIL_BITMAP) return LoadBitmap(t, Bitmap, IOParams);
  return false;
}

}  // namespace vx
