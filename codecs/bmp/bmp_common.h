#pragma once
// Helpers shared by the BMP and icon readers: little-endian fields, the progress step, the
// palette as read, and mask tidying.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "base/math.h"
#include "base/stream.h"
#include "bitmap/mask.h"
#include "io/file_formats.h"
#include "settings/global_settings.h"

namespace vx::bmpdetail {

inline uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t U32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline int32_t I32(const uint8_t* p) { return static_cast<int32_t>(U32(p)); }

// Reads exactly Count bytes; false (nothing thrown) when the stream ends first.
inline bool ReadExact(TVXStream& s, void* buf, int64_t Count) {
  return Count <= 0 || s.Read(buf, Count) == Count;
}

inline void Abort(TProgressRec& p) {
  if (p.Aborting) *p.Aborting = true;
}
inline bool Aborted(const TProgressRec& p) { return p.Aborting && *p.Aborting; }

// The progress step: percentage = Trunc(done * per1), reported when it changed (or always).
class TRowProgress {
public:
  TRowProgress(TProgressRec& p, int Rows) : fRec(p), fPer1(Rows > 0 ? 100.0 / Rows : 0) { p.per1 = fPer1; }
  // False when the load is to stop.
  bool Step(int Done, bool Always = false) {
    if (fRec.fOnProgress) {
      int per = static_cast<int>(Trunc(Done * fPer1));
      if (Always || per != fLast) {
        fLast = per;
        fRec.fOnProgress(fRec.Sender, per);
      }
    }
    return !Aborted(fRec);
  }

private:
  TProgressRec& fRec;
  double fPer1;
  int fLast = -1;
};

// DPI of a pixels-per-metre field: Round(ppm / 100 * 2.54).
inline int32_t DpiOfPPM(int32_t ppm) {
  double d = Round(static_cast<double>(ppm) / 100.0 * 2.54);
  if (d > 1e6) d = 1e6;
  if (d < -1e6) d = -1e6;
  return static_cast<int32_t>(d);
}
inline int32_t DefaultDpiIfZero(int32_t dpi, bool x) {
  if (dpi != 0) return dpi;
  return x ? VXGlobalSettings().DefaultDPIX : VXGlobalSettings().DefaultDPIY;
}

// Frees the mask when every value is 255, or (AllZeroUseless) when every value is 0.
inline void TidyMask(std::unique_ptr<TVXMask>& m, bool AllZeroUseless) {
  if (!m) return;
  bool all255 = true, all0 = true;
  for (int32_t y = 0; y < m->Height() && (all255 || all0); ++y) {
    const uint8_t* r = m->GetScanLine(y);
    for (int32_t x = 0; x < m->Width(); ++x) {
      if (r[x] != 255) all255 = false;
      if (r[x] != 0) all0 = false;
    }
  }
  if (all255 || (AllZeroUseless && all0)) m.reset();
  else m->SyncRect();
}

inline void NewOpaqueMask(std::unique_ptr<TVXMask>& m, int w, int h) {
  if (!m) m = std::make_unique<TVXMask>();
  m->AllocateBits(w, h, 8);
  m->Fill(255);
  m->SetFull(false);
}

}  // namespace vx::bmpdetail
