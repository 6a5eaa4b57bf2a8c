// TVXBrushEngine: properties, stroke set-up, the stepping of stamps along a segment, the mouse
// gestures, the preview and the zone cursor. The fills are in brush_fills.cpp, the merge into the
// image in brush_commit.cpp.
#include "view/brush/brush_engine.h"

#include <chrono>
#include <cstring>
#include <cmath>

#include "base/math.h"
#include "platform/colors.h"
#include "settings/words.h"
#include "view/brush/brush_private.h"

namespace vx {

namespace {

// Stamps are limited to this side: far beyond any screen, small enough for int arithmetic.
constexpr int kMaxSide = 1 << 24;

// Resolves c through VXColorToRGB before taking its red, green and blue bytes, so the result is a
// concrete colour whatever kind of TColor was passed.
TRGB ToRGB(TColor c) {
  const TColor v = VXColorToRGB(c);
  return CreateRGB(GetRValue(v), GetGValue(v), GetBValue(v));
}

// An empty rectangle is skipped rather than merged, so a fresh TRect{} does not drag the union out
// to the origin: Union({}, {5,5,10,10}) gives {5,5,10,10}.
TRect Union(const TRect& a, const TRect& b) {
  if (a.IsEmpty()) return b;
  if (b.IsEmpty()) return a;
  return TRect{std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right), std::max(a.Bottom, b.Bottom)};
}

// floor(a / b) for b > 0.
int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

}  // namespace

// The random generator is seeded from the steady clock, so spray patterns differ between runs; any
// change to the brush image refreshes the cursor through the OnChanged hook.
TVXBrushEngine::TVXBrushEngine()
    : fRandom(static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count())) {
  fImage.OnChanged = [this](TVXObject*) { BrushCursorChanged(); };
}

// The hook captures this, so it is cleared before fImage is destroyed.
TVXBrushEngine::~TVXBrushEngine() { fImage.OnChanged = nullptr; }

// ---- properties ---------------------------------------------------------------------------------

void TVXBrushEngine::SetBrushShape(TVXCursorShape Value) {
  // Unchanged values return early so the cursor is not rebuilt for nothing.
  if (Value == fShape) return;
  fShape = Value;
  BrushCursorChanged();
}

void TVXBrushEngine::SetBrushFill(TVXBrushFill Value) {
  if (Value == fFill) return;
  fFill = Value;
  BrushCursorChanged();
}

// A single number holds both sides: equal sides give the side itself, otherwise width x 10000 +
// height, e.g. 30 x 20 gives 300020. SetBrushSize reads the same form back.
int TVXBrushEngine::BrushSize() const { return fWidth == fHeight ? fWidth : fWidth * 10000 + fHeight; }

void TVXBrushEngine::SetBrushSize(int Value) {
  Value = std::max(Value, 0);
  // Values above 9999 are split into width and height: 300020 gives width 30, height 20; 12 gives
  // a 12 x 12 brush.
  if (Value > 9999) {
    fWidth = Value / 10000;
    fHeight = Value % 10000;
  } else {
    fWidth = fHeight = Value;
  }
  BrushCursorChanged();
}

void TVXBrushEngine::SetBrushWidth(int Value) {
  fWidth = std::max(Value, 0);
  BrushCursorChanged();
}

void TVXBrushEngine::SetBrushHeight(int Value) {
  fHeight = std::max(Value, 0);
  BrushCursorChanged();
}

void TVXBrushEngine::SetBrushRotate(double Value) {
  // NaN or infinite angles count as no rotation.
  if (!std::isfinite(Value)) Value = 0;
  if (Value == fRotate) return;
  fRotate = Value;
  BrushCursorChanged();
}

void TVXBrushEngine::SetBrushImage(TVXBitmap* Source) {
  // Assigning the brush image to itself is skipped; a null source empties it.
  if (Source && Source != &fImage) fImage.AssignEx(Source, false);
  else if (!Source) fImage.FreeImage(true);
  BrushCursorChanged();
}

