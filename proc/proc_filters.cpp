// TVantrixProc: Convolve, ApplyFilter and ApplyFilterPreset in the selection frame, over the
// kernels of convolve.h and graph_filter.h.
#include "base/exception.h"
#include "proc/convolve.h"
#include "proc/vantrix_proc.h"
#include "settings/words.h"

namespace vx {

namespace {
constexpr int kWordConvolve = 174, kWordFilter = 65;
}  // namespace

void TVantrixProc::Convolve(const std::vector<double>& Kernel, int KernelWidth, int KernelHeight, double Factor) {
  // An empty text from VXConvolveKernelProblem means the kernel fits its sizes; any other text
  // becomes the exception's message, thrown before RunInSelection starts, so the image is not
  // touched.
  if (const char* problem = VXConvolveKernelProblem(Kernel.size(), KernelWidth, KernelHeight); *problem)
    throw EVXException(problem);
  RunInSelection(TVXPixelFormatSet{vx24RGB}, VXWord(kWordConvolve), VXOpConvolve,
                 [&](TVXBitmap& b, const TVXRegion& r) {
                   VXConvolve(b, r, Kernel, KernelWidth, KernelHeight, Factor, ProgressSink());
                 });
}

void TVantrixProc::ApplyFilter(const TGraphFilter& filter) {
  RunInSelection(TVXPixelFormatSet{vx24RGB}, VXWord(kWordFilter), VXOpFilter,
                 [&](TVXBitmap& b, const TVXRegion& r) { VXApplyGraphFilter(b, r, filter, ProgressSink()); });
}

void TVantrixProc::ApplyFilterPreset(int32_t filter) {
  // An index outside 0 .. VXFilterPresetCount - 1, such as -1 or VXFilterPresetCount itself,
  // returns before the preset table is indexed.
  if (filter < 0 || filter >= VXFilterPresetCount) return;
  ApplyFilter(VXFilterPresets()[static_cast<size_t>(filter)].Filter);
}

}  // namespace vx
