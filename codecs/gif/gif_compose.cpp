// The GIF load of the IO component: frame k composed as a viewer shows it (or, with GIF_RAWLoad,
// frame k alone). Frames 0..k are read one after the other and drawn onto a canvas of at least
// the logical screen's size, each over what the previous frame's disposal method left:
//   none / do not remove: the canvas stays;
//   draw background: the previous frame's rectangle becomes the background colour, transparent;
//   restore previous: the canvas goes back to the copy saved before the previous frame was drawn.
// The previous frame is disposed of before the copy for the current frame is saved, so that a
// frame drawn after a "restore previous" frame does not bring that frame back later.
// The state after the last composed frame of a named file is kept (one file at a time): asking
// for a later frame of the same, unchanged file goes on from there instead of from frame 0.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "base/math.h"
#include "codecs/common/image_size.h"
#include "codecs/gif/gif_reader.h"
#include "io/buffered_stream.h"
#include "settings/global_settings.h"

namespace vx {

namespace {

constexpr int32_t kStreamBuffer = 64 * 1024;

struct TRectI {
  int X = 0, Y = 0, W = 0, H = 0;
};

// A 24-bit canvas with its own 8-bit alpha plane (0 transparent).
struct TCanvas {
  int W = 0, H = 0;
  std::vector<uint8_t> Pixels;  // BGR, W * 3 bytes a row
  std::vector<uint8_t> Alpha;
  bool Empty() const { return W == 0 || H == 0; }
  uint8_t* Row(int y) { return Pixels.data() + size_t(y) * size_t(W) * 3; }
  uint8_t* AlphaRow(int y) { return Alpha.data() + size_t(y) * size_t(W); }