void TVXBrushEngine::SetEraserOpacity(double Value) {
  // Non-finite values give full opacity 1.0; others are clamped to 0..1.
  fEraserOpacity = std::isfinite(Value) ? std::clamp(Value, 0.0, 1.0) : 1.0;
}

void TVXBrushEngine::BrushSaveUndo(const std::string& Caption, int Operation) {
  if (OnSaveUndo) OnSaveUndo(Caption, Operation);
}

// ---- zone cursor -----------------------------------------------------------------------------------

TVXCursorShape TVXBrushEngine::ZoneCursorShape() const {
  // The image fill only counts when a brush image is loaded. The default shape becomes a rectangle
  // for it and a circle otherwise; a rounded rectangle falls back to a plain one for the spray,
  // texture and image fills.
  const bool image = fFill == vxbfImage && !const_cast<TVXBitmap&>(fImage).IsEmpty();
  switch (fShape) {
    case vxcsDefault: return image ? vxcsRectangle : vxcsCircle;
    case vxcsRoundRect:
      switch (fFill) {
        case vxbfSpray: case vxbfTextured: case vxbfCenteredTexture: case vxbfTexturedSpray: case vxbfImage:
          return vxcsRectangle;
        default: return vxcsRoundRect;
      }
    default: return fShape;
  }
}

TPoint TVXBrushEngine::ZoneCursorSize() const {
  auto& img = const_cast<TVXBitmap&>(fImage);
  // Image fill shows the image size; rotated solid and gradient brushes show a square of the
  // larger side of the rotated bounding box, capped at kMaxSide.
  if (fFill == vxbfImage && !img.IsEmpty()) return TPoint{img.Width(), img.Height()};
  if ((fFill == vxbfSolid || fFill == vxbfGradient) && fRotate != 0) {
    double w, h;
    VXRotatedSize(fWidth, fHeight, fRotate, w, h);
    const auto s = static_cast<int32_t>(std::min<int64_t>(Round(std::max(w, h)), kMaxSide));
    return TPoint{s, s};
  }
  return TPoint{fWidth, fHeight};
}

// ---- strokes ------------------------------------------------------------------------------------

void TVXBrushEngine::FreeStroke() {
  // Drops every piece of per-stroke state; fS is reset too, so the stroke's settings snapshot is
  // gone after this.
  fOverlay.Free();
  fStamp.Clear();
  fErased.clear();
  fS.reset();
  fStroking = false;
  fStrokeRect = TRect{};
}

int64_t TVXBrushEngine::Snap(int64_t v) const {
  // During a stroke the step comes from the snapshot, otherwise from the live property. Steps
  // below 2 leave v alone; otherwise v goes to the middle of its grid cell, e.g. step 10: 23 gives
  // 25 and -3 gives -10 + 5 = -5.
  const int step = fS ? fS->step : fStep;
  if (step < 2) return v;
  return FloorDiv(v, step) * step + step / 2;
}

