// Convolution bands. Each output row sums its taps in kernel order into one accumulator per
// byte of the row: over the interior columns the taps are plain byte offsets (3 dx), so the
// inner loops run over the row's bytes whatever the channel; the columns within KW/2 of the
// image's edges take their clamped neighbours one by one, in the same order. Kernels whose
// weights are all multiples of a power of two (integer kernels among them) are summed in 32-bit
// integers, which give exactly the double sums; the others in doubles.
#include "proc/convolve.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "base/math.h"
#include "bitmap/row_bands.h"
#include "settings/global_settings.h"

namespace vx {

namespace {

constexpr int kChunk = 1536;  // bytes of a row summed at a time (accumulators stay in L1)

// clamp(Round(v), 0, 255) with Round taking halves to even: v is cut to -1 .. 256 first (which
// changes no result), then rounded by the 2^52 + 2^51 addition, exact for such values.
inline uint8_t RoundToByte(double v) {
  v = v < 256.0 ? v : 256.0;  // (NaN becomes 256)
  v = v > -1.0 ? v : -1.0;
  constexpr double kMagic = 6755399441055744.0;
  const auto r = static_cast<int>((v + kMagic) - kMagic);
  return static_cast<uint8_t>(r < 0 ? 0 : r > 255 ? 255 : r);
}

// The smallest shift s (0 .. 24) that makes every weight x 2^s an integer with
// sum(|weight| x 2^s) x 255 below 2^31; -1 when there is none.
int IntegerShift(const std::vector<double>& k, int n, std::vector<int32_t>& out) {
  for (int s = 0; s <= 24; ++s) {
    const double scale = std::ldexp(1.0, s);
    double total = 0;
    bool ok = true;
    for (int i = 0; i < n && ok; ++i) {
      const double w = k[static_cast<size_t>(i)] * scale;
      ok = std::isfinite(w) && w == std::floor(w);
      total += std::fabs(w);
    }
    if (!ok) continue;
    if (total * 255.0 >= 2147483647.0) return -1;
    out.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) out[static_cast<size_t>(i)] = static_cast<int32_t>(k[static_cast<size_t>(i)] * scale);
    return s;
  }
  return -1;
}

// acc[j] += w x s[j] for 16-bit sums, sixteen bytes at a time where SSE2 is there.
inline void MulAdd(int16_t* acc, const uint8_t* s, size_t len, int16_t w) {
  size_t j = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128(), wv = _mm_set1_epi16(w);
  for (; j + 16 <= len; j += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + j));
    auto* a = reinterpret_cast<__m128i*>(acc + j);
    _mm_storeu_si128(a, _mm_add_epi16(_mm_loadu_si128(a), _mm_mullo_epi16(_mm_unpacklo_epi8(v, zero), wv)));
    _mm_storeu_si128(a + 1, _mm_add_epi16(_mm_loadu_si128(a + 1), _mm_mullo_epi16(_mm_unpackhi_epi8(v, zero), wv)));
  }
#endif
  for (; j < len; ++j) acc[j] = static_cast<int16_t>(acc[j] + w * s[j]);
}
inline void MulAdd(int32_t* acc, const uint8_t* s, size_t len, int32_t w) {
  for (size_t j = 0; j < len; ++j) acc[j] += w * static_cast<int32_t>(s[j]);
}
// The double sums, eight bytes at a time (a multiplication, then an addition: the same
// roundings as one sample at a time).
inline void MulAdd(double* acc, const uint8_t* s, size_t len, double w) {
  size_t j = 0;
#if defined(__SSE2__)
  const __m128d wv = _mm_set1_pd(w);
  const __m128i zero = _mm_setzero_si128();
  for (; j + 8 <= len; j += 8) {
    const __m128i v16 = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + j)), zero);
    const __m128i lo = _mm_unpacklo_epi16(v16, zero), hi = _mm_unpackhi_epi16(v16, zero);
    const __m128d d[4] = {_mm_cvtepi32_pd(lo), _mm_cvtepi32_pd(_mm_srli_si128(lo, 8)), _mm_cvtepi32_pd(hi),
                          _mm_cvtepi32_pd(_mm_srli_si128(hi, 8))};
    for (int k = 0; k < 4; ++k) {
      double* a = acc + j + 2 * k;
      _mm_storeu_pd(a, _mm_add_pd(_mm_loadu_pd(a), _mm_mul_pd(d[k], wv)));
    }
  }
