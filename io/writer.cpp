// The writer contract's helpers: the exception boundary and the warnings list.
#include "io/writer.h"

#include <algorithm>
#include <exception>
#include <new>

#include "io/io_params.h"

namespace vx {

// The handlers' order matters: std::bad_alloc derives from std::exception, so it must come first
// to get its own memory message. The final catch-all turns anything else thrown into a failure, so
// nothing escapes the call.
void VXRunGuardedWrite(const std::function<void()>& Write, TProgressRec& Progress) {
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

void VXRunWriter(TVXWriteImageStream Writer, TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& IOParams,
                 TProgressRec& Progress) {
  // A null writer fails the save through Progress and is never called.
  if (!Writer) {
    VXAbort(Progress, "the format cannot be written");
    return;
  }
  // The lambda captures by reference, which holds because it runs before this call returns.
  VXRunGuardedWrite([&] { Writer(Stream, Bitmap, IOParams, Progress); }, Progress);
}

void VXRunWriter(TVXWriteImagesStream Writer, TVXStream& Stream, TVXImageList& Images, TIOParams& IOParams,
                 TProgressRec& Progress) {
  if (!Writer) {
    VXAbort(Progress, "the format cannot hold several images");
    return;
  }
  VXRunGuardedWrite([&] { Writer(Stream, Images, IOParams, Progress); }, Progress);
}

void VXAddWarning(TIOParams& IOParams, const std::string& Text) {
  auto& w = IOParams.Warnings();
  // A linear search adds each text only once. A warning raised again, say once per row or page,
  // adds no further line.
  if (std::find(w.begin(), w.end(), Text) == w.end()) w.push_back(Text);
}

}  // namespace vx