bool TVXBrushEngine::PrepareStroke() {
  TVXBitmap* B = BrushTargetBitmap();
  if (!B) return false;
  // The properties are copied into a snapshot, so stamping reads fS rather than the live fields.
  auto s = std::make_unique<Settings>();
  s->fill = fFill;
  s->shape = fShape;
  s->color = ToRGB(fColor);
  s->background = ToRGB(BrushBackground());
  s->step = fStep;
  s->mode = fPaintMode;
  s->sprayDensity = std::isfinite(fSprayDensity) ? fSprayDensity : 0;
  s->texMin = fTexMin;
  s->texMax = fTexMax;
  // The smart eraser takes no overlay feathering; it keeps the value in smartFeather instead.
  s->feather = fFill == vxbfSmartEraser ? 0 : fFeathering;
  s->smartFeather = fFeathering;
  s->W = B->IsEmpty() ? 0 : B->Width();
  s->H = B->IsEmpty() ? 0 : B->Height();
  s->key = BrushChromaKey();
  const int bw = std::min(fWidth, kMaxSide), bh = std::min(fHeight, kMaxSide);
  int w = bw, h = bh;
  TVXShapeGeometry g;
  g.Kind = fShape == vxcsRectangle ? vxrsRectangle : fShape == vxcsRoundRect ? vxrsRoundRect : vxrsEllipse;
  g.Width = bw;
  g.Height = bh;
  // Corner radius is a third of the smaller side, e.g. 30 x 20 gives 10 / 3... that is 20 / 3 = 6.
  g.CornerRadiusX = g.CornerRadiusY = std::min(bw, bh) / 3;
  switch (fFill) {
    case vxbfImage:
      if (!fStamp.BuildImage(fImage, fShape == vxcsCircle)) return false;
      w = fStamp.Width();
      h = fStamp.Height();
      break;
    case vxbfSolid:
    case vxbfGradient: {
      // A rotated stamp gets a canvas the size of the rotated bounding box, with the shape centred
      // in it.
      if (fRotate != 0) {
        double rw, rh;
        VXRotatedSize(bw, bh, fRotate, rw, rh);
        w = static_cast<int>(std::min<int64_t>(Round(rw), kMaxSide));
        h = static_cast<int>(std::min<int64_t>(Round(rh), kMaxSide));
        g.Angle = fRotate;
      }
      g.CenterX = w / 2.0;
      g.CenterY = h / 2.0;
      // Solid stamps are smoothed when AntiAlias is set; gradient stamps never are.
      fStamp.BuildShape(w, h, g, fFill == vxbfSolid && fAntiAlias);
      const TColor c2 = VXColorToRGB(fColor2), c1 = VXColorToRGB(fColor);
      // A gradient is only set when one is chosen and the two colours differ.
      if (fFill == vxbfGradient && fGradient != gpgNone && c1 != c2) fStamp.SetGradient(fGradient, c2, c1);
      break;
    }
    case vxbfEraser:
      // An ellipse (a rectangle for vxcsRectangle) without smoothing, in the background colour.
      if (g.Kind == vxrsRoundRect) g.Kind = vxrsEllipse;
      g.CenterX = w / 2.0;
      g.CenterY = h / 2.0;
      fStamp.BuildShape(w, h, g, false);
      s->color = s->background;
      break;
    case vxbfSmartEraser:
      // Elliptical for the default and circle shapes, the whole rectangle otherwise.
      if (g.Kind != vxrsEllipse) g.Kind = vxrsRectangle;
      g.CenterX = w / 2.0;
      g.CenterY = h / 2.0;
      fStamp.BuildShape(w, h, g, true);
      break;
    default:  // spray and textures draw straight into the overlay
      break;
  }
  // A zero-sized stamp, or an image stamp that failed to build, aborts the stroke.
  if (w <= 0 || h <= 0) return false;
  s->w = w;
  s->h = h;
  // Pixels are kept inside the image, and around it as far as feathering looks (never beyond
  // where a stamp can reach: a point is clamped to one stamp size outside the image).
  const int64_t margin = s->feather > 0 ? std::min<int64_t>(int64_t{s->feather} + 1, 2 * int64_t{std::max(w, h)} + 2) : 0;
  s->window = TRect{Sat(-margin), Sat(-margin), Sat(s->W + margin), Sat(s->H + margin)};
  // The smart eraser has no overlay: it changes the image as it stamps.
  if (fFill != vxbfSmartEraser) fOverlay.Start(s->window, s->color, s->background, fStamp.HasColors());
  fS = std::move(s);
  return true;
}

