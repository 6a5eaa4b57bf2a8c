#pragma once
// The PSD reader's layer list read from a stream or a built file, for the PSD tests.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/stream.h"
#include "codecs/psd/psd_reader.h"

namespace vx::test {

// The layers of the document (LoadLayers set); a failed read adds a test failure with its reason.
inline TVXPSDLayerList PsdReadLayers(TVXStream& Stream, TIOParams& Params) {
  TVXPSDLayerList layers;
  bool aborting = false;
  TProgressRec progress;
  progress.Aborting = &aborting;
  VXReadPSDLayers(Stream, nullptr, Params, &layers, true, progress, false);
  EXPECT_FALSE(aborting) << progress.AbortReason;
  return layers;
}

inline TVXPSDLayerList PsdReadLayers(const std::vector<uint8_t>& File, TIOParams& Params) {
  TVXMemoryStream stream(File.data(), File.size());
  return PsdReadLayers(stream, Params);
}

}  // namespace vx::test
