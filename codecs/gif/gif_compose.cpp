// The GIF load of the IO component: frame k composed as a viewer shows it (or, with GIF_RAWLoad,
// frame k alone). One walk over the file decodes frames 0..k as it meets them and draws each onto
// a canvas over what the previous frame's disposal method left:
//   none / do not remove: the canvas stays;
//   draw background: the previous frame's rectangle becomes the background colour, transparent;
//   restore previous: the previous frame's rectangle goes back to what it was before that frame.
// The previous frame is disposed of before what lies under the current one is saved, so that a
// frame drawn after a "restore previous" frame does not bring that frame back later. The walk
// then skips the frames after k to count them.
//
// The canvas is as large as the file's frames reach: each frame's rectangle where it lies on the
// logical screen, and a frame larger than the screen whole. A screen larger than everything the
// frames draw costs nothing; a frame reaching far needs the canvas it reaches, within the load's
// memory budget.
//
// The state after the last composed frame of a named file is kept (one file at a time), with the
// place in the file where the walk stopped: asking for a later frame of the same, unchanged file
// goes on from there, reading only the frames in between.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/math.h"
#include "codecs/common/image_size.h"
#include "codecs/common/kept_state.h"
#include "codecs/common/memory_claim.h"
#include "codecs/gif/gif_reader.h"
#include "codecs/gif/gif_walk.h"
#include "io/buffered_stream.h"
#include "settings/global_settings.h"

namespace vx {

namespace {

using gifdetail::TGifRect;
using gifdetail::TGifWalk;

constexpr int32_t kStreamBuffer = 64 * 1024;

// A 24-bit canvas with its own 8-bit alpha plane (0 transparent): W x H pixels in use of Stride x
// Rows allocated. Pixels outside the part in use are the background colour, transparent, so the
// part in use grows without touching them.
struct TCanvas {
  int W = 0, H = 0;
  int Stride = 0, Rows = 0;
  std::vector<uint8_t> Pixels;  // BGR, Stride * 3 bytes a row
  std::vector<uint8_t> Alpha;   // Stride bytes a row
  TVXMemoryClaim Claim;
  bool Empty() const { return W == 0 || H == 0; }
  int64_t Bytes() const { return int64_t(Stride) * Rows * 4; }
  uint8_t* Row(int y) { return Pixels.data() + size_t(y) * size_t(Stride) * 3; }
  uint8_t* AlphaRow(int y) { return Alpha.data() + size_t(y) * size_t(Stride); }

  // The part of R on the canvas in use (empty: W or H 0).
  TGifRect Clip(const TGifRect& R) const {
    const int x0 = std::max(R.X, 0), y0 = std::max(R.Y, 0);
    const int x1 = int(std::min<int64_t>(int64_t(R.X) + R.W, W)), y1 = int(std::min<int64_t>(int64_t(R.Y) + R.H, H));
    return x1 > x0 && y1 > y0 ? TGifRect{x0, y0, x1 - x0, y1 - y0} : TGifRect{};
  }

