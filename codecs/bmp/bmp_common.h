#pragma once
// What the BMP and icon readers share beyond the common reader toolkit (codecs/common): the
// transparency mask they hand back and its tidying.
#include <cstdint>
#include <memory>

#include "bitmap/mask.h"
#include "codecs/common/resolution.h"
#include "io/reader.h"
#include "settings/global_settings.h"

namespace vx::bmpdetail {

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
