/*
 * Splits a vx24RGB image into three grey vx24RGB images (red, green and blue, or HSV hue,
 * saturation and value), extracts one such image, and merges three back into a colour image. The
 * public routines check formats before touching anything. Each then sizes its targets, opens
 * access guards, picks a thread count with VXRowThreads and runs a per-row kernel through
 * VXRunRows. SplitRows and ExtractRows hold that pattern for the splits and extractions, and
 * MergeChannelsRGB runs it itself over three inputs and one target. The splits and the merge mark
 * each target Changed once, after all rows are written.
 */
#include "proc/channel_split.h"

#include <functional>

#include "base/exception.h"
#include "base/math.h"
#include "proc/channel_rows.h"
#include "proc/color_rows.h"
#include "bitmap/row_bands.h"

namespace vx {

namespace {

const TVXDataAccess kWriteOnly{vxdWrite};
const TVXDataAccess kReadOnly{vxdRead};
const TVXDataAccess kReadWrite{vxdRead, vxdWrite};

// Targets are overwritten whole, so their rows need not be read back from disk storage, unless
// the target is also an image being read.
TVXDataAccess TargetAccess(const TVXBitmap& Target, std::initializer_list<const TVXBitmap*> Read) {
  // A target that is also read must keep its stored rows readable, so it gets read and write
  // access instead of write only.
  for (const TVXBitmap* r : Read)
    if (r == &Target) return kReadWrite;
  return kWriteOnly;
}

using HSV = TVXHSV99;

HSV ToHSV(uint8_t R, uint8_t G, uint8_t B) { return VXRGBToHSV99(R, G, B); }

// Hue 0..359 and saturation and value 0..99 are stretched to 0..255 and truncated: S 99 gives 255,
// and H 180 gives Trunc(127.86) = 127. Any channel other than 1 and 2 reads as hue.
uint8_t HSVGrey(const HSV& c, int channel) {
  switch (channel) {
    case 1: return static_cast<uint8_t>(Trunc(c.S / 99.0 * 255));
    case 2: return static_cast<uint8_t>(Trunc(c.V / 99.0 * 255));
    default: return static_cast<uint8_t>(Trunc(c.H / 359.0 * 255));
  }
}

// Writes one grey level into the three bytes of a pixel.
inline void PutGrey(uint8_t* d, uint8_t v) { d[0] = d[1] = d[2] = v; }

using SplitKernel = std::function<void(const uint8_t* s, uint8_t* a, uint8_t* b, uint8_t* c, int w)>;
using ExtractKernel = std::function<void(const uint8_t* s, uint8_t* d, int w)>;

// Allocates the three targets at the source's size in vx24RGB and runs Kernel over every row.
void SplitRows(TVXBitmap& Source, TVXBitmap& A, TVXBitmap& B, TVXBitmap& C, const TVXProgressSink& Progress,
               const SplitKernel& Kernel) {
  const int w = Source.Width(), h = Source.Height();
  for (TVXBitmap* t : {&A, &B, &C}) t->Allocate(w, h, vx24RGB);
  TVXBitmapAccessGuard gs(Source, kReadOnly), ga(A, TargetAccess(A, {&Source})), gb(B, TargetAccess(B, {&Source})),
      gc(C, TargetAccess(C, {&Source}));
  const int threads = VXRowThreads(w, h, {&Source, &A, &B, &C});
  TVXRowAccess s(Source, threads > 1), da(A, threads > 1), db(B, threads > 1), dc(C, threads > 1);
  VXRunRows(h, threads, [&](int y) {
    const uint8_t* src = s(y);
    uint8_t *a = da(y), *b = db(y), *c = dc(y);
    // A row is skipped when the source or any target pointer is null, so that target row keeps
    // whatever Allocate left in it.
    if (src && a && b && c) Kernel(src, a, b, c, w);
  }, TVXRowProgress(Progress, h));
  for (TVXBitmap* t : {&A, &B, &C}) t->Changed();
}

// A new vx24RGB image of the source's size, filled row by row by Kernel.
std::unique_ptr<TVXBitmap> ExtractRows(TVXBitmap& Source, const TVXProgressSink& Progress, const ExtractKernel& Kernel) {
  const int w = Source.Width(), h = Source.Height();
  // A freshly made image is never read, so it is opened write-only without going through
  // TargetAccess.
  auto result = std::make_unique<TVXBitmap>(w, h, vx24RGB);
  TVXBitmapAccessGuard gs(Source, kReadOnly), gd(*result, kWriteOnly);
  const int threads = VXRowThreads(w, h, {&Source, result.get()});
  TVXRowAccess s(Source, threads > 1), d(*result, threads > 1);
  VXRunRows(h, threads, [&](int y) {
    const uint8_t* src = s(y);
    uint8_t* dst = d(y);
    if (src && dst) Kernel(src, dst, w);
  }, TVXRowProgress(Progress, h));
  return result;
}

}  // namespace

bool SplitChannelsRGB(TVXBitmap& Source, TVXBitmap& R, TVXBitmap& G, TVXBitmap& B, const TVXProgressSink& Progress) {
  if (Source.PixelFormat() != vx24RGB) return false;
  SplitRows(Source, R, G, B, Progress, SplitRowRGB);
  return true;
}

std::unique_ptr<TVXBitmap> ExtractChannel(TVXBitmap& Source, TVXChannel Channel, const TVXProgressSink& Progress) {
  // The refusal comes before any allocation, so a null result leaves nothing behind.
  if (Source.PixelFormat() != vx24RGB || !VXIsChannel(Channel)) return nullptr;
  // VXChannelByte gives the byte of the pixel that holds Channel; the kernel copies that byte into
  // all three bytes of each output pixel.
  const int byte = VXChannelByte(Channel);
  return ExtractRows(Source, Progress, [byte](const uint8_t* s, uint8_t* d, int w) {
    for (int x = 0; x < w; ++x, s += 3, d += 3) PutGrey(d, s[byte]);
  });
}

std::unique_ptr<TVXBitmap> ExtractChannelRGB(TVXBitmap& Source, int ByteIndex, const TVXProgressSink& Progress) {
  return ExtractChannel(Source, VXChannelAtByte(ByteIndex), Progress);
}

void CheckChannelImages(TVXBitmap& R, TVXBitmap& G, TVXBitmap& B) {
  if (R.PixelFormat() != vx24RGB || G.PixelFormat() != vx24RGB || B.PixelFormat() != vx24RGB)
    throw EVXException("Bitmaps are not 24bit");
  if (R.Width() != G.Width() || G.Width() != B.Width() || R.Height() != G.Height() || G.Height() != B.Height())
    throw EVXException("Bitmaps are not same size");
}

void MergeChannelsRGB(TVXBitmap& Target, TVXBitmap& R, TVXBitmap& G, TVXBitmap& B, const TVXProgressSink& Progress) {
  CheckChannelImages(R, G, B);
  // The size comes from R alone because CheckChannelImages has already shown that it matches G and
  // B.
  const int w = R.Width(), h = R.Height();
  Target.Allocate(w, h, vx24RGB);
  TVXBitmapAccessGuard gt(Target, TargetAccess(Target, {&R, &G, &B}));
  // Target may be one of R, G or B; in that case the input's guard grants read and write, matching
  // the access TargetAccess gives the target.
  TVXBitmapAccessGuard gr(R, &R == &Target ? kReadWrite : kReadOnly), gg(G, &G == &Target ? kReadWrite : kReadOnly),
      gb(B, &B == &Target ? kReadWrite : kReadOnly);
  const int threads = VXRowThreads(w, h, {&Target, &R, &G, &B});
  TVXRowAccess sr(R, threads > 1), sg(G, threads > 1), sb(B, threads > 1), dt(Target, threads > 1);
  VXRunRows(h, threads, [&](int y) {
    const uint8_t *r = sr(y), *g = sg(y), *b = sb(y);
    uint8_t* d = dt(y);
    // Red averages all three bytes of its image; green and blue weigh their own byte twice.
    if (r && g && b && d) MergeRowRGB(r, g, b, d, w);
  }, TVXRowProgress(Progress, h));
  Target.Changed();
}

bool SplitChannelsHSV(TVXBitmap& Source, TVXBitmap& H, TVXBitmap& S, TVXBitmap& V, const TVXProgressSink& Progress) {
  if (Source.PixelFormat() != vx24RGB) return false;
  SplitRows(Source, H, S, V, Progress, [](const uint8_t* s, uint8_t* h, uint8_t* sat, uint8_t* v, int w) {
    for (int x = 0; x < w; ++x, s += 3, h += 3, sat += 3, v += 3) {
      // Byte 2 of a pixel is red and byte 0 is blue, so the bytes are passed in reverse order.
      HSV c = ToHSV(s[2], s[1], s[0]);
      PutGrey(h, HSVGrey(c, 0));
      PutGrey(sat, HSVGrey(c, 1));
      PutGrey(v, HSVGrey(c, 2));
    }
  });
  return true;
}

std::unique_ptr<TVXBitmap> ExtractChannelHSV(TVXBitmap& Source, int Channel, const TVXProgressSink& Progress) {
  if (Source.PixelFormat() != vx24RGB) return nullptr;
  // An out-of-range channel falls back to hue (0) instead of being refused.
  if (Channel < 0 || Channel > 2) Channel = 0;
  return ExtractRows(Source, Progress, [Channel](const uint8_t* s, uint8_t* d, int w) {
    for (int x = 0; x < w; ++x, s += 3, d += 3) PutGrey(d, HSVGrey(ToHSV(s[2], s[1], s[0]), Channel));
  });
}

}  // namespace vx