  // Fills the part of R that lies on the canvas with Color at alpha A.
  void FillRect(const TGifRect& R, TRGB Color, uint8_t A) {
    const TGifRect c = Clip(R);
    for (int y = c.Y; y < c.Y + c.H; ++y) {
      uint8_t* p = Row(y) + size_t(c.X) * 3;
      if (y == c.Y) {
        for (int x = 0; x < c.W; ++x, p += 3) std::memcpy(p, &Color, 3);
      } else {
        std::memcpy(p, Row(c.Y) + size_t(c.X) * 3, size_t(c.W) * 3);
      }
      std::memset(AlphaRow(y) + c.X, A, size_t(c.W));
    }
  }
};

// Makes the canvas in use at least W x H, anchored top-left; new area is the background colour,
// transparent. A canvas that must be reallocated takes at least twice its old size in the
// direction it grows, up to Limit (the larger of the logical screen and the frame), so that frames
// reaching a little further one after another do not copy it each time. False when the size
// check or the memory budget refuses it.
bool EnsureCanvas(TCanvas& c, int W, int H, int LimitW, int LimitH, TRGB Background, TProgressRec& Progress) {
  if (W <= c.W && H <= c.H) return true;
  const int nw = std::max(c.W, W), nh = std::max(c.H, H);
  if (nw <= c.Stride && nh <= c.Rows) {
    c.W = nw;
    c.H = nh;
    return true;
  }
  const auto grown = [](int Need, int Have, int Limit) {
    return Need > Have ? std::max(Need, int(std::min<int64_t>(int64_t(Have) * 2, std::max(Limit, Need)))) : Have;
  };
  int stride = grown(nw, c.Stride, LimitW), rows = grown(nh, c.Rows, LimitH);
  if (!VXImageSizeAcceptable(stride, rows, 4) || int64_t(stride) * rows * 4 > VXMemoryLeft(Progress)) {
    stride = std::max(nw, c.Stride);
    rows = std::max(nh, c.Rows);
  }
  if (!VXCheckImageSize(stride, rows, 4, Progress)) return false;
  TCanvas n;
  if (!n.Claim.Add(Progress, int64_t(stride) * rows * 4, "the GIF canvas")) return false;
  n.Stride = stride;
  n.Rows = rows;
  n.W = stride;
  n.H = rows;
  n.Pixels.resize(size_t(stride) * size_t(rows) * 3);
  n.Alpha.assign(size_t(stride) * size_t(rows), 0);
  n.FillRect({0, 0, stride, rows}, Background, 0);
  for (int y = 0; y < c.H; ++y) {
    std::memcpy(n.Row(y), c.Row(y), size_t(c.W) * 3);
    std::memcpy(n.AlphaRow(y), c.AlphaRow(y), size_t(c.W));
  }
  n.W = nw;
  n.H = nh;
  c = std::move(n);
  return true;
}

// What lies on the canvas under a frame whose disposal restores it.
struct TSaved {
  TGifRect Rect;
  std::vector<uint8_t> Pixels, Alpha;
  TVXMemoryClaim Claim;