#endif
  for (; j < len; ++j) acc[j] += w * static_cast<double>(s[j]);
}

// RoundToByte(acc[j] x m) for double sums, two at a time with the same steps.
inline void RoundToBytes(const double* acc, double m, uint8_t* o, size_t len) {
  size_t j = 0;
#if defined(__SSE2__)
  const __m128d mv = _mm_set1_pd(m), hi = _mm_set1_pd(256.0), lo = _mm_set1_pd(-1.0),
                magic = _mm_set1_pd(6755399441055744.0);
  for (; j + 2 <= len; j += 2) {
    __m128d v = _mm_mul_pd(_mm_loadu_pd(acc + j), mv);
    v = _mm_min_pd(v, hi);  // (NaN becomes 256, as in RoundToByte)
    v = _mm_max_pd(v, lo);
    v = _mm_sub_pd(_mm_add_pd(v, magic), magic);
    const __m128i r = _mm_cvttpd_epi32(v);
    const __m128i b = _mm_packus_epi16(_mm_packs_epi32(r, r), _mm_setzero_si128());
    const auto two = static_cast<uint16_t>(_mm_cvtsi128_si32(b));
    std::memcpy(o + j, &two, 2);
  }
#endif
  for (; j < len; ++j) o[j] = RoundToByte(acc[j] * m);
}

// 16-bit sums with a factor of exactly 1: clamp(sum) to 0 .. 255.
inline void ClampToBytes(const int16_t* acc, uint8_t* o, size_t len) {
  size_t j = 0;
#if defined(__SSE2__)
  for (; j + 16 <= len; j += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(acc + j));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(acc + j + 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + j), _mm_packus_epi16(a, b));
  }
#endif
  for (; j < len; ++j) o[j] = static_cast<uint8_t>(std::clamp<int>(acc[j], 0, 255));
}

// One output row: Taps[i] is the source row of tap i; Out receives the region's columns X1..X2-1
// from byte 0.
template <typename Acc>
void ConvolveRow(const TConvolveSharedFields& f, const uint8_t* const* Taps, uint8_t* Out, int X1, int X2) {
  const int n = f.ksize;
  const int maxX = f.bitmapMaxX;
  const bool integer = std::is_integral_v<Acc>;
  const double scale = integer ? std::ldexp(1.0, -f.intShift) : 1.0;
  auto weight = [&](int i) -> Acc {
    if constexpr (std::is_integral_v<Acc>) return static_cast<Acc>(f.intKernel[static_cast<size_t>(i)]);
    else return f.kernel[static_cast<size_t>(i)];
  };
  auto finish = [&](Acc s) { return RoundToByte(static_cast<double>(s) * scale * f.factor); };
  // Columns whose every tap lies inside the row.
  int hx = 0;
  for (int i = 0; i < n; ++i) hx = std::max(hx, std::abs(f.coXMap[static_cast<size_t>(i)]));
  const int ia = std::clamp(hx, X1, X2), ib = std::clamp(maxX + 1 - hx, ia, X2);
  auto edgePixel = [&](int x) {
    Acc s[3] = {0, 0, 0};
    for (int i = 0; i < n; ++i) {
      const int sx = std::clamp(x + f.coXMap[static_cast<size_t>(i)], 0, maxX);
      const uint8_t* p = Taps[i] + 3 * static_cast<size_t>(sx);
      const Acc w = weight(i);
      s[0] = static_cast<Acc>(s[0] + w * p[0]);
      s[1] = static_cast<Acc>(s[1] + w * p[1]);
      s[2] = static_cast<Acc>(s[2] + w * p[2]);
    }
    uint8_t* o = Out + 3 * static_cast<size_t>(x - X1);
    for (int c = 0; c < 3; ++c) o[c] = finish(s[c]);
  };
  for (int x = X1; x < ia; ++x) edgePixel(x);
  Acc acc[kChunk];
  for (size_t j0 = 3 * static_cast<size_t>(ia), end = 3 * static_cast<size_t>(ib); j0 < end; j0 += kChunk) {
    const size_t len = std::min<size_t>(kChunk, end - j0);
    std::fill(acc, acc + len, Acc(0));
    for (int i = 0; i < n; ++i)
      MulAdd(acc, Taps[i] + j0 + 3 * static_cast<ptrdiff_t>(f.coXMap[static_cast<size_t>(i)]), len, weight(i));
    uint8_t* o = Out + j0 - 3 * static_cast<size_t>(X1);
    // An exact factor of 1 (the integer sum x 2^-shift x factor being the sum itself) needs no
    // rounding.
    if (std::is_same_v<Acc, int16_t> && scale * f.factor == 1.0) {
      if constexpr (std::is_same_v<Acc, int16_t>) ClampToBytes(acc, o, len);
    } else if constexpr (std::is_same_v<Acc, double>) {
      RoundToBytes(acc, f.factor, o, len);
    } else {
      for (size_t j = 0; j < len; ++j) o[j] = finish(acc[j]);
    }
  }
  for (int x = ib; x < X2; ++x) edgePixel(x);
}

}  // namespace