  // Fills the part of R that lies on the canvas with Color at alpha A.
  void FillRect(const TRectI& R, TRGB Color, uint8_t A) {
    const int x0 = std::max(R.X, 0), y0 = std::max(R.Y, 0);
    const int x1 = int(std::min<int64_t>(int64_t(R.X) + R.W, W)), y1 = int(std::min<int64_t>(int64_t(R.Y) + R.H, H));
    if (x1 <= x0) return;
    for (int y = y0; y < y1; ++y) {
      uint8_t* p = Row(y) + size_t(x0) * 3;
      if (y == y0) {
        for (int x = x0; x < x1; ++x, p += 3) std::memcpy(p, &Color, 3);
      } else {
        std::memcpy(p, Row(y0) + size_t(x0) * 3, size_t(x1 - x0) * 3);
      }
      std::memset(AlphaRow(y) + x0, A, size_t(x1 - x0));
    }
  }
};

// Makes the canvas at least W x H: a new one, or the old one enlarged, anchored top-left. New
// area is the background colour, transparent. False when the size check refuses it.
bool EnsureCanvas(TCanvas& c, int W, int H, TRGB Background, TProgressRec& Progress) {
  if (!c.Empty() && c.W >= W && c.H >= H) return true;
  const int nw = std::max(c.W, W), nh = std::max(c.H, H);
  if (!VXCheckImageSize(nw, nh, 4, Progress)) return false;
  TCanvas n;
  n.W = nw;
  n.H = nh;
  n.Pixels.resize(size_t(nw) * size_t(nh) * 3);
  n.Alpha.assign(size_t(nw) * size_t(nh), 0);
  n.FillRect({0, 0, nw, nh}, Background, 0);
  for (int y = 0; y < c.H; ++y) {
    std::memcpy(n.Row(y), c.Row(y), size_t(c.W) * 3);
    std::memcpy(n.AlphaRow(y), c.AlphaRow(y), size_t(c.W));
  }
  c = std::move(n);
  return true;
}

// One row of a frame bitmap as BGR pixels.
void FrameRow(TVXBitmap& F, int y, uint8_t* Out) {
  const int w = F.Width();
  const auto* row = static_cast<const uint8_t*>(F.ScanLine(y));
  switch (F.PixelFormat()) {
    case vx24RGB: std::memcpy(Out, row, size_t(w) * 3); break;
    case vx1g:
      for (int x = 0; x < w; ++x) std::memset(Out + 3 * x, (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0, 3);
      break;
    case vx8p:
      for (int x = 0; x < w; ++x) {
        const TRGB c = F.GetPalette(row[x]);
        std::memcpy(Out + 3 * x, &c, 3);
      }
      break;
    default:
      for (int x = 0; x < w; ++x) {
        const TRGB c = F.Pixels(x, y);
        std::memcpy(Out + 3 * x, &c, 3);
      }
  }
}

// Draws frame F at (X, Y): opaque pixels replace the canvas's and make it opaque; transparent
// ones leave it. Parts outside the canvas are clipped.
void DrawFrame(TCanvas& c, TVXBitmap& F, TVXMask* Mask, int X, int Y) {
  const int fw = F.Width(), fh = F.Height();
  const int x0 = std::max(0, -X), y0 = std::max(0, -Y);
  const int x1 = int(std::min<int64_t>(fw, int64_t(c.W) - X)), y1 = int(std::min<int64_t>(fh, int64_t(c.H) - Y));
  if (x1 <= x0 || y1 <= y0) return;
  std::vector<uint8_t> row(size_t(fw) * 3);
  for (int y = y0; y < y1; ++y) {
    FrameRow(F, y, row.data());
    uint8_t* dst = c.Row(Y + y) + size_t(X) * 3;
    uint8_t* da = c.AlphaRow(Y + y) + X;
    const uint8_t* m = Mask ? Mask->GetScanLine(y) : nullptr;
    if (!m) {
      std::memcpy(dst + size_t(x0) * 3, row.data() + size_t(x0) * 3, size_t(x1 - x0) * 3);
      std::memset(da + x0, 255, size_t(x1 - x0));
      continue;
    }
    for (int x = x0; x < x1; ++x) {
      if (m[x] == 0) continue;
      std::memcpy(dst + 3 * x, row.data() + 3 * x, 3);
      da[x] = 255;
    }
  }
}

bool BlackAndWhite(const TCanvas& c) {
  return std::all_of(c.Pixels.begin(), c.Pixels.end(), [](uint8_t v) { return v == 0 || v == 255; }) &&
         [&] {
           for (size_t i = 0; i < c.Pixels.size(); i += 3)
             if (c.Pixels[i] != c.Pixels[i + 1] || c.Pixels[i] != c.Pixels[i + 2]) return false;
           return true;
         }();
}

// The canvas into the target bitmap; its alpha as the returned mask unless every pixel is
// opaque. The canvas keeps its colours: it takes the 1-bit format of a black-and-white last
// frame only when it holds nothing but black and white, and stays 24-bit otherwise (frames
// drawn before may have other colours and other tables than the last one).
bool CanvasToBitmap(TCanvas& c, TVXBitmap& Bitmap, TVXPixelFormat Pf, TProgressRec& Progress) {
  if (!Bitmap.Allocate(c.W, c.H, vx24RGB)) return VXAbort(Progress, "not enough memory for the image");
  for (int y = 0; y < c.H; ++y) std::memcpy(Bitmap.ScanLine(y), c.Row(y), size_t(c.W) * 3);
  if (Pf == vx1g && BlackAndWhite(c)) Bitmap.SetPixelFormat(vx1g);
  if (std::all_of(c.Alpha.begin(), c.Alpha.end(), [](uint8_t a) { return a == 255; })) {
    Progress.AlphaMask.reset();
    return true;
  }
  auto mask = std::make_unique<TVXMask>();
  mask->AllocateBits(c.W, c.H, 8);
  for (int y = 0; y < c.H; ++y) std::memcpy(mask->GetScanLine(y), c.AlphaRow(y), size_t(c.W));
  mask->SyncFull();
  Progress.AlphaMask = std::move(mask);
  return true;
}

void ReadRaw(TVXStream& s, TVXBitmap& Bitmap, TIOParams& Params, TProgressRec& Progress) {
  int frames = 0;
  VXReadGIFFrame(s, Bitmap, frames, false, Progress.AlphaMask, false, Progress, Params);
  if (!VXAborted(Progress) && Bitmap.IsEmpty()) VXAbort(Progress, "the GIF frame has no pixels");
}

// Whether a frame read at (GIF_XPos, GIF_YPos) covers the whole canvas it would be drawn on.
bool CoversScreen(const TIOParams& Params, TVXBitmap& Frame) {
  return Params.GIF_XPos() == 0 && Params.GIF_YPos() == 0 && Frame.Width() >= Params.GIF_WinWidth() &&
         Frame.Height() >= Params.GIF_WinHeight() && !Frame.IsEmpty();
}

// A 24-bit frame as it shows on an empty canvas: its transparent pixels take the background
// colour.
void ShowOverBackground(TVXBitmap& Frame, TVXMask* Mask, TRGB Background) {
  if (!Mask) return;
  for (int y = 0; y < Frame.Height(); ++y) {
    const uint8_t* m = Mask->GetScanLine(y);
    auto* row = static_cast<uint8_t*>(Frame.ScanLine(y));
    for (int x = 0; x < Frame.Width(); ++x)
      if (m[x] == 0) std::memcpy(row + 3 * x, &Background, 3);
  }
}

// What the next frame of a composition is drawn over.
struct TComposeState {
  TCanvas Canvas, Saved;
  bool HaveSaved = false;
  TRectI PrevRect;
  TVXGIFAction PrevAction = ioGIF_None;
  int Next = 0;  // the frame to draw next
};

// The file a kept state belongs to: its name, size and modification time, and the decoder.
struct TComposeKey {
  std::string FileName;
  int64_t Size = 0;
  int64_t Modified = 0;
  TGIFLZWDecompFunc Decoder = nullptr;
  bool operator==(const TComposeKey&) const = default;
};

// The state after the last composed frame of one file, so that composing its frames one after
// another (the open dialog's thumbnails, playing them) draws each frame once. A load takes the
// state out while it works and puts its own back when it ends.
struct TComposeCache {
  std::mutex Lock;
  TComposeKey Key;
  std::unique_ptr<TComposeState> State;
};

TComposeCache& Cache() {
  static TComposeCache c;
  return c;
}

// The key of a load from a named file; false for streams without one.
bool MakeKey(TVXStream& s, const TIOParams& Params, TComposeKey& Key) {
  if (Params.FileName().empty()) return false;
  std::error_code ec;
  const std::filesystem::path path(Params.FileName());
  const auto size = std::filesystem::file_size(path, ec);
  if (ec || int64_t(size) != s.Size()) return false;
  const auto modified = std::filesystem::last_write_time(path, ec);
  if (ec) return false;
  Key.FileName = Params.FileName();
  Key.Size = int64_t(size);
  Key.Modified = int64_t(modified.time_since_epoch().count());
  Key.Decoder = Params.GIF_LZWDecompFunc() ? Params.GIF_LZWDecompFunc() : VXGlobalSettings().DefGIF_LZWDECOMPFUNC();
  return true;
}

// The kept state of the same file when it stops before frame K; otherwise a fresh one.
std::unique_ptr<TComposeState> TakeState(const TComposeKey* Key, int K) {
  if (Key && K > 0) {
    TComposeCache& c = Cache();
    std::lock_guard<std::mutex> g(c.Lock);
    if (c.State && c.Key == *Key && c.State->Next <= K) return std::move(c.State);
  }
  return std::make_unique<TComposeState>();
}

void KeepState(const TComposeKey& Key, std::unique_ptr<TComposeState> State) {
  TComposeCache& c = Cache();
  std::lock_guard<std::mutex> g(c.Lock);
  c.Key = Key;
  c.State = std::move(State);
}

void Compose(TVXStream& s, TVXBitmap& Bitmap, TIOParams& Params, TProgressRec& Progress) {
  const int k = Params.GIF_ImageIndex();
  // Frame reads report to the caller only when they are the whole load.
  TProgressRec sub;
  sub.Sender = Progress.Sender;
  sub.Aborting = Progress.Aborting;
  if (k == 0) sub.fOnProgress = Progress.fOnProgress;
  TComposeKey key;
  const bool keyed = MakeKey(s, Params, key);
  std::unique_ptr<TComposeState> st = TakeState(keyed ? &key : nullptr, k);
  bool composed = false;
  for (int i = st->Next;; ++i) {
    s.Seek(0, soBeginning);
    Params.SetGIF_ImageIndex(i);
    TVXBitmap local;
    TVXBitmap& frame = i == 0 ? Bitmap : local;  // a single-frame file is read straight into place
    std::unique_ptr<TVXMask> mask;
    int frames = 0;
    VXReadGIFFrame(s, frame, frames, false, mask, false, sub, Params);
    if (VXAborted(sub)) {
      VXAbort(Progress, sub.AbortReason.empty() ? std::string("the load was cancelled") : sub.AbortReason);
      break;
    }
    if (k < 0 || k >= frames) {
      VXAbort(Progress, "the GIF file has no frame " + std::to_string(k) + " (it holds " + std::to_string(frames) +
                            (frames == 1 ? " frame)" : " frames)"));
      break;
    }
    const TVXPixelFormat pf = frame.PixelFormat();
    if (frames < 2) {
      if (frame.IsEmpty()) VXAbort(Progress, "the GIF frame has no pixels");
      Progress.AlphaMask = std::move(mask);
      break;
    }
    const TRGB background = Params.GIF_Background();
    if (i == 0 && k == 0 && pf == vx24RGB && CoversScreen(Params, frame)) {
      // Frame 0 over the whole screen is the composed picture itself: no canvas to build.
      ShowOverBackground(frame, mask.get(), background);
      Progress.AlphaMask = std::move(mask);
      Params.SetGIF_Action(ioGIF_DrawBackground);
      break;
    }
    TCanvas& canvas = st->Canvas;
    // Dispose of the previous frame first, then save the canvas for this one.
    if (st->PrevAction == ioGIF_RestorePrev && st->HaveSaved) canvas = st->Saved;
    else if (st->PrevAction == ioGIF_DrawBackground && !canvas.Empty()) canvas.FillRect(st->PrevRect, background, 0);
    const TRectI rect{Params.GIF_XPos(), Params.GIF_YPos(), frame.Width(), frame.Height()};
    if (!EnsureCanvas(canvas, std::max(Params.GIF_WinWidth(), rect.W), std::max(Params.GIF_WinHeight(), rect.H),
                      background, Progress))
      break;
    const TVXGIFAction action = Params.GIF_Action();
    if (action == ioGIF_RestorePrev) {
      st->Saved = canvas;
      st->HaveSaved = true;
    }
    if (!frame.IsEmpty()) DrawFrame(canvas, frame, mask.get(), rect.X, rect.Y);
    st->PrevRect = rect;
    st->PrevAction = action;
    st->Next = i + 1;
    Params.SetGIF_Action(ioGIF_DrawBackground);
    Params.SetGIF_XPos(0);
    Params.SetGIF_YPos(0);
    const bool last = i >= k || i == frames - 1;
    if (last) {
      if (!CanvasToBitmap(canvas, Bitmap, pf == vxnull ? vx24RGB : pf, Progress)) break;
      Params.SetWidth(canvas.W);
      Params.SetHeight(canvas.H);
      Params.SetOriginalWidth(canvas.W);
      Params.SetOriginalHeight(canvas.H);
      composed = true;
      break;
    }
    if (k > 0 && Progress.fOnProgress) Progress.fOnProgress(Progress.Sender, int(Trunc(double(i) * 100 / frames)));
  }
  Params.SetGIF_ImageIndex(k);
  if (composed && keyed) KeepState(key, std::move(st));
}

}  // namespace

void VXReadGIF(TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& Params, TProgressRec& Progress, bool Preview) {
  TVXBufferedReadStream s(Stream, true, kStreamBuffer);
  if (Preview) {
    int frames = 0;
    std::unique_ptr<TVXMask> none;
    VXReadGIFFrame(s, Bitmap, frames, true, none, true, Progress, Params);
  } else if (Params.GIF_RAWLoad()) {
    ReadRaw(s, Bitmap, Params, Progress);
  } else {
    Compose(s, Bitmap, Params, Progress);
  }
}

}  // namespace vx