  bool Save(TCanvas& c, const TGifRect& R, TProgressRec& Progress) {
    Clear();
    const TGifRect r = c.Clip(R);
    if (!Claim.Add(Progress, int64_t(r.W) * r.H * 4, "the canvas under a GIF frame")) return false;
    Rect = r;
    Pixels.resize(size_t(r.W) * size_t(r.H) * 3);
    Alpha.resize(size_t(r.W) * size_t(r.H));
    for (int y = 0; y < r.H; ++y) {
      std::memcpy(Pixels.data() + size_t(y) * r.W * 3, c.Row(r.Y + y) + size_t(r.X) * 3, size_t(r.W) * 3);
      std::memcpy(Alpha.data() + size_t(y) * r.W, c.AlphaRow(r.Y + y) + r.X, size_t(r.W));
    }
    return true;
  }
  void RestoreTo(TCanvas& c) {
    for (int y = 0; y < Rect.H; ++y) {
      std::memcpy(c.Row(Rect.Y + y) + size_t(Rect.X) * 3, Pixels.data() + size_t(y) * Rect.W * 3, size_t(Rect.W) * 3);
      std::memcpy(c.AlphaRow(Rect.Y + y) + Rect.X, Alpha.data() + size_t(y) * Rect.W, size_t(Rect.W));
    }
    Clear();
  }
  void Clear() {
    Rect = {};
    std::vector<uint8_t>().swap(Pixels);
    std::vector<uint8_t>().swap(Alpha);
    Claim.Release();
  }
};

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

bool BlackAndWhite(TCanvas& c) {
  for (int y = 0; y < c.H; ++y) {
    const uint8_t* p = c.Row(y);
    for (int x = 0; x < c.W; ++x, p += 3)
      if ((p[0] != 0 && p[0] != 255) || p[0] != p[1] || p[0] != p[2]) return false;
  }
  return true;
}

bool Opaque(TCanvas& c) {
  for (int y = 0; y < c.H; ++y) {
    const uint8_t* a = c.AlphaRow(y);
    if (!std::all_of(a, a + c.W, [](uint8_t v) { return v == 255; })) return false;
  }
  return true;
}

// The canvas into the target bitmap; its alpha as the returned mask unless every pixel is
// opaque. The canvas keeps its colours: it takes the 1-bit format of a black-and-white last
// frame only when it holds nothing but black and white, and stays 24-bit otherwise (frames
// drawn before may have other colours and other tables than the last one).
bool CanvasToBitmap(TCanvas& c, TVXBitmap& Bitmap, TVXPixelFormat Pf, TProgressRec& Progress) {
  if (!VXCheckImageSize(c.W, c.H, 3, Progress)) return false;
  if (!Bitmap.Allocate(c.W, c.H, vx24RGB)) return VXAbort(Progress, "not enough memory for the image");
  for (int y = 0; y < c.H; ++y) std::memcpy(Bitmap.ScanLine(y), c.Row(y), size_t(c.W) * 3);
  if (Pf == vx1g && BlackAndWhite(c)) Bitmap.SetPixelFormat(vx1g);
  if (Opaque(c)) {
    Progress.AlphaMask.reset();
    return true;
  }
  if (!VXClaimMemory(Progress, int64_t(c.W) * c.H, "the GIF image's transparency")) return false;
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

// How far the frames reach: the canvas they want.
struct TReach {
  int W = 0, H = 0;
  // A frame reaches as far as its rectangle lies on the logical screen, and at least its own
  // size (a frame larger than the screen enlarges the canvas, wherever it lies). A frame without
  // pixels reaches nowhere.
  void Add(const TGifRect& R, int ScreenW, int ScreenH) {
    if (R.W <= 0 || R.H <= 0) return;
    W = std::max(W, R.W);
    H = std::max(H, R.H);
    if (R.X < ScreenW && R.Y < ScreenH) {
      W = std::max(W, int(std::min<int64_t>(int64_t(R.X) + R.W, ScreenW)));
      H = std::max(H, int(std::min<int64_t>(int64_t(R.Y) + R.H, ScreenH)));
    }
  }
};

// What the next frame of a composition is drawn over, and where the walk goes on.
struct TComposeState {
  TCanvas Canvas;
  TSaved Saved;  // under the previous frame, when its disposal restores it
  TGifRect PrevRect;
  TVXGIFAction PrevAction = ioGIF_None;
  int Next = 0;          // the frame to draw next
  int64_t ResumeAt = 0;  // the byte after the data of frame Next - 1
  int Count = 0;         // the file's frames
  TReach Reach;          // of all the file's frames
  TVXStringList Comments;
  int32_t LoopCount = -1;

  // The buffers of a kept state claimed by the load that goes on from it; false (nothing
  // claimed, the load not failed) when its budget has not that much left.
  bool ClaimFor(TProgressRec& Progress) {
    const int64_t saved = int64_t(Saved.Rect.W) * Saved.Rect.H * 4;
    if (Canvas.Bytes() + saved > VXMemoryLeft(Progress)) return false;
    return Canvas.Claim.Add(Progress, Canvas.Bytes(), "the GIF canvas") &&
           Saved.Claim.Add(Progress, saved, "the canvas under a GIF frame");
  }
  // Gives the claims back when the state outlives its load.
  void Unclaim() {
    Canvas.Claim.Release();
    Saved.Claim.Release();
  }
};

// A decoded frame waiting to be drawn, and what its disposal needs.
struct TFrame {
  TGifRect Rect;
  TVXGIFAction Action = ioGIF_None;
};

// Draws a frame over what the previous frame's disposal leaves, on a canvas at least Want.
bool DrawNext(TComposeState& st, TVXBitmap& F, TVXMask* Mask, const TFrame& Fr, const TReach& Want,
              const TIOParams& Params, TProgressRec& Progress) {
  TCanvas& canvas = st.Canvas;
  const TRGB background = Params.GIF_Background();
  // Dispose of the previous frame first, then save what this one covers.
  if (st.PrevAction == ioGIF_RestorePrev) st.Saved.RestoreTo(canvas);
  else if (st.PrevAction == ioGIF_DrawBackground && !canvas.Empty()) canvas.FillRect(st.PrevRect, background, 0);
  if (!EnsureCanvas(canvas, Want.W, Want.H, std::max(Params.GIF_WinWidth(), Want.W),
                    std::max(Params.GIF_WinHeight(), Want.H), background, Progress))
    return false;
  if (Fr.Action == ioGIF_RestorePrev && !st.Saved.Save(canvas, Fr.Rect, Progress)) return false;
  if (!F.IsEmpty()) DrawFrame(canvas, F, Mask, Fr.Rect.X, Fr.Rect.Y);
  st.PrevRect = Fr.Rect;
  st.PrevAction = Fr.Action;
  return true;
}

// The file a kept state belongs to, and the decoder that read it.
struct TComposeKey {
  TVXFileIdentity File;
  TGIFLZWDecompFunc Decoder = nullptr;
  bool operator==(const TComposeKey&) const = default;
};

// The state after the last composed frame of one file. A load takes the state out while it
// works and puts its own back when it ends.
TVXKeptState<TComposeKey, TComposeState>& Kept() {
  static TVXKeptState<TComposeKey, TComposeState> k;
  return k;
}

// The key of a load from a named file; false for streams without one.
bool MakeKey(TVXStream& s, const TIOParams& Params, TComposeKey& Key) {
  if (!TVXFileIdentity::Of(s, Params.FileName(), Key.File)) return false;
  Key.Decoder = Params.GIF_LZWDecompFunc() ? Params.GIF_LZWDecompFunc() : VXGlobalSettings().DefGIF_LZWDECOMPFUNC();
  return true;
}

void Compose(TVXStream& s, TVXBitmap& Bitmap, TIOParams& Params, TProgressRec& Progress) {
  const int k = Params.GIF_ImageIndex();
  TGifWalk walk(s, Params, Progress);
  // The frame reads report to the caller only when they are the whole load.
  walk.Reporting = k == 0;
  walk.Report(0);
  if (!walk.Open()) return;
  TComposeKey key;
  const bool keyed = MakeKey(s, Params, key);
  // Frame 0 is read afresh: it is where a file's first load starts anyway.
  std::unique_ptr<TComposeState> st = keyed && k >= 1 ? Kept().Take(key, k) : nullptr;
  if (st && !st->ClaimFor(Progress)) st.reset();
  const bool resumed = st != nullptr;
  if (resumed) {
    walk.Resume(st->ResumeAt, st->Next);
    Params.GIF_Comments() = st->Comments;
    Params.SetGIF_LoopCount(st->LoopCount);
  } else {
    st = std::make_unique<TComposeState>();
  }
  const int screenW = Params.GIF_WinWidth(), screenH = Params.GIF_WinHeight();
  // Frame 0 waits in Bitmap until the walk shows whether the file has a second frame: a file of
  // one frame gives that frame itself.
  std::unique_ptr<TVXMask> firstMask;
  TVXMemoryClaim firstClaim;
  TFrame first;
  bool firstWaits = false;
  TVXPixelFormat pf = vxnull;  // of frame k
  int64_t resumeAt = -1;
  while (walk.Next()) {
    const int i = walk.Index();
    if (!resumed) st->Reach.Add(walk.Rect(), screenW, screenH);
    if (i > k) continue;  // counted only
    TVXBitmap local;
    TVXBitmap& frame = i == 0 ? Bitmap : local;
    std::unique_ptr<TVXMask> mask;
    if (!walk.Decode(frame, mask, false, false)) break;
    TVXMemoryClaim frameClaim = std::move(walk.ImageClaim);
    const TFrame fr{{Params.GIF_XPos(), Params.GIF_YPos(), frame.Width(), frame.Height()}, Params.GIF_Action()};
    pf = frame.PixelFormat();
    if (i == k) resumeAt = walk.Position();
    if (i == 0) {
      firstMask = std::move(mask);
      firstClaim = std::move(frameClaim);
      first = fr;
      firstWaits = true;
      continue;
    }
    if (firstWaits) {
      if (!DrawNext(*st, Bitmap, firstMask.get(), first, st->Reach, Params, Progress)) break;
      Bitmap.FreeImage(true);
      firstMask.reset();
      firstClaim.Release();
      firstWaits = false;
    }
    if (!DrawNext(*st, frame, mask.get(), fr, st->Reach, Params, Progress)) break;
    st->Next = i + 1;
    if (i == k && resumed) break;  // the rest of the file was counted before
    if (k > 0 && i < k && Progress.fOnProgress)
      Progress.fOnProgress(Progress.Sender, int(Trunc(double(i) * 100 / (k + 1))));
  }
  if (VXAborted(Progress)) return;
  const int frames = resumed ? st->Count : walk.Frames();
  Params.SetImageCount(frames);
  if (k < 0 || k >= frames) {
    VXAbort(Progress, "the GIF file has no frame " + std::to_string(k) + " (it holds " + std::to_string(frames) +
                          (frames == 1 ? " frame)" : " frames)"));
    return;
  }
  if (frames < 2) {
    if (Bitmap.IsEmpty()) {
      VXAbort(Progress, "the GIF frame has no pixels");
      return;
    }
    Progress.AlphaMask = std::move(firstMask);
    walk.Report(100);
    return;
  }
  if (!resumed) {
    st->Count = frames;
    st->Comments = Params.GIF_Comments();
    st->LoopCount = Params.GIF_LoopCount();
  }
  const TReach& reach = st->Reach;
  if (reach.W < 1 || reach.H < 1) {
    VXAbort(Progress, "the GIF frame has no pixels");
    return;
  }
  if (firstWaits) {
    if (pf == vx24RGB && first.Rect.X == 0 && first.Rect.Y == 0 && first.Rect.W >= reach.W && first.Rect.H >= reach.H) {
      // Frame 0 over all the canvas is the composed picture itself: no canvas to build.
      ShowOverBackground(Bitmap, firstMask.get(), Params.GIF_Background());
      Progress.AlphaMask = std::move(firstMask);
      Params.SetGIF_Action(ioGIF_DrawBackground);
      Params.SetGIF_FlagTranspColor(false);  // the picture's transparency is its alpha channel
      walk.Report(100);
      return;
    }
    if (!DrawNext(*st, Bitmap, firstMask.get(), first, reach, Params, Progress)) return;
    firstMask.reset();
    firstClaim.Release();
    st->Next = 1;
  }
  // The canvas as large as the frames after k reach too, so that every frame of a file has the
  // same size.
  if (!EnsureCanvas(st->Canvas, reach.W, reach.H, reach.W, reach.H, Params.GIF_Background(), Progress)) return;
  TCanvas& canvas = st->Canvas;
  if (!CanvasToBitmap(canvas, Bitmap, pf == vxnull ? vx24RGB : pf, Progress)) return;
  Params.SetGIF_Action(ioGIF_DrawBackground);
  Params.SetGIF_FlagTranspColor(false);  // the picture's transparency is its alpha channel
  Params.SetGIF_XPos(0);
  Params.SetGIF_YPos(0);
  Params.SetWidth(canvas.W);
  Params.SetHeight(canvas.H);
  Params.SetOriginalWidth(canvas.W);
  Params.SetOriginalHeight(canvas.H);
  walk.Report(100);
  if (keyed) {
    st->ResumeAt = resumeAt;
    st->Unclaim();
    Kept().Keep(key, std::move(st));
  }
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