const char* VXConvolveKernelProblem(size_t Length, int KernelWidth, int KernelHeight) {
  if (KernelWidth < 1 || KernelHeight < 1) return "Kernel sizes must be at least 1";
  if (KernelWidth % 2 == 0 || KernelHeight % 2 == 0) return "Kernel sizes must be odd";
  if (Length < static_cast<size_t>(KernelWidth) * static_cast<size_t>(KernelHeight))
    return "Kernel holds fewer weights than its size";
  return "";
}

TConvolveThread::TConvolveThread(bool useThread, int x1_, int y1_, int x2_, int y2_,
                                 const TConvolveSharedFields& sharedFields_, int threadIndex_)
    : TVXExecutor(useThread), x1(x1_), y1(y1_), x2(x2_), y2(y2_), sharedFields(sharedFields_),
      threadIndex(threadIndex_) {}

void TConvolveThread::DoProgress() {
  if (sharedFields.OnProgress) sharedFields.OnProgress(sharedFields.Sender, percentage);
}

void TConvolveThread::Execute() {
  const TConvolveSharedFields& f = sharedFields;
  const int n = f.ksize;
  const bool collected = !f.srcRows.empty();
  const size_t rowBytes = 3 * static_cast<size_t>(f.bitmapMaxX + 1);
  std::vector<const uint8_t*> taps(static_cast<size_t>(n));
  // Without collected addresses a ScanLine address lasts until the next call: the rows of a
  // tap are copied first (distinct rows once each).
  std::vector<uint8_t> copies;
  std::vector<int> copyRow;
  std::vector<uint8_t> out(3 * static_cast<size_t>(std::max(x2 - x1, 0)));
  const bool report = !UseThread() && threadIndex == 0 && f.OnProgress;
  int last = -1;
  for (int y = y1; y <= y2; ++y) {
    if (collected) {
      for (int i = 0; i < n; ++i)
        taps[static_cast<size_t>(i)] =
            f.srcRows[static_cast<size_t>(std::clamp(y + f.coYMap[static_cast<size_t>(i)], 0, f.bitmapMaxY))];
    } else {
      copyRow.clear();
      for (int i = 0; i < n; ++i) {
        const int sy = std::clamp(y + f.coYMap[static_cast<size_t>(i)], 0, f.bitmapMaxY);
        auto it = std::find(copyRow.begin(), copyRow.end(), sy);
        if (it == copyRow.end()) {
          copyRow.push_back(sy);
          copies.resize(copyRow.size() * rowBytes);
          const void* src = f.bitmap->ScanLine(sy);
          uint8_t* dst = copies.data() + (copyRow.size() - 1) * rowBytes;
          if (src) std::memcpy(dst, src, rowBytes);
          else std::memset(dst, 0, rowBytes);
        }
      }
      for (int i = 0; i < n; ++i) {
        const int sy = std::clamp(y + f.coYMap[static_cast<size_t>(i)], 0, f.bitmapMaxY);
        const auto k = static_cast<size_t>(std::find(copyRow.begin(), copyRow.end(), sy) - copyRow.begin());
        taps[static_cast<size_t>(i)] = copies.data() + k * rowBytes;
      }
    }
    const int ry = y - f.region.Y1;
    uint8_t* dst = collected ? f.dstRows[static_cast<size_t>(ry)] : out.data();
    if (f.intShift >= 0 && f.intSmall)
      ConvolveRow<int16_t>(f, taps.data(), dst, x1, x2);
    else if (f.intShift >= 0)
      ConvolveRow<int32_t>(f, taps.data(), dst, x1, x2);
    else
      ConvolveRow<double>(f, taps.data(), dst, x1, x2);
    if (!collected) {
      if (void* d = f.newbmp->ScanLine(ry)) std::memcpy(d, out.data(), out.size());
    }
    if (report) {
      // Over the band's rows; a band of one row has nothing to divide and reports 100.
      const int per = y2 > y1 ? static_cast<int>(Trunc(static_cast<double>(y - y1) / (y2 - y1) * 100)) : 100;
      if (per != last) {
        percentage = last = per;
        DoProgress();
      }
    }
  }
}

