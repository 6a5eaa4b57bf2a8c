// The animated PNG writer (see apng_writer.h): acTL after the still writer's head, then frame 0
// (fcTL, IDAT) and each later frame's changed rectangle (fcTL, fdAT), the image data coded by
// the still writer's rows and deflate.
#include "codecs/png/apng_writer.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codecs/common/row_progress.h"
#include "codecs/common/write_source.h"
#include "codecs/png/png_idat.h"
#include "codecs/png/png_write_chunks.h"
#include "codecs/png/png_write_rows.h"
#include "codecs/png/png_writer.h"
#include "io/file_formats.h"
#include "io/writer.h"

namespace vx {

namespace {

// Frame data goes into IDAT and fdAT chunks of at most this size.
constexpr size_t kChunkBytes = size_t(1) << 20;

void PutU32BE(std::vector<uint8_t>& Out, uint32_t v) {
  for (int sh = 24; sh >= 0; sh -= 8) Out.push_back(uint8_t(v >> sh));
}
void PutU16BE(std::vector<uint8_t>& Out, uint32_t v) {
  Out.push_back(uint8_t(v >> 8));
  Out.push_back(uint8_t(v));
}

struct TRect {
  int X = 0, Y = 0, W = 0, H = 0;
};

// A frame's picture on the canvas: BGRA bytes.
struct TPicture {
  int W = 0, H = 0;
  std::vector<uint8_t> Px;
  const uint8_t* At(int x, int y) const { return Px.data() + (size_t(y) * size_t(W) + size_t(x)) * 4; }
};

// Frame Index's bitmap as a picture of the canvas's size. False after VXAbort.
bool MakePicture(TVXBitmap& B, int W, int H, int Index, TPicture& Out, TIOParams& P, TProgressRec& Progress) {
  if (B.IsEmpty()) return VXAbort(Progress, "frame " + std::to_string(Index) + " has no pixels");
  std::unique_ptr<TVXBitmap> holder;
  TVXBitmap* src = VXSourceAs(B, vx24RGB, holder, false);
  if (!src) return VXAbort(Progress, "not enough memory to convert frame " + std::to_string(Index) + " for the PNG file");
  TVXBitmap* alpha = VXHasTransparency(B) ? B.AlphaChannelOpt() : nullptr;
  if (alpha && (alpha->Width() != B.Width() || alpha->Height() != B.Height() || alpha->PixelFormat() != vx8g))
    alpha = nullptr;
  if (B.Width() != W || B.Height() != H)
    VXAddWarning(P, "frame " + std::to_string(Index) + " (" + std::to_string(B.Width()) + " x " +
                        std::to_string(B.Height()) + ") is not the size of the first frame: it was placed at the "
                        "top-left corner of the " + std::to_string(W) + " x " + std::to_string(H) + " animation");
  Out.W = W;
  Out.H = H;
  Out.Px.assign(size_t(W) * size_t(H) * 4, 0);
  const int w = std::min(W, src->Width()), h = std::min(H, src->Height());
  TVXBitmapAccessGuard access(*src, TVXDataAccess{vxdRead});
  std::unique_ptr<TVXBitmapAccessGuard> alphaAccess;
  if (alpha) alphaAccess = std::make_unique<TVXBitmapAccessGuard>(*alpha, TVXDataAccess{vxdRead});
  for (int y = 0; y < h; ++y) {
    const auto* row = static_cast<const uint8_t*>(src->ScanLine(y));
    const auto* a = alpha ? static_cast<const uint8_t*>(alpha->ScanLine(y)) : nullptr;
    if (!row) return VXAbort(Progress, "the rows of frame " + std::to_string(Index) + " cannot be read");
    uint8_t* d = Out.Px.data() + size_t(y) * size_t(W) * 4;
    for (int x = 0; x < w; ++x, d += 4) {
      std::memcpy(d, row + 3 * x, 3);
      d[3] = a ? a[x] : 255;
    }
  }
  return true;
}

bool SamePixel(const TPicture& A, const TPicture& B, int x, int y) { return std::memcmp(A.At(x, y), B.At(x, y), 4) == 0; }

// The rectangle in which Cur differs from Prev; one pixel when they are the same.
TRect Changed(const TPicture& Prev, const TPicture& Cur) {
  int x0 = Cur.W, y0 = Cur.H, x1 = -1, y1 = -1;
  for (int y = 0; y < Cur.H; ++y)
    for (int x = 0; x < Cur.W; ++x)
      if (!SamePixel(Prev, Cur, x, y)) {
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
      }
  if (x1 < 0) return {0, 0, 1, 1};
  return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

// Whether every pixel of R that changed is opaque: only then may OVER draw the rectangle.
bool ChangesOpaque(const TPicture& Prev, const TPicture& Cur, const TRect& R) {
  for (int y = R.Y; y < R.Y + R.H; ++y)
    for (int x = R.X; x < R.X + R.W; ++x)
      if (!SamePixel(Prev, Cur, x, y) && Cur.At(x, y)[3] != 255) return false;
  return true;
}

// The zlib stream of rectangle R of Pic, in RGBA when Alpha (else RGB), with the pixels equal to
// Holes' made transparent black when Holes is given. Layout receives the rows' layout. False
// after VXAbort.
bool Encode(const TPicture& Pic, const TPicture* Holes, const TRect& R, bool Alpha, const TIOParams& P,
            std::vector<uint8_t>& Out, TVXPngLayout& Layout, TProgressRec& Progress) {
  TVXBitmap img, a;
  img.SetLocation(vxMemory);
  a.SetLocation(vxMemory);
  if (!img.Allocate(R.W, R.H, vx24RGB) || (Alpha && !a.Allocate(R.W, R.H, vx8g)))
    return VXAbort(Progress, "not enough memory for an animation frame");
  {
    TVXBitmapAccessGuard g1(img, TVXDataAccess{vxdWrite});
    std::unique_ptr<TVXBitmapAccessGuard> g2;
    if (Alpha) g2 = std::make_unique<TVXBitmapAccessGuard>(a, TVXDataAccess{vxdWrite});
    for (int y = 0; y < R.H; ++y) {
      auto* row = static_cast<uint8_t*>(img.ScanLine(y));
      auto* arow = Alpha ? static_cast<uint8_t*>(a.ScanLine(y)) : nullptr;
      for (int x = 0; x < R.W; ++x) {
        const uint8_t* s = Pic.At(R.X + x, R.Y + y);
        static const uint8_t kClear[4] = {0, 0, 0, 0};
        if (Holes && SamePixel(*Holes, Pic, R.X + x, R.Y + y)) s = kClear;
        std::memcpy(row + 3 * x, s, 3);
        if (arow) arow[x] = s[3];
      }
    }
  }
  TVXBitmapAccessGuard r1(img, TVXDataAccess{vxdRead});
  std::unique_ptr<TVXBitmapAccessGuard> r2;
  if (Alpha) r2 = std::make_unique<TVXBitmapAccessGuard>(a, TVXDataAccess{vxdRead});
  TVXPngImageRows rows(img, Alpha ? &a : nullptr, P.PNG_Interlaced());
  if (!rows.Prepare()) return VXAbort(Progress, rows.Failure());
  Layout = rows.Layout();
  if (Layout.ColorType != (Alpha ? kVXPngRGBA : kVXPngRGB) || Layout.Depth != 8)
    return VXAbort(Progress, "unexpected row layout for an animation frame");
  const TVXPngDeflateOptions o = VXPngDeflateOptionsFor(Layout, P, R.W, R.H);
  Out.clear();
  auto sink = [&](const uint8_t* d, size_t n) { Out.insert(Out.end(), d, d + n); };
  // The frame's rows report nothing themselves (the writer reports per frame) but stop when
  // the save is cancelled.
  TProgressRec quiet;
  quiet.Aborting = Progress.Aborting;
  TVXRowProgress progress(quiet, rows.Count());
  if (!VXPngEncodeRows(rows, o, sink, progress)) {
    if (VXAborted(Progress)) return false;
    return VXAbort(Progress, rows.Failure().empty() ? std::string("the image data could not be written") : rows.Failure());
  }
  return true;
}

// fcTL: the frame's place, delay (milliseconds, or hundredths past 65535 ms), dispose NONE and
// its blend operation.
std::vector<uint8_t> FrameControl(uint32_t Sequence, const TRect& R, int32_t DelayMs, bool Over) {
  std::vector<uint8_t> d;
  PutU32BE(d, Sequence);
  PutU32BE(d, uint32_t(R.W));
  PutU32BE(d, uint32_t(R.H));
  PutU32BE(d, uint32_t(R.X));
  PutU32BE(d, uint32_t(R.Y));
  const int64_t ms = std::max<int32_t>(DelayMs, 0);
  if (ms <= 65535) {
    PutU16BE(d, uint32_t(ms));
    PutU16BE(d, 1000);
  } else {
    PutU16BE(d, uint32_t(std::min<int64_t>((ms + 5) / 10, 65535)));
    PutU16BE(d, 100);
  }
  d.push_back(0);  // dispose NONE
  d.push_back(Over ? 1 : 0);
  return d;
}

void WriteAnimation(TVXStream& S, TVXImageList& Images, TIOParams& P, TProgressRec& Progress) {
  const int n = Images.Count();
  for (int k = 0; k < n; ++k)
    if (!Images[k].Bitmap || Images[k].Bitmap->IsEmpty()) {
      VXAbort(Progress, "frame " + std::to_string(k) + " has no pixels");
      return;
    }
  TVXBitmap& first = *Images[0].Bitmap;
  const int W = first.Width(), H = first.Height();
  bool alpha = false;
  // What the frames' 8-bit colour cannot keep, said once for the file.
  bool deep = false, otherSpace = false;
  for (int k = 0; k < n; ++k) {
    const TVXPixelFormat pf = Images[k].Bitmap->PixelFormat();
    deep = deep || pf == vx16g || pf == vx48RGB || pf == vx32f;
    otherSpace = otherSpace || pf == vxCMYK || pf == vxCIELab;
  }
  if (deep) VXAddWarning(P, "the animation's frames are 8-bit colour: deeper samples were reduced to 8 bits");
  if (otherSpace) VXAddWarning(P, "the animation's frames are RGB colour: CMYK and L*a*b* frames were converted to RGB");
  // RGBA when a frame has transparency, or does not cover the canvas.
  for (int k = 0; k < n && !alpha; ++k) {
    TVXBitmap& b = *Images[k].Bitmap;
    alpha = VXHasTransparency(b) || b.Width() < W || b.Height() < H;
  }

  TPicture prev, cur;
  if (!MakePicture(first, W, H, 0, cur, P, Progress)) return;
  std::vector<uint8_t> data, holes;
  TVXPngLayout layout;
  if (!Encode(cur, nullptr, {0, 0, W, H}, alpha, P, data, layout, Progress)) return;

  VXPngWriteHead(S, W, H, layout, P, false, false);
  {
    std::vector<uint8_t> d;
    PutU32BE(d, uint32_t(n));
    const int32_t loops = P.LoopCountFor(fftPNG);
    PutU32BE(d, loops == 0 ? 0u : loops < 0 ? 1u : uint32_t(std::min<int64_t>(int64_t(loops) + 1, 0x7FFFFFFF)));
    VXPngWriteChunk(S, "acTL", d);
  }
  uint32_t sequence = 0;
  VXPngWriteChunk(S, "fcTL", FrameControl(sequence++, {0, 0, W, H}, Images.ParamsOf(0, P).DelayTimeFor(fftPNG), false));
  for (size_t at = 0; at < data.size(); at += kChunkBytes)
    VXPngWriteChunk(S, "IDAT", data.data() + at, std::min(kChunkBytes, data.size() - at));
  if (Progress.fOnProgress) Progress.fOnProgress(Progress.Sender, 100 / n);

  for (int k = 1; k < n; ++k) {
    if (VXAborted(Progress)) return;
    std::swap(prev, cur);
    if (!MakePicture(*Images[k].Bitmap, W, H, k, cur, P, Progress)) return;
    const TRect r = Changed(prev, cur);
    if (!Encode(cur, nullptr, r, alpha, P, data, layout, Progress)) return;
    bool over = false;
    if (alpha && ChangesOpaque(prev, cur, r)) {
      if (!Encode(cur, &prev, r, alpha, P, holes, layout, Progress)) return;
      if (holes.size() < data.size()) {
        data.swap(holes);
        over = true;
      }
    }
    VXPngWriteChunk(S, "fcTL", FrameControl(sequence++, r, Images.ParamsOf(k, P).DelayTimeFor(fftPNG), over));
    for (size_t at = 0; at < data.size(); at += kChunkBytes) {
      std::vector<uint8_t> d;
      PutU32BE(d, sequence++);
      d.insert(d.end(), data.begin() + long(at), data.begin() + long(std::min(data.size(), at + kChunkBytes)));
      VXPngWriteChunk(S, "fdAT", d);
    }
    if (Progress.fOnProgress) Progress.fOnProgress(Progress.Sender, int(int64_t(k + 1) * 100 / n));
  }
  VXPngWriteChunk(S, "IEND", nullptr, 0);
  if (P.EXIF_HasEXIFData()) VXAddWarning(P, "the Exif data was left out: the PNG writer does not write Exif");
}

}  // namespace

void VXWritePNGImages(TVXStream& Stream, TVXImageList& Images, TIOParams& IOParams, TProgressRec& Progress) {
  if (Images.Count() == 0) {
    VXAbort(Progress, "no image to save");
    return;
  }
  if (Images.Count() == 1) {
    if (!Images[0].Bitmap) {
      VXAbort(Progress, "frame 0 has no pixels");
      return;
    }
    VXWritePNG(Stream, *Images[0].Bitmap, IOParams, Progress);
    return;
  }
  WriteAnimation(Stream, Images, IOParams, Progress);
}

}  // namespace vx
