#pragma once
// Convolution of vx24RGB images with a kernel of any odd size and double-precision weights, in
// correlation order (weight i belongs to offset (dx, dy), dy outer from -KH/2, dx inner from
// -KW/2), the image's border pixels repeated outward; each channel becomes
// clamp(Round(sum x Factor)) with Round taking halves to even. Rows are split into bands that
// run on threads (TConvolveThread over TVXThreadPool); every pixel is computed alone, so the
// bytes are the same for any thread count.
#include <cstdint>
#include <vector>

#include "bitmap/bitmap.h"
#include "proc/region_rows.h"
#include "proc/thread_pool.h"

namespace vx {

// What every band reads. The result goes into newbmp, a vx24RGB bitmap the size of the region,
// at (x - region left, y - region top).
struct TConvolveSharedFields {
  std::vector<double> kernel;
  double factor = 1;
  TVXBitmap* bitmap = nullptr;
  int ksize = 0;
  TVXBitmap* newbmp = nullptr;
  std::vector<int> coXMap, coYMap;
  int bitmapMaxX = 0, bitmapMaxY = 0;
  TVXProgressEvent OnProgress;
  TVXObject* Sender = nullptr;
  // Kept with the fields: the region, the row addresses when bands run on threads (empty: rows
  // are fetched through ScanLine), and the integer form of the kernel when every weight is a
  // multiple of 2^-intShift small enough for the sums to stay exact in 32 bits (intShift -1:
  // the double sums are used).
  TVXRegion region;
  std::vector<const uint8_t*> srcRows;
  std::vector<uint8_t*> dstRows;
  std::vector<int32_t> intKernel;
  int intShift = -1;
  bool intSmall = false;  // the integer sums fit 16 bits
};

class TConvolveThread : public TVXExecutor {
public:
  TConvolveThread(bool useThread, int x1_, int y1_, int x2_, int y2_, const TConvolveSharedFields& sharedFields_,
                  int threadIndex_);
  void Execute() override;
  void DoProgress();

  int x1, y1, x2, y2;  // columns x1..x2 - 1, rows y1..y2 (inclusive)
  TConvolveSharedFields sharedFields;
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
