// TVantrixView: the selection stream (saving, loading, merging, files) and the stack of saved
// selections. All integers of the stream are 32-bit little-endian, booleans one byte:
//   version (100001), mask width, mask height, point count N, N points (x, y), polygon box
//   (x1, y1, x2, y2), value count M, M values, selected, layer x, layer y, layout, mask bits per
//   pixel, mask box (X1, Y1, X2, Y2), mask full, mask rows as stored (bottom-up, padded to 4 bytes).
// A stream without a version (older writers) starts directly with the mask size and has no values
// and no layout.
#include <algorithm>
#include <cstring>
#include <limits>

#include "base/exception.h"
#include "view/layers/layer.h"
#include "view/vantrix_view.h"

namespace vx {

namespace {

constexpr int32_t kSelStreamVersion = 100001;
// Points of a hostile stream are kept in a range whose differences cannot overflow.
constexpr int32_t kMaxCoord = 1 << 29;
// The largest mask a stream may declare (the bits must also be present in the stream).
constexpr int64_t kMaxMaskSide = 1 << 20;

void PutI32(TVXStream& s, int32_t v) {
  uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(uint32_t(v) >> 24)};
  s.WriteBuffer(b, 4);
}

void PutBool(TVXStream& s, bool v) {
  const uint8_t b = v ? 1 : 0;
  s.WriteBuffer(&b, 1);
}

// Reads without raising: false when the stream ends early.
bool GetBytes(TVXStream& s, void* p, int64_t n) { return n == 0 || s.Read(p, n) == n; }

bool GetI32(TVXStream& s, int32_t& v) {
  uint8_t b[4];
  if (!GetBytes(s, b, 4)) return false;
  v = static_cast<int32_t>(uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24));
  return true;
}

bool GetBool(TVXStream& s, bool& v) {
  uint8_t b;
  if (!GetBytes(s, &b, 1)) return false;
  v = b != 0;
  return true;
}

// Bytes left to read, or the largest value when the stream cannot tell.
int64_t Remaining(TVXStream& s) {
  const int64_t size = s.Size(), pos = s.Position();
  if (size < 0 || pos < 0) return std::numeric_limits<int64_t>::max();
  return std::max<int64_t>(size - pos, 0);
}

}  // namespace

// Everything a stream holds, read before anything of the view is changed.
struct TVantrixView::TSelStreamData {
  int32_t Version = 0;
  int32_t MaskW = 0, MaskH = 0;
  std::vector<TPoint> Points;
  int32_t BoxX1 = 0, BoxY1 = 0, BoxX2 = 0, BoxY2 = 0;
  std::vector<int32_t> Values;
  bool Selected = false;
  int32_t LayerX = 0, LayerY = 0;
  int32_t Layout = 0;
  int32_t Bpp = 1;
  bool Full = false;
  TVXMask Mask;
};

void TVantrixView::SaveSelectionToStream(TVXStream& Stream) {
  TVXMask& m = *fSelMask;
  PutI32(Stream, kSelStreamVersion);
  PutI32(Stream, m.Width());
  PutI32(Stream, m.Height());
  PutI32(Stream, fPoly.PointsCount());
  for (int32_t i = 0; i < fPoly.PointsCount(); ++i) {
    PutI32(Stream, fPoly.Point(i).X);
    PutI32(Stream, fPoly.Point(i).Y);
  }
  PutI32(Stream, fPoly.X1());
  PutI32(Stream, fPoly.Y1());
  PutI32(Stream, fPoly.X2());
  PutI32(Stream, fPoly.Y2());
  PutI32(Stream, static_cast<int32_t>(fPoly.Values().size()));
  for (int32_t v : fPoly.Values()) PutI32(Stream, v);
  PutBool(Stream, fSelected);
  TVXLayer* layer = fLayers.empty() ? nullptr : fLayers[static_cast<size_t>(fLayersCurrent)].get();
  PutI32(Stream, layer ? layer->PosX() : 0);
  PutI32(Stream, layer ? layer->PosY() : 0);
  PutI32(Stream, fPoly.Layout());
  PutI32(Stream, m.Bitsperpixel() == 8 ? 8 : 1);
  PutI32(Stream, m.X1());
  PutI32(Stream, m.Y1());
  PutI32(Stream, m.X2());
  PutI32(Stream, m.Y2());
  PutBool(Stream, m.Full());
  const int64_t bytes = m.Rowlen() * m.Height();
  if (bytes > 0) Stream.WriteBuffer(m.GetBits(), bytes);
}