TRect TVXBrushEngine::StartPainting(int BmpX, int BmpY) {
  // Calls made while a stroke is being merged are ignored and return an empty rectangle.
  if (fCommitting) return TRect{};
  FreeStroke();
  fTexMin = std::clamp(fTexMin, 0, 255);
  // Keeps 0 <= texMin <= texMax <= 255.
  fTexMax = std::clamp(fTexMax, fTexMin, 255);
  if (!PrepareStroke()) {
    FreeStroke();
    return TRect{};
  }
  const bool eraser = fS->fill == vxbfEraser || fS->fill == vxbfSmartEraser;
  if (!fSuppressUndo) BrushSaveUndo(VXWord(eraser ? 283 : 282), eraser ? 128 : 127);
  fStroking = true;
  fLastPaint = TPoint{BmpX, BmpY};
  TRect r = StampSegment(BmpX, BmpY);
  // Outside continuous mode the single stamp is merged at once, and the result covers both the
  // stamp and the merged area.
  if (fS->mode != vxpmContinuous) r = Union(r, EndPainting());
  return r;
}

TRect TVXBrushEngine::AddToPainting(int BmpX, int BmpY) {
  if (fCommitting) return TRect{};
  // A move without a running stroke starts one.
  if (!fStroking) return StartPainting(BmpX, BmpY);
  return StampSegment(BmpX, BmpY);
}

TRect TVXBrushEngine::StampSegment(int X, int Y) {
  const Settings& s = *fS;
  int64_t x = X, y = Y;
  // E.g. step -5 with the step point at (100,100): a pointer at (104,103) still paints at
  // (100,100); at (106,100) it paints there once more and the next call takes a new step point.
  if (s.step <= -2) {
    // Spacing: paint at the step point until the pointer leaves its neighbourhood; the next call
    // then starts from the new position.
    if (!fStepSet) {
      fStepPoint = TPoint{X, Y};
      fStepSet = true;
    }
    const int64_t lim = -int64_t{s.step};
    if (std::llabs(x - fStepPoint.X) > lim || std::llabs(y - fStepPoint.Y) > lim) fStepSet = false;
    x = fStepPoint.X;
    y = fStepPoint.Y;
  }
  const int64_t w = s.w, h = s.h;
  // Points are kept within one stamp size of the image, which bounds all later arithmetic.
  x = std::clamp<int64_t>(x, -w, s.W + w);
  y = std::clamp<int64_t>(y, -h, s.H + h);
  // Stamp top-left corners, snapped to the step grid, for this point and the last one.
  const int64_t px = Snap(x - w / 2), py = Snap(y - h / 2);
  const int64_t qx = Snap(int64_t{fLastPaint.X} - w / 2), qy = Snap(int64_t{fLastPaint.Y} - h / 2);
  const TRect stampRect{Sat(px), Sat(py), Sat(px + w), Sat(py + h)};
  if (s.fill == vxbfSmartEraser) fStrokeRect = Union(fStrokeRect, stampRect);
  else fOverlay.Include(stampRect);

  const int64_t dx = std::llabs(px - qx), dy = std::llabs(py - qy);
  // One stamp suffices when nothing moved, on a grid step in continuous mode, or with spacing in
  // discrete mode.
  const bool single = (dx == 0 && dy == 0) || (s.mode == vxpmContinuous && s.step > 1) ||
                      (s.step <= -2 && s.mode == vxpmDiscrete);
  if (single) {
    StampAt(px, py);
  } else if (dy < dx) {
    // One stamp per column from the left point to the right one.
    const bool pLeft = px < qx;
    const int64_t lx = pLeft ? px : qx, ly = pLeft ? py : qy, ry = pLeft ? qy : py;
    const int64_t sign = ry < ly ? -1 : 1;
    for (int64_t i = 0; i <= dx; ++i) StampAt(lx + i, ly + sign * RoundDivEven(i * dy, dx));
  } else {
    const bool pTop = py < qy;
    const int64_t tx = pTop ? px : qx, ty = pTop ? py : qy, bx = pTop ? qx : px;
    const int64_t sign = bx < tx ? -1 : 1;
    for (int64_t i = 0; i <= dy; ++i) StampAt(tx + sign * RoundDivEven(i * dx, dy), ty + i);
  }
  // The clamped, unsnapped point (the step point under spacing) becomes the start of the next
  // segment.
  fLastPaint = TPoint{static_cast<int32_t>(x), static_cast<int32_t>(y)};
  // The returned rectangle covers both end stamps and so every stamp between them.
  return TRect{Sat(std::min(qx, px)), Sat(std::min(qy, py)), Sat(std::max(qx, px) + w), Sat(std::max(qy, py) + h)};
}

