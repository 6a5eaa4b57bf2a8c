#pragma once
// Convolution of vx24RGB images with a kernel of any odd size and double-precision weights, in
// correlation order (weight i belongs to offset (dx, dy), dy outer from -KH/2, dx inner from
// -KW/2), the image's border pixels repeated outward; each channel becomes
// clamp(Round(sum x Factor)) with Round taking halves to even. Rows are split into bands that
// run on threads (TConvolveThread over TVXThreadPool); every pixel is computed alone, so the
// bytes are the same for any thread count.
#include <cstdint>
#include <map>
#include <vector>

#include "bitmap/bitmap.h"
#include "proc/region_rows.h"
#include "base/thread_pool.h"

namespace vx {

// What every band reads. Results are written into the bitmap's own rows: each band keeps copies
// of the source rows its taps still need, and the rows next to a band that another band writes
// are copied before any band starts.
struct TConvolveSharedFields {
  std::vector<double> kernel;
  double factor = 1;
  TVXBitmap* bitmap = nullptr;
  int ksize = 0, kwidth = 0, kheight = 0;
  std::vector<int> coXMap, coYMap;
  int bitmapMaxX = 0, bitmapMaxY = 0;
  TVXProgressEvent OnProgress;
  TVXObject* Sender = nullptr;
  TVXRegion region;
  // Row addresses when bands run on threads (empty: rows are fetched through ScanLine).
  std::vector<uint8_t*> rows;
  // Rows outside a band that its taps read, as they were before any band ran.
  std::map<int, std::vector<uint8_t>> savedRows;
  // The taps whose weight is not zero (a zero term adds nothing to a sum), in kernel order.
  std::vector<int> taps;
  // The fixed-point form (fixedShift -1: none): per tap of `taps` the integer nearest to
  // weight x Factor x 2^fixedShift. Its 32-bit sums are within fixedTol of 2^fixedShift times
  // the double result, so every byte whose sum lies further than that from a rounding boundary
  // rounds as the double result does; the others are computed in doubles.
  std::vector<int16_t> fixedWeights;
  int fixedShift = -1;
  int32_t fixedTol = 0;
  // Every weight an integer of a signed byte, their magnitudes times 255 within 16 bits, Factor 1:
  // the sums are exact in 16 bits and the result is the sum clamped.
  bool smallInt = false;
};

class TConvolveThread : public TVXExecutor {
public:
  TConvolveThread(bool useThread, int x1_, int y1_, int x2_, int y2_, const TConvolveSharedFields& sharedFields_,
                  int threadIndex_);
  void Execute() override;
  void DoProgress();

  int x1, y1, x2, y2;  // columns x1..x2 - 1, rows y1..y2 (inclusive)
  const TConvolveSharedFields& sharedFields;
  int threadIndex;
  int percentage = 0;
};

// Why a kernel cannot be used: "" when it can (both sizes odd and at least 1, Length at least
// KW x KH).
const char* VXConvolveKernelProblem(size_t Length, int KernelWidth, int KernelHeight);

// Convolves the region of Bitmap (vx24RGB; other formats are left alone) with Threads bands
// (0: the settings' budget, 1 for a bitmap whose rows are not kept in memory). Progress is
// reported only when the work runs on the caller's thread alone. Factor 0 changes nothing.
void VXConvolve(TVXBitmap& Bitmap, const TVXRegion& Region, const std::vector<double>& Kernel, int KernelWidth,
                int KernelHeight, double Factor, const TVXProgressSink& Progress = {}, int Threads = 0);

}  // namespace vx
