// TVantrixView: the update and paint pipeline. Update recomputes the layout and marks the back
// buffer dirty; a paint renders the back buffer only when it is dirty and presents the part of it
// the window needs. A clean back buffer is never rendered again: exposures only copy it.
#include <algorithm>
#include <exception>
#include <string>

#include "io/vantrix_io.h"
#include "platform/debug_log.h"
#include "view/layers/image_layer.h"
#include "view/user_interaction.h"
#include "view/vantrix_view.h"

namespace vx {

// ---- update -------------------------------------------------------------------------------

void TVantrixView::Update() { DoUpdate(0); }

void TVantrixView::DoUpdate(int Depth) {
  if (fLockUpdate > 0 || fDestroying) return;
  // A layer removal that deferred its repaint tells the image change now.
  if (fLayersImageChangePending) {
    fLayersImageChangePending = false;
    ImageChange(3);
  }
  WaitForImageReady();
  ProcessPendingImageChange();
  // Whatever happens below, the reason is reset and the flag cleared on the way out.
  struct TGuard {
    TVantrixView& v;
    bool was;
    ~TGuard() {
      v.fUpdateReason = vxurDefault;
      v.fInsideUpdate = was;
    }
  } guard{*this, fInsideUpdate};
  fInsideUpdate = true;

  if (fBlurredNeeded && fBackgroundStyle == vxbsBlurredImage) RebuildBlurredBackground();
  RecalcLayersRect();
  fLayersChangePending = false;
  DoAutoFit();

  SyncSelectionMaskSize();
  if (fBitmap) {
    const int W = fBitmap->Width(), H = fBitmap->Height();
    if (W != fLastBitmapW || H != fLastBitmapH) {
      fLastBitmapW = W;
      fLastBitmapH = H;
      // An alpha channel left at an old size is replaced by an opaque one of the new size.
      if (TVXBitmap* a = fBitmap->AlphaChannelOpt(); a && (a->Width() != W || a->Height() != H)) {
        if (W > 0 && H > 0 && a->Allocate(W, H, vx8g)) {
          a->Fill(255);
          a->SetFull(true);
        } else {
          fBitmap->FreeAlphaChannel();
        }
      }
    }
  }

  if (!HasParent()) return;
  if (UpdateScrollBars() && Depth == 0) {
    // Showing or hiding a bar changed the view area: lay out once more for the new size.
    DoUpdate(1);
    return;
  }
  UpdateVisibleRect();
  fDirty = fFullUpdate = true;
  if (!fBlockPaint && fInvalidateOnUpdate) fHost->Invalidate(TRect{0, 0, ClientWidth(), ClientHeight()});
}

void TVantrixView::UpdateNoPaint() {
  const bool was = fBlockPaint;
  fBlockPaint = true;
  try {
    Update();
  } catch (...) {
    fBlockPaint = was;
    throw;
  }
  fBlockPaint = was;
}

void TVantrixView::UpdateRect(const TRect& rclip, bool UpdateNow) {
  fDirty = true;
  if (!fHost) return;
  fHost->Invalidate(rclip);
  if (UpdateNow) fHost->UpdateNow();
}

// ---- locks -----------------------------------------------------------------------------------

void TVantrixView::LockPaint() { ++fLockPaint; }

int TVantrixView::UnlockPaint() {
  if (fLockPaint > 0) --fLockPaint;
  if (fLockPaint == 0) Update();
  return fLockPaint;
}

int TVantrixView::NPUnlockPaint() {
  if (fLockPaint > 0) --fLockPaint;
  return fLockPaint;
}

int TVantrixView::UnlockUpdate() {
  if (fLockUpdate > 0) --fLockUpdate;
  if (fLockUpdate == 0) Update();
  return fLockUpdate;
}

int TVantrixView::UnlockUpdateEx() {
  if (fLockUpdate > 0) --fLockUpdate;
  return fLockUpdate;
}

// ---- paint -------------------------------------------------------------------------------------

void TVantrixView::Paint() { PaintClip(TRect{0, 0, ClientWidth(), ClientHeight()}); }

void TVantrixView::HostPaint(const TRect& Rect) { PaintClip(Rect); }

void TVantrixView::PaintClip(const TRect& Clip) {
  if (!fHost) return;
  const bool offScreen = fDisplayOptions.contains(vxdoPaintWhenOffScreen);
  const int cw = ClientWidth(), ch = ClientHeight();
  if ((!HasParent() || cw <= 0 || ch <= 0) && !offScreen) return;
  if (fLockPaint == 0) {
    const TRect client{0, 0, cw, ch};
    TRect r = fFullUpdate || Clip.Right == 0 || Clip.Bottom == 0 ? client : Clip;
    r = IntersectRect(r, client);
    // A failing paint leaves the previous picture on the window.
    try {
      if (!r.IsEmpty()) PaintRect(r);
      DrawZoneCursor(r);
      if (OnDrawCanvas) {
        TVXCanvas canvas(fHost->Screen());
        OnDrawCanvas(this, canvas, client);
        fHost->Flush(client);
      }
    } catch (const std::exception& e) {
      VXDebugLog(std::string("paint failed, the previous picture stays: ") + e.what());
    } catch (...) {
      VXDebugLog("paint failed, the previous picture stays");
    }
  }
  fFullUpdate = false;
  DrawSelectionOutline();
  if (fAutoCursors && !fCursorApplied) {
    fCursorApplied = true;
    ApplyCursor();
  }
  // Each paint counts the delayed zoom filter down; at zero the filtered picture follows.
  if (VXZoomFilterTick(fZoomFilterState)) Update();
  if (OnPaint) OnPaint(this);
}

void TVantrixView::PaintRect(const TRect& Rect) {
  if (!HasParent() && !fDisplayOptions.contains(vxdoPaintWhenOffScreen)) return;
  // An interaction that draws over the back buffer (a brush stroke's preview) needs the picture
  // under its drawing rendered again on every paint.
  bool overdraw = false;
  for (auto& i : fInteractions)
    if (i->Enabled() && i->NeedBackBufferUpdate()) overdraw = true;
  if (!overdraw) {
    fCleanValid = false;
    fCleanBuffer.reset();
  }
  const int cw = ClientWidth(), ch = ClientHeight();
  if (cw <= 0 || ch <= 0) return;
  const TRect client{0, 0, cw, ch};
  TRect render = Rect;
  // While a background load writes into the bitmap the image is not read: the previous picture
  // stays (a new buffer shows the background) until the load's update message.
  const bool loading = fIO && fIO->AsyncRunning();
  if (fBackBuffer->Width() != cw || fBackBuffer->Height() != ch) {
    fBackBuffer->Allocate(cw, ch, vx24RGB);
    fDirty = true;
    fCleanValid = false;
    // Nothing of the new buffer is valid yet: render all of it.
    render = client;
    if (loading) DrawBackground(*fBackBuffer, nullptr, TRect{fX.Start, fY.Start, fX.Start + fX.R, fY.Start + fY.R});
  }
  fRenderedRect = TRect{};
  if ((fDirty || overdraw) && !loading) {
    const TRect area = IntersectRect(render, client);
    if (!fDirty && fCleanValid) {
      // Nothing but the interaction's drawing changed: the picture under it is the one rendered
      // before, kept aside.
      if (!area.IsEmpty())
        fCleanBuffer->CopyRectTo(*fBackBuffer, area.Left, area.Top, area.Left, area.Top, area.Width(), area.Height(),
                                 false);
    } else {
      PaintToEx(*fBackBuffer, &render, true, true);
      ++fRenderCount;
      if (OnDrawBackBuffer) OnDrawBackBuffer(this);
      if (overdraw) {
        if (!fCleanBuffer) fCleanBuffer = std::make_unique<TVXBitmap>();
        if (!fCleanValid || fCleanBuffer->Width() != cw || fCleanBuffer->Height() != ch) {
          // The whole buffer holds the picture alone: nothing was drawn over it yet.
          fCleanValid = fCleanBuffer->Allocate(cw, ch, vx24RGB);
          if (fCleanValid) fBackBuffer->CopyRectTo(*fCleanBuffer, 0, 0, 0, 0, cw, ch, false);
        } else if (!area.IsEmpty()) {
          fBackBuffer->CopyRectTo(*fCleanBuffer, area.Left, area.Top, area.Left, area.Top, area.Width(),
                                  area.Height(), false);
        }
      }
    }
    fRenderedRect = area;
    fDirty = false;
  }
  for (auto& i : fInteractions)
    if (i->Enabled()) i->PaintBackBuffer();
  fRenderedRect = TRect{};
  fHost->Present(*fBackBuffer, Rect);
  for (auto& i : fInteractions)
    if (i->Enabled()) i->PaintRect(Rect);
}

// ---- rendering into a bitmap -----------------------------------------------------------------

// The filter a layer is drawn with, as the zoom-filter rules choose it from the view's state.
TResampleFilter TVantrixView::ChooseLayerFilter(TVXLayer& Layer) {
  TVXLayerFilterInfo info;
  info.ZoomX = fX.Zoom;
  info.ZoomY = fY.Zoom;
  info.Unscaled = Layer.Width() == Layer.OriginalWidth() && Layer.Height() == Layer.OriginalHeight();
  if (Layer.Kind() == vxlkImage) {
    auto& il = static_cast<TVXImageLayer&>(Layer);
    info.OwnFilter = il.UseResampleFilter();
    info.LayerFilter = il.ResampleFilter();
  }
  return VXChooseZoomFilter(fZoomFilterState, info);
}

// Whether the first layer drawn hides the whole destination, so the background need not be
// drawn under it.
bool TVantrixView::BackgroundCoveredBy(TVXLayer& Layer, TVXBitmap& Dest) {
  TVXBitmap* b = Layer.GetBitmap();
  const bool alpha = fEnableAlphaChannel && b && b->AlphaChannelOpt() && !b->AlphaChannelOpt()->Full();
  return Layer.PosXd() == 0 && Layer.PosYd() == 0 && Layer.Rotate() == 0 && fX.Start < 1 && fY.Start < 1 &&
         fX.R >= Dest.Width() && fY.R >= Dest.Height() && !alpha && Layer.Operation() == vxlNormal &&
         Layer.Transparency() > 254 && Layer.Opacity() >= 1 && Layer.GetLayerRect() == fLayersRect;
}

bool TVantrixView::ImageDrawable() const {
  if (!fBitmap) return false;
  const int W = fBitmap->Width(), H = fBitmap->Height();
  if (fLayers.size() == 1 && (W == 0 || H == 0)) return false;
  TVXBitmap* a = fBitmap->AlphaChannelOpt();
  return !a || (a->Width() == W && a->Height() == H);
}

void TVantrixView::PaintToEx(TVXBitmap& ABitmap, const TRect* UpdRect, bool drawBackground, bool drawGadgets) {
  RecalcLayersRect();
  UpdateVisibleRect();
  const TRect imageRect{fX.Start, fY.Start, fX.Start + fX.R, fY.Start + fY.R};
  // An empty image, or one whose alpha channel does not match it, is not drawn; the background
  // still is, so no stale picture stays behind.
  const bool drawable = ImageDrawable();
  bool drawn = false;
  for (size_t i = 0; drawable && i < fLayers.size(); ++i) {
    TVXLayer& layer = *fLayers[i];
    if (!layer.Visible()) continue;
    if (layer.Kind() == vxlkImage && layer.Width() < fMinBitmapSize && layer.Height() < fMinBitmapSize) continue;
    if (drawBackground && !drawn && !BackgroundCoveredBy(layer, ABitmap)) DrawBackground(ABitmap, UpdRect, imageRect);
    layer.PaintTo(ABitmap, UpdRect, ChooseLayerFilter(layer), fBackgroundStyle == vxbsSolid && !drawn);
    if (OnDrawLayer) OnDrawLayer(this, ABitmap, static_cast<int>(i));
    drawn = true;
  }
  if (drawBackground && !drawn) DrawBackground(ABitmap, nullptr, imageRect);
  // Layer boxes and the pixel grid are not drawn; the selection's fill or darkened outside is.
  if (drawGadgets) PaintSelectionGadgets(ABitmap, UpdRect);
}

void TVantrixView::DrawTo(TVXBitmap& Dest) {
  const int w = std::max(fX.R, 0), h = std::max(fY.R, 0);
  Dest.Allocate(w, h, vx24RGB);
  if (w > 0 && h > 0) fBackBuffer->CopyRectTo(Dest, fX.Start, fY.Start, 0, 0, w, h, false);
}

// ---- properties that repaint ----------------------------------------------------------------

void TVantrixView::SetZoomFilter(TResampleFilter v) {
  VXSetZoomFilter(fZoomFilterState, v);
  Update();
}

void TVantrixView::SetEnableAlphaChannel(bool v) {
  fEnableAlphaChannel = v;
  Update();
}

}  // namespace vx