bool TVantrixView::ReadSelectionStream(TVXStream& Stream, TSelStreamData& d) {
  const int64_t start = Stream.Position();
  int32_t v;
  if (!GetI32(Stream, v)) return false;
  if (v >= 100000 && v <= 101001) {
    d.Version = v;
  } else {
    d.Version = 0;  // no version: the mask size comes first
    if (Stream.Seek(start, soBeginning) != start) return false;
  }
  if (!GetI32(Stream, d.MaskW) || !GetI32(Stream, d.MaskH)) return false;
  if (d.MaskW < 0 || d.MaskH < 0 || d.MaskW > kMaxMaskSide || d.MaskH > kMaxMaskSide) return false;
  int32_t n;
  if (!GetI32(Stream, n) || n < 0 || int64_t(n) * 8 > Remaining(Stream)) return false;
  d.Points.resize(static_cast<size_t>(n));
  for (TPoint& p : d.Points) {
    if (!GetI32(Stream, p.X) || !GetI32(Stream, p.Y)) return false;
    if (!VXIsSelBreak(p)) {
      p.X = std::clamp(p.X, -kMaxCoord, kMaxCoord);
      p.Y = std::clamp(p.Y, -kMaxCoord, kMaxCoord);
    }
  }
  if (!GetI32(Stream, d.BoxX1) || !GetI32(Stream, d.BoxY1) || !GetI32(Stream, d.BoxX2) || !GetI32(Stream, d.BoxY2))
    return false;
  if (d.Version >= 100001) {
    int32_t m;
    if (!GetI32(Stream, m) || m < 0 || int64_t(m) * 4 > Remaining(Stream)) return false;
    d.Values.resize(static_cast<size_t>(m));
    for (int32_t& value : d.Values)
      if (!GetI32(Stream, value)) return false;
  }
  if (!GetBool(Stream, d.Selected) || !GetI32(Stream, d.LayerX) || !GetI32(Stream, d.LayerY)) return false;
  d.LayerX = std::clamp(d.LayerX, -kMaxCoord, kMaxCoord);
  d.LayerY = std::clamp(d.LayerY, -kMaxCoord, kMaxCoord);
  if (d.Version > 100000 && !GetI32(Stream, d.Layout)) return false;
  if (!GetI32(Stream, d.Bpp) || (d.Bpp != 1 && d.Bpp != 8)) return false;
  int32_t box[4];
  for (int32_t& b : box)
    if (!GetI32(Stream, b)) return false;
  if (!GetBool(Stream, d.Full)) return false;
  d.Mask.AllocateBits(d.MaskW, d.MaskH, d.Bpp);
  const int64_t bytes = d.Mask.Rowlen() * d.MaskH;
  if (bytes > Remaining(Stream)) return false;
  if (bytes > 0 && !GetBytes(Stream, d.Mask.GetBits(), bytes)) return false;
  // The box is measured from the bits: a stored box that does not match them is not trusted.
  d.Mask.SyncRect();
  d.Mask.SetFull(d.Full);
  if (d.Version < 100001) {
    // Older streams have no values: every polygon writes 1.
    TVXVectorizedSelection count;
    count.SetPoints(d.Points);
    d.Values.assign(static_cast<size_t>(count.PolygonCount()), 1);
  }
  return true;
}