void TVXBrushEngine::StampAt(int64_t sx, int64_t sy) {
  switch (fS->fill) {
    case vxbfSmartEraser: SmartEraseAt(sx, sy); break;
    case vxbfSpray:
    case vxbfTexturedSpray: SprayAt(sx, sy); break;
    case vxbfTextured:
    case vxbfCenteredTexture: TextureAt(sx, sy); break;
    default: MergeStamp(sx, sy); break;
  }
}

TRect TVXBrushEngine::EndPainting() {
  // When the image is empty, image is empty and so are r and C below, so B is never dereferenced
  // in that case.
  if (!fStroking || fCommitting) return TRect{};
  TVXBitmap* B = BrushTargetBitmap();
  const TRect image = B && !B->IsEmpty() ? TRect{0, 0, B->Width(), B->Height()} : TRect{};
  if (fS->fill == vxbfSmartEraser) {
    // The image changed while stamping; the stroke's rectangle is what changed.
    const TRect r = IntersectRect(fStrokeRect, image);
    // The stroke is freed before the notifications, with fCommitting guarding against a new stroke
    // from within them.
    FreeStroke();
    if (!r.IsEmpty()) {
      fCommitting = true;
      BrushCommitBegin();
      B->Changed();
      fCommitting = false;
      BrushCommitEnd(r);
    }
    return r;
  }
  const TRect C = IntersectRect(fOverlay.Bounds(), image);
  if (C.IsEmpty()) {
    FreeStroke();
    return TRect{};
  }
  // Order: begin, merge, Changed under the fCommitting guard, free the overlay, then
  // BrushCommitEnd with the changed rectangle.
  fCommitting = true;
  BrushCommitBegin();
  Commit(*B, C);
  B->Changed();
  fCommitting = false;
  FreeStroke();
  BrushCommitEnd(C);
  return C;
}

TRect TVXBrushEngine::CancelPainting() {
  if (fCommitting) return TRect{};
  // The area to repaint: the overlay, or the smart eraser's accumulated rectangle.
  const TRect r = fOverlay.Exists() ? fOverlay.Bounds() : fStrokeRect;
  FreeStroke();
  return r;
}

// ---- mouse gestures -----------------------------------------------------------------------------

TRect TVXBrushEngine::Press(int BmpX, int BmpY, bool Snap) {
  fPressed = true;
  fStepSet = false;
  fSnapOffset = TPoint{0, 0};
  fSnapping = Snap;
  if (Snap) {
    // The grid is the smaller brush side, at least 10; the offset keeps the press point's place in
    // its cell, e.g. grid 20 and a press at 47: 47 - 40 = 7, so a later move to 63 snaps to 60 + 7
    // = 67.
    fSnapGrid = std::max(std::min(fWidth, fHeight), 10);
    const int64_t g = fSnapGrid;
    fSnapOffset = TPoint{static_cast<int32_t>(BmpX - Round(static_cast<double>(BmpX) / g) * g),
                         static_cast<int32_t>(BmpY - Round(static_cast<double>(BmpY) / g) * g)};
  }
  // The smart eraser's key colour is sampled before the stroke is prepared, since PrepareStroke
  // reads BrushChromaKey.
  if (fFill == vxbfSmartEraser) SampleKey(BmpX, BmpY);
  return StartPainting(BmpX, BmpY);
}

