#pragma once
// The file format registry back to its built-in state: rebuilt on next use, with no platform codec
// listed and no GIF codec installed.
#include "io/file_formats.h"
#include "settings/global_settings.h"

namespace vx::test {

inline void ResetFileFormatRegistry() {
  VXFinalizeFileFormats();
  auto& s = VXGlobalSettings();
  s.SetWICFileTypes({});
  s.SetDefGIF_LZWDECOMPFUNC(nullptr);
  s.SetDefGIF_LZWCOMPFUNC(nullptr);
}

}  // namespace vx::test
