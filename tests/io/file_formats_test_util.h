#pragma once
// The file format registry back to its built-in state: rebuilt, with no platform codec listed,
// then with no GIF coder hook installed (VXUpdateGIFAvailability takes GIF's functions away).
#include "io/file_formats.h"
#include "settings/global_settings.h"

namespace vx::test {

inline void ResetFileFormatRegistry() {
  VXFinalizeFileFormats();
  auto& s = VXGlobalSettings();
  s.SetWICFileTypes({});
  VXFileFormatByType(fftBMP);  // builds the list, which installs the default hooks
  s.SetDefGIF_LZWDECOMPFUNC(nullptr);
  s.SetDefGIF_LZWCOMPFUNC(nullptr);
}

}  // namespace vx::test
