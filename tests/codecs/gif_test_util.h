#pragma once
// Loading a GIF from memory for the GIF tests: frame Index, composed or (Raw) alone.
#include <cstdint>
#include <vector>

#include "tests/codecs/codec_test_util.h"

namespace vx::test {

inline TLoaded LoadGif(const std::vector<uint8_t>& File, int Index = 0, bool Raw = false, bool Native = false) {
  TLoaded r;
  r.io = std::make_unique<TVantrixIO>();
  r.io->Params().SetGIF_ImageIndex(Index);
  r.io->Params().SetGIF_RAWLoad(Raw);
  r.io->SetNativePixelFormat(Native);
  r.ok = r.io->LoadFromBuffer(File.data(), int64_t(File.size()), fftGIF);
  return r;
}

}  // namespace vx::test
