#pragma once
// The file format registry back to its built-in state: rebuilt without the platform codecs' rows
// (built while WICFileTypes turns them off), with no platform codec listed, then with no GIF coder
// hook installed (VXUpdateGIFAvailability takes GIF's functions away).
#include "io/file_formats.h"
#include "settings/global_settings.h"

namespace vx::test {

inline void ResetFileFormatRegistry() {
  VXFinalizeFileFormats();
  auto& s = VXGlobalSettings();
  s.SetWICFileTypes("-");
  VXFileFormatByType(fftBMP);  // builds the list, which installs the default hooks
  s.SetWICFileTypes({});
  s.SetDefGIF_LZWDECOMPFUNC(nullptr);
  s.SetDefGIF_LZWCOMPFUNC(nullptr);
}

}  // namespace vx::test
