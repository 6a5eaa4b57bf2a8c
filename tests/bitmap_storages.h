// The ways a bitmap can keep its rows that a reader writing straight into them must each get
// right: one block top-down, one block bottom-up, and a file (one row address valid at a time).
#pragma once

#include "bitmap/bitmap.h"

namespace vx::test {

struct TBitmapStorage {
  const char* Name;
  TVXBitmapOrigin Origin;
  TVXLocation Location;
};

inline constexpr TBitmapStorage kBitmapStorages[] = {{"bottom-up in memory", vxboBOTTOMLEFT, vxMemory},
                                                     {"top-down in memory", vxboTOPLEFT, vxMemory},
                                                     {"in a file", vxboBOTTOMLEFT, vxFile}};

// Makes B keep its rows as S says, a file even for the smallest picture.
inline void UseStorage(TVXBitmap& B, const TBitmapStorage& S) {
  if (S.Location == vxFile) B.SetMinFileSize(0);
  B.SetOrigin(S.Origin);
  B.SetLocation(S.Location);
}

}  // namespace vx::test