bool TVantrixView::LoadSelectionFromStream(TVXStream& Stream, TVXRSOptions Options) {
  TSelStreamData d;
  if (!ReadSelectionStream(Stream, d)) return false;
  const int W = BitmapWidth(), H = BitmapHeight();
  fSelGesture = TSelGesture::None;
  fPoly.Clear();
  fPoly.SetPoints(std::move(d.Points));
  fPoly.SetValues(std::move(d.Values));
  fPoly.SetLayout(d.Layout);
  fSelected = d.Selected;
  if (d.Bpp != fSelMaskDepth) {
    fSelMaskDepth = d.Bpp;
    fSelIntensity = d.Bpp == 1 ? 1 : 255;
  }
  fSelMask->Assign(d.Mask);
  LockUpdate();
  TVXMask& m = *fSelMask;
  if (Options == vxrsSyncLayers) {
    // The mask was stored for a layer at (LayerX, LayerY): move it to the current layer's place.
    fPoly.Clear();
    TVXLayer* layer = fLayers.empty() ? nullptr : fLayers[static_cast<size_t>(fLayersCurrent)].get();
    const int lx = layer ? layer->PosX() : 0, ly = layer ? layer->PosY() : 0;
    // The same as placing the stored mask in a canvas large enough for both layers, moving it
    // by the stored position and back by the current one (each move cutting at the canvas), and
    // keeping the bitmap-sized top-left part; done pixel by pixel without the large canvas.
    const int64_t gw = int64_t(std::max(0, d.LayerX)) + W + d.MaskW, gh = int64_t(std::max(0, d.LayerY)) + H + d.MaskH;
    m.AllocateBits(W, H, d.Bpp);
    const TVXMask& s = d.Mask;
    if (!s.IsEmpty())
      for (int y = s.Y1(); y <= s.Y2(); ++y)
        for (int x = s.X1(); x <= s.X2(); ++x) {
          const int sv = s.GetPixel(x, y);
          if (!sv) continue;
          const int64_t cx = int64_t(x) + d.LayerX, cy = int64_t(y) + d.LayerY;
          if (cx < 0 || cy < 0 || cx >= gw || cy >= gh) continue;
          const int64_t tx = cx - lx, ty = cy - ly;
          if (tx < 0 || ty < 0 || tx >= W || ty >= H) continue;
          m.SetPixel(static_cast<int32_t>(tx), static_cast<int32_t>(ty), d.Bpp == 1 ? 1 : sv);
        }
    m.SyncFull();
    m.SyncRect();
  } else if (W != d.MaskW || H != d.MaskH) {
    if (m.IsEmpty()) {
      m.Resize(W, H);
    } else {
      if (Options == vxrsMoveToAdapt) {
        const int x2 = m.X2(), y2 = m.Y2();
        MoveSelection(W < x2 ? W - 1 - x2 : 0, H < y2 ? H - 1 - y2 : 0, false);
      }
      m.Resize(W, H);
      m.SyncFull();
      m.SyncRect();
    }
  }
  if (m.IsEmpty()) Deselect();
  else fSelected = true;
  ShowSelectionOutline(true);
  UnlockUpdateEx();
  fUpdateReason = vxurSelectionChanged;
  Update();
  return true;
}

bool TVantrixView::MergeSelectionFromStream(TVXStream& Stream) {
  TSelStreamData d;
  if (!ReadSelectionStream(Stream, d)) return false;
  fSelGesture = TSelGesture::None;
  fSelected = d.Selected;
  fPoly.Clear();
  TVXMask& m = *fSelMask;
  const TVXMask& s = d.Mask;
  if (!s.IsEmpty()) {
    // Inside the stored box every pixel takes the larger value. A stored mask of the other depth
    // is taken as selected / not selected and written with the view's own intensity.
    const bool sameDepth = s.Bitsperpixel() == m.Bitsperpixel();
    const int x2 = std::min(s.X2(), m.Width() - 1), y2 = std::min(s.Y2(), m.Height() - 1);
    for (int y = s.Y1(); y <= y2; ++y)
      for (int x = s.X1(); x <= x2; ++x) {
        int sv = s.GetPixel(x, y);
        if (!sv) continue;
        if (!sameDepth || m.Bitsperpixel() == 1) sv = m.Bitsperpixel() == 1 ? 1 : fSelIntensity;
        if (sv > m.GetPixel(x, y)) m.SetPixel(x, y, sv);
      }
  }
  m.SetFull(m.Full() && s.Full());
  fSelected = !m.IsEmpty();
  ShowSelectionOutline(true);
  fDirty = true;
  SelectionPaint();
  return true;
}

void TVantrixView::SaveSelectionToFile(const std::string& FileName) {
  TVXFileStream f(FileName, fmCreate);
  SaveSelectionToStream(f);
}

bool TVantrixView::LoadSelectionFromFile(const std::string& FileName, TVXRSOptions Options) {
  TVXFileStream f(FileName, fmOpenRead);
  return LoadSelectionFromStream(f, Options);
}

bool TVantrixView::MergeSelectionFromFile(const std::string& FileName) {
  TVXFileStream f(FileName, fmOpenRead);
  return MergeSelectionFromStream(f);
}

// ---- saved selections ------------------------------------------------------------------------------

void TVantrixView::SaveSelection() {
  auto s = std::make_unique<TVXMemoryStream>();
  SaveSelectionToStream(*s);
  fSavedSelections.push_back(std::move(s));
}

bool TVantrixView::RestoreSelection(bool Remove, TVXRSOptions Options) {
  if (fSavedSelections.empty()) return false;
  TVXMemoryStream& s = *fSavedSelections.back();
  s.SetPosition(0);
  const bool r = LoadSelectionFromStream(s, Options);
  if (Remove) fSavedSelections.pop_back();
  return r;
}

bool TVantrixView::DiscardSavedSelection() {
  if (fSavedSelections.empty()) return false;
  fSavedSelections.pop_back();
  return true;
}

}  // namespace vx
