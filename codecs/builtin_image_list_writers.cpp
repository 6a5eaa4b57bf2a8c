// The built-in writers of files of several images, by format id (io/writer.h).
#include "codecs/gif/gif_writer.h"
#include "io/file_formats.h"
#include "io/writer.h"

namespace vx {

namespace {

struct TImagesWriter {
  int32_t FileType;
  TVXWriteImagesStream Write;
};

constexpr TImagesWriter kImagesWriters[] = {
    {fftGIF, &VXWriteGIFImages},
};

}  // namespace

TVXWriteImagesStream VXBuiltinWriteImagesFunction(int32_t FileType) {
  for (const TImagesWriter& w : kImagesWriters)
    if (FileType != 0 && w.FileType == FileType) return w.Write;
  return nullptr;
}

}  // namespace vx