TRect TVXBrushEngine::Move(int BmpX, int BmpY, bool& Painted) {
  Painted = false;
  if (!fPressed) return TRect{};
  if (fSnapping) {
    const int64_t g = fSnapGrid;
    BmpX = Sat(Round(static_cast<double>(BmpX) / g) * g + fSnapOffset.X);
    BmpY = Sat(Round(static_cast<double>(BmpY) / g) * g + fSnapOffset.Y);
  }
  TRect r;
  switch (fPaintMode) {
    case vxpmContinuous:
      // Repeated reports of the same point add nothing.
      if (!fStroking || BmpX != fLastPaint.X || BmpY != fLastPaint.Y) r = AddToPainting(BmpX, BmpY);
      break;
    case vxpmDiscrete:
      // Every position is a stroke of its own; the undo step was taken at the press.
      fSuppressUndo = true;
      r = StartPainting(BmpX, BmpY);
      fSuppressUndo = false;
      break;
    // Stamp mode paints only at the press.
    case vxpmStamp:
      break;
  }
  Painted = !r.IsEmpty();
  return r;
}

TRect TVXBrushEngine::Release() {
  // Ends the stroke and returns the merged rectangle.
  fPressed = false;
  return EndPainting();
}

// ---- preview ------------------------------------------------------------------------------------

bool TVXBrushEngine::PreviewReplaces() const { return fS->fill != vxbfEraser && fTransparencyMode == vxtmReplace; }

void TVXBrushEngine::PreviewRow(TRGB* c, const uint8_t* alphas, int n) const {
  // Only replace mode changes colours. E.g. red 0 with weight 128: 255 + ((-255 x 128) >> 8) = 255
  // - 128 = 127.
  if (!PreviewReplaces()) return;
  // Drawn with Transparency over white first, so the preview shows the replaced alpha.
  for (int i = 0; i < n; ++i) {
    const int w = std::min(fTransparency, static_cast<int>(alphas[i]));
    c[i].r = static_cast<uint8_t>(255 + (((c[i].r - 255) * w) >> 8));
    c[i].g = static_cast<uint8_t>(255 + (((c[i].g - 255) * w) >> 8));
    c[i].b = static_cast<uint8_t>(255 + (((c[i].b - 255) * w) >> 8));
  }
}

void TVXBrushEngine::PreviewStyle(TVXBrushPreview& Out) const {
  const bool eraser = fS->fill == vxbfEraser;
  // The eraser previews with its own opacity and normal rendering; replace mode uses 255 because
  // PreviewRow already drew the transparency in.
  Out.Transparency = eraser ? static_cast<int>(Round(fEraserOpacity * 255)) : PreviewReplaces() ? 255 : fTransparency;
  Out.Operation = eraser ? vxlNormal : fOperation;
}

bool TVXBrushEngine::GetPreview(const TRect& Clip, TVXBrushPreview& Out) {
  TVXBitmap* B = BrushTargetBitmap();
  if (!fOverlay.Exists() || !B || B->IsEmpty()) return false;
  // The preview is limited to the overlay, the image and Clip.
  const TRect R = IntersectRect(IntersectRect(fOverlay.Bounds(), TRect{0, 0, B->Width(), B->Height()}), Clip);
  if (R.IsEmpty()) return false;
  const int n = R.Width();
  if (!Out.Bitmap.Allocate(n, R.Height(), vx24RGB)) return false;
  TVXBitmap* a = Out.Bitmap.AlphaChannel();
  if (!a) return false;
  const std::vector<uint8_t> feathered = fS->feather > 0 ? StrokeAlpha(R) : std::vector<uint8_t>{};
  std::vector<uint8_t> alphas(static_cast<size_t>(n));
  for (int y = R.Top; y < R.Bottom; ++y) {
    auto* c = static_cast<TRGB*>(Out.Bitmap.ScanLine(y - R.Top));
    auto* ar = static_cast<uint8_t*>(a->ScanLine(y - R.Top));
    if (!c || !ar) continue;
    fOverlay.ReadRow(y, R.Left, n, c, alphas.data());
    if (!feathered.empty())
      std::memcpy(alphas.data(), feathered.data() + static_cast<size_t>(y - R.Top) * static_cast<size_t>(n), static_cast<size_t>(n));
    std::memcpy(ar, alphas.data(), static_cast<size_t>(n));
    PreviewRow(c, alphas.data(), n);
  }
  // Alpha rows were written straight through ScanLine, so the channel is marked not full.
  a->SetFull(false);
  Out.Rect = R;
  PreviewStyle(Out);
  return true;
}

