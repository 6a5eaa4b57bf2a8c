#pragma once
// The body of the selection stream fuzzer, shared by fuzz_selection.cpp and the test that replays
// its corpus. One input is loaded as a selection stream into a view of a small image (the first
// byte chooses the image size and how the selection is fitted) and merged into another view.
// A load must either be refused (the view's selection unchanged) or leave a mask of the image's
// size whose box holds exactly its selected pixels, and Selected must agree with the mask. Faults
// (out-of-bounds access, leaks) are the sanitizers' to find. VXFuzzSelectionCheck returns null
// when everything held, else what failed.
#include <cstddef>
#include <cstdint>

#include "base/stream.h"
#include "view/vantrix_view.h"

namespace vx {

inline const char* VXFuzzSelectionMaskCheck(TVantrixView& v) {
  TVXMask* m = v.SelectionMask();
  TVXBitmap* b = v.VXBitmap();
  if (m->Width() != b->Width() || m->Height() != b->Height()) return "mask size differs from the image";
  int32_t x1 = INT32_MAX, y1 = INT32_MAX, x2 = 0, y2 = 0;
  for (int y = 0; y < m->Height(); ++y)
    for (int x = 0; x < m->Width(); ++x)
      if (m->GetPixel(x, y)) {
        x1 = x < x1 ? x : x1;
        y1 = y < y1 ? y : y1;
        x2 = x > x2 ? x : x2;
        y2 = y > y2 ? y : y2;
      }
  if (x1 != m->X1() || y1 != m->Y1() || x2 != m->X2() || y2 != m->Y2()) return "mask box differs from its pixels";
  if (v.Selected() == m->IsEmpty()) return "Selected disagrees with the mask";
  return nullptr;
}

inline const char* VXFuzzSelectionCheck(const uint8_t* Data, size_t Size) {
  const uint8_t flags = Size > 0 ? Data[0] : 0;
  const int w = 1 + (flags & 15), h = 1 + ((flags >> 4) & 7);
  const TVXRSOptions options = static_cast<TVXRSOptions>((flags >> 7) + ((flags & 3) == 3 ? 1 : 0));
  {
    TVantrixView v;
    v.SetSelectionBase(vxsbBitmap);
    v.VXBitmap()->Allocate(w, h, vx24RGB);
    v.Update();
    v.Select(0, 0, 1, 1);
    TVXMemoryStream s(Data, Size);
    if (!v.LoadSelectionFromStream(s, options)) {
      if (!v.Selected() || v.SelectionMask()->GetPixel(0, 0) == 0) return "refused load changed the selection";
    }
    if (const char* f = VXFuzzSelectionMaskCheck(v)) return f;
    // Whatever was loaded saves and loads again.
    TVXMemoryStream again;
    v.SaveSelectionToStream(again);
    again.SetPosition(0);
    if (!v.LoadSelectionFromStream(again, vxrsNone)) return "a saved selection does not load";
    v.EndSelect();
    if (const char* f = VXFuzzSelectionMaskCheck(v)) return f;
  }
  {
    TVantrixView v;
    v.VXBitmap()->Allocate(w, h, vx24RGB);
    v.Update();
    TVXMemoryStream s(Data, Size);
    v.MergeSelectionFromStream(s);
    if (const char* f = VXFuzzSelectionMaskCheck(v)) return f;
  }
  return nullptr;
}

}  // namespace vx
