#pragma once
// The file format registry back to its built-in state: rebuilt on next use, with no platform codec
// listed and no GIF codec installed.
#include "io/file_formats.h"
#include "settings/global_settings.h"

namespace vx::test {

inline void ResetFileFormatRegistry() {
  VXFinalizeFileFormats();
  auto& s = VXGlobalSettings();
  s.WICFileTypes.clear();
  s.DefGIF_LZWDECOMPFUNC = nullptr;
  s.DefGIF_LZWCOMPFUNC = nullptr;
}

}  // namespace vx::test
