// The writer contract's helpers: the exception boundary and the warnings list.
#include "io/writer.h"

#include <algorithm>
#include <exception>
#include <new>

#include "io/io_params.h"

namespace vx {

namespace {

// Runs Write so that nothing it throws leaves it (see VXRunWriter).
template <typename F>
void RunGuarded(F&& Write, TProgressRec& Progress) {
  try {
    Write();
  } catch (const std::bad_alloc&) {
    VXAbort(Progress, "not enough memory to save the image");
  } catch (const std::exception& e) {
    VXAbort(Progress, std::string("the file could not be written: ") + e.what());
  } catch (...) {
    VXAbort(Progress, "the file could not be written");
  }
}

}  // namespace

void VXRunWriter(TVXWriteImageStream Writer, TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& IOParams,
                 TProgressRec& Progress) {
  if (!Writer) {
    VXAbort(Progress, "the format cannot be written");
    return;
  }
  RunGuarded([&] { Writer(Stream, Bitmap, IOParams, Progress); }, Progress);
}

void VXRunWriter(TVXWriteImagesStream Writer, TVXStream& Stream, TVXImageList& Images, TIOParams& IOParams,
                 TProgressRec& Progress) {
  if (!Writer) {
    VXAbort(Progress, "the format cannot hold several images");
    return;
  }
  RunGuarded([&] { Writer(Stream, Images, IOParams, Progress); }, Progress);
}

void VXAddWarning(TIOParams& IOParams, const std::string& Text) {
  auto& w = IOParams.Warnings();
  if (std::find(w.begin(), w.end(), Text) == w.end()) w.push_back(Text);
}

}  // namespace vx
