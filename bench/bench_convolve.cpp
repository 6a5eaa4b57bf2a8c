// Convolve of a 6000 x 4000 vx24RGB image with 3 x 3 kernels (default threads) through the
// processing component, against OpenCV's filter2D with the same kernel and replicated borders
// on the same pixels (same process; compare the times as ratios). Without OpenCV only our side
// runs.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/bench_common.h"
#include "proc/vantrix_proc.h"

#ifdef VX_BENCH_OPENCV
#include <opencv2/imgproc.hpp>
#endif

using namespace vx;

namespace {
using namespace vx::bench;

// Arg 0: an integer sharpening kernel; 1: a blur whose weights are ninths.
std::vector<double> Kernel(int64_t which) {
  if (which == 0) return {0, -1, 0, -1, 5, -1, 0, -1, 0};
  return std::vector<double>(9, 1.0 / 9);
}

void BM_Convolve(benchmark::State& state) {
  TVXBitmap b(kW, kH, vx24RGB), orig(kW, kH, vx24RGB);
  FillPattern(orig);
  auto p = TVantrixProc::CreateFromBitmap(&b);
  const std::vector<double> k = Kernel(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    b.AssignImage(&orig);
    state.ResumeTiming();
    p->Convolve(k, 3, 3, 1.0);
    benchmark::ClobberMemory();
  }
  state.SetLabel(state.range(0) == 0 ? "integer kernel" : "ninths");
}

#ifdef VX_BENCH_OPENCV
void BM_OpenCVFilter2D(benchmark::State& state) {
  TVXBitmap orig(kW, kH, vx24RGB);
  FillPattern(orig);
  cv::Mat src(kH, kW, CV_8UC3), dst;
  for (int y = 0; y < kH; ++y) std::memcpy(src.ptr(y), orig.ScanLine(y), static_cast<size_t>(kW) * 3);
  const std::vector<double> k = Kernel(state.range(0));
  cv::Mat kernel(3, 3, CV_32F);
  for (int i = 0; i < 9; ++i) kernel.at<float>(i / 3, i % 3) = static_cast<float>(k[static_cast<size_t>(i)]);
  for (auto _ : state) {
    cv::filter2D(src, dst, -1, kernel, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
    benchmark::DoNotOptimize(dst.data);
    benchmark::ClobberMemory();
  }
  state.SetLabel(state.range(0) == 0 ? "integer kernel" : "ninths");
}
BENCHMARK(BM_OpenCVFilter2D)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif
}  // namespace

BENCHMARK(BM_Convolve)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