bool TVXBrushEngine::GetPreviewAt(const int32_t* Xs, int NX, const int32_t* Ys, int NY, TVXBrushPreview& Out) {
  TVXBitmap* B = BrushTargetBitmap();
  // Samples form a grid: each Xs value paired with each Ys value.
  if (!fOverlay.Exists() || !B || B->IsEmpty() || !Xs || !Ys || NX <= 0 || NY <= 0) return false;
  if (!Out.Bitmap.Allocate(NX, NY, vx24RGB)) return false;
  TVXBitmap* a = Out.Bitmap.AlphaChannel();
  if (!a) return false;
  const TRect image{0, 0, B->Width(), B->Height()};
  const TRect bounds = IntersectRect(fOverlay.Bounds(), image);
  // Feathered alpha depends on each pixel's neighbourhood: it comes from the preview of the
  // rectangle the samples span.
  TVXBrushPreview area;
  bool haveArea = false;
  if (fS->feather > 0) {
    TRect span{Xs[0], Ys[0], Xs[0] + 1, Ys[0] + 1};
    for (int i = 0; i < NX; ++i) span = TRect{std::min(span.Left, Xs[i]), span.Top, std::max(span.Right, Xs[i] + 1), span.Bottom};
    for (int j = 0; j < NY; ++j) span = TRect{span.Left, std::min(span.Top, Ys[j]), span.Right, std::max(span.Bottom, Ys[j] + 1)};
    // Without a preview of the spanned rectangle, feathered samples cannot be answered, so the
    // call fails.
    haveArea = GetPreview(span, area);
    if (!haveArea) return false;
  }
  TVXBitmap* areaAlpha = haveArea ? area.Bitmap.AlphaChannel() : nullptr;
  bool any = false;
  for (int j = 0; j < NY; ++j) {
    auto* c = static_cast<TRGB*>(Out.Bitmap.ScanLine(j));
    auto* ar = static_cast<uint8_t*>(a->ScanLine(j));
    if (!c || !ar) continue;
    const int y = Ys[j];
    for (int i = 0; i < NX; ++i) {
      const int x = Xs[i];
      c[i] = fOverlay.Background();
      ar[i] = 0;
      // Samples outside the stroke keep the background colour with alpha 0.
      if (!bounds.Contains(TPoint{x, y})) continue;
      if (haveArea) {
        if (!area.Rect.Contains(TPoint{x, y})) continue;
        // Already prepared for the preview.
        c[i] = area.Bitmap.Pixels_vx24RGB(x - area.Rect.Left, y - area.Rect.Top);
        ar[i] = static_cast<const uint8_t*>(areaAlpha->ScanLine(y - area.Rect.Top))[x - area.Rect.Left];
      } else {
        fOverlay.ReadRow(y, x, 1, c + i, ar + i);
      }
      any = any || ar[i] != 0;
    }
    // Only rows read straight from the overlay still need the replace-mode colouring.
    if (!haveArea) PreviewRow(c, ar, NX);
  }
  // Returns false when every sample is unpainted.
  if (!any) return false;
  a->SetFull(false);
  Out.Rect = TRect{0, 0, NX, NY};
  PreviewStyle(Out);
  return true;
}

int TVXBrushEngine::Random(int n) {
  // n of 1 or less gives 0; otherwise a uniform value in 0..n-1.
  if (n <= 1) return 0;
  return std::uniform_int_distribution<int>(0, n - 1)(fRandom);
}

}  // namespace vx