void VXConvolve(TVXBitmap& Bitmap, const TVXRegion& Region, const std::vector<double>& Kernel, int KernelWidth,
                int KernelHeight, double Factor, const TVXProgressSink& Progress, int Threads) {
  if (Bitmap.PixelFormat() != vx24RGB || Factor == 0) return;
  if (*VXConvolveKernelProblem(Kernel.size(), KernelWidth, KernelHeight)) return;
  const TVXRegion r = VXClipRegion(Bitmap, Region);
  if (r.IsEmpty()) return;

  TConvolveSharedFields f;
  f.ksize = KernelWidth * KernelHeight;
  f.kernel.assign(Kernel.begin(), Kernel.begin() + f.ksize);
  f.factor = Factor;
  f.bitmap = &Bitmap;
  const int hy = KernelHeight / 2, hx = KernelWidth / 2;
  for (int dy = -hy; dy <= hy; ++dy)
    for (int dx = -hx; dx <= hx; ++dx) {
      f.coXMap.push_back(dx);
      f.coYMap.push_back(dy);
    }
  f.bitmapMaxX = Bitmap.Width() - 1;
  f.bitmapMaxY = Bitmap.Height() - 1;
  f.OnProgress = Progress.OnProgress;
  f.Sender = Progress.Sender;
  f.region = r;
  f.intShift = IntegerShift(f.kernel, f.ksize, f.intKernel);
  if (f.intShift >= 0) {
    int64_t total = 0;
    for (int32_t v : f.intKernel) total += v < 0 ? -int64_t{v} : v;
    f.intSmall = total * 255 <= 32767;  // every partial sum fits 16 bits
  }

  TVXBitmap newbmp;
  newbmp.SetLocation(Bitmap.Location() == vxTBitmap ? vxMemory : Bitmap.Location());
  if (!newbmp.Allocate(r.Width(), r.Height(), vx24RGB)) return;
  f.newbmp = &newbmp;
  TVXBitmapAccessGuard write(newbmp, TVXDataAccess{vxdWrite});

  int count = Threads > 0 ? Threads : VXGlobalSettings().ThreadsFor(Bitmap.Width(), Bitmap.Height());
  if (Bitmap.Location() == vxFile || Bitmap.IsVirtual() || newbmp.Location() == vxFile) count = 1;
  count = std::clamp(count, 1, r.Height());  // never more bands than rows
  if (count > 1) {
    for (int y = 0; y <= f.bitmapMaxY; ++y) f.srcRows.push_back(static_cast<const uint8_t*>(Bitmap.ScanLine(y)));
    for (int y = 0; y < r.Height(); ++y) f.dstRows.push_back(static_cast<uint8_t*>(newbmp.ScanLine(y)));
    if (std::find(f.srcRows.begin(), f.srcRows.end(), nullptr) != f.srcRows.end() ||
        std::find(f.dstRows.begin(), f.dstRows.end(), nullptr) != f.dstRows.end())
      return;
  }

  // Bands of (nearly) equal height, in order; band k covers rows Y1 + k H / count onwards.
  TVXThreadPool pool;
  const int64_t h = r.Height();
  for (int k = 0; k < count; ++k) {
    const int by1 = r.Y1 + static_cast<int>(h * k / count), by2 = r.Y1 + static_cast<int>(h * (k + 1) / count) - 1;
    pool.Add(std::make_unique<TConvolveThread>(count > 1, r.X1, by1, r.X2, by2, f, k));
  }
  pool.Join();
  newbmp.SetAccess(TVXDataAccess{vxdRead});
  newbmp.CopyRectTo(Bitmap, 0, 0, r.X1, r.Y1, r.Width(), r.Height(), false);
}

}  // namespace vx
