// Whole-image PNG decoding (see png_whole_read.h).
//
// Memory: the compressed data and the inflated rows live in blocks of pages mapped apart from
// the heap. The compressed block is reserved at the size of the rest of the file but only the
// pages the data fills are touched, and it is unmapped once inflated. While the rows are
// unfiltered into the bitmap, the pages of the inflated rows already converted are given back to
// the system, so that the bitmap's pages, touched as its rows are written, take their place: the
// peak stays near the image plus the compressed data.
#include "codecs/png/png_whole_read.h"

#include <libdeflate.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

#include "codecs/common/fields.h"
#include "codecs/common/image_size.h"
#include "codecs/png/png_unfilter.h"
#include "io/reader.h"
#include "base/thread_pool.h"
#include "settings/global_settings.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define VX_PNG_X86 1
#endif

namespace vx {

namespace {

// Inflated rows already converted are given back in steps of at least this many bytes.
constexpr size_t kReleaseStep = size_t(256) << 10;

// Anonymous pages mapped for one buffer; untouched pages take no memory.
class TPageBlock {
public:
  TPageBlock() = default;
  TPageBlock(const TPageBlock&) = delete;
  TPageBlock& operator=(const TPageBlock&) = delete;
  ~TPageBlock() { Free(); }

  bool Map(size_t Bytes) {
    Free();
    void* p = ::mmap(nullptr, Bytes ? Bytes : 1, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) return false;
    fData = static_cast<uint8_t*>(p);
    fSize = Bytes ? Bytes : 1;
    return true;
  }
  void Free() {
    if (fData) ::munmap(fData, fSize);
    fData = nullptr;
    fSize = 0;
    fReleased = 0;
  }
  // Gives the whole pages below Offset back to the system (they are not read again).
  void ReleaseBelow(size_t Offset) {
    static const size_t page = size_t(::sysconf(_SC_PAGESIZE));
    const size_t end = std::min(Offset, fSize) / page * page;
    if (end < fReleased + kReleaseStep) return;
    ::madvise(fData + fReleased, end - fReleased, MADV_DONTNEED);
    fReleased = end;
  }
  // Makes the pages writable in memory ahead of their first write, from the start, in steps,
  // until Stop is set: the page faults (and the kernel's zeroing) taken on this thread instead of
  // the one that writes. The contents are left as they are.
  void Prefault(const std::atomic<bool>& Stop) {
#ifdef MADV_POPULATE_WRITE
    constexpr size_t step = size_t(2) << 20;
    for (size_t at = 0; at < fSize && !Stop.load(std::memory_order_relaxed); at += step)
      if (::madvise(fData + at, std::min(step, fSize - at), MADV_POPULATE_WRITE) != 0) break;
#else
    (void)Stop;
#endif
  }
  uint8_t* Data() const { return fData; }

private:
  uint8_t* fData = nullptr;
  size_t fSize = 0;
  size_t fReleased = 0;
};

int SamplesOf(int ColorType) {
  switch (ColorType) {
    case 2: return 3;
    case 4: return 2;
    case 6: return 4;
    default: return 1;
  }
}

// Reads the run of IDAT chunks that begins with the data of the first one (at the stream's
// position) into Out, checking each CRC. Sets *Length to the data's bytes and TailPosition to the
// first chunk after the run. False when the run is not whole and clean.
bool GatherImageData(TVXStream& s, const TVXPngWholeImage& Image, TPageBlock& Out, size_t Reserved, size_t* Length,
                     int64_t& TailPosition) {
  static const uint8_t kIdat[4] = {'I', 'D', 'A', 'T'};
  uint8_t header[8];
  const int64_t data = s.Position();
  if (data < 8 || s.Seek(data - 8, soBeginning) != data - 8 || !VXReadExact(s, header, 8) ||
      std::memcmp(header + 4, kIdat, 4) != 0)
    return false;
  uint32_t length = VXGetU32BE(header);
  if (length > 0x7FFFFFFFu) return false;
  size_t total = 0;
  for (;;) {
    if (int64_t(length) > Image.ChunkLimit || length > Reserved - total) return false;
    if (!VXReadExact(s, Out.Data() + total, int64_t(length))) return false;
    uint8_t tail[12];  // the CRC, then the next chunk's header
    if (!VXReadExact(s, tail, 12)) return false;
    const uint32_t crc = libdeflate_crc32(libdeflate_crc32(0, kIdat, 4), Out.Data() + total, length);
    if (crc != VXGetU32BE(tail)) return false;
    total += length;
    if (std::memcmp(tail + 8, kIdat, 4) != 0) break;
    length = VXGetU32BE(tail + 4);
    if (length > 0x7FFFFFFFu) return false;
  }
  TailPosition = s.Position() - 8;
  *Length = total;
  return true;
}

// ---- rows into the bitmap -----------------------------------------------------------------

#ifdef VX_PNG_X86
// R, G, B to B, G, R, five pixels a step, while sixteen bytes can be loaded and stored.
__attribute__((target("ssse3"))) size_t SwapRGBSsse3(const uint8_t* s, uint8_t* d, size_t Pixels) {
  const __m128i order = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15);
  size_t x = 0;
  for (; x + 6 <= Pixels; x += 5) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x * 3));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x * 3), _mm_shuffle_epi8(v, order));
  }
  return x;
}
// R, G, B, A to B, G, R and A, four pixels a step, while sixteen bytes of B, G, R can be stored.
__attribute__((target("ssse3"))) size_t SplitRGBASsse3(const uint8_t* s, uint8_t* d, uint8_t* a, size_t Pixels) {
  const __m128i order = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, 3, 7, 11, 15);
  size_t x = 0;
  for (; x + 6 <= Pixels; x += 4) {
    const __m128i v = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x * 4)), order);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x * 3), v);
    const int alphas = _mm_cvtsi128_si32(_mm_srli_si128(v, 12));
    std::memcpy(a + x, &alphas, 4);
  }
  return x;
}
#endif

bool HaveSsse3() {
#ifdef VX_PNG_X86
  static const bool have = __builtin_cpu_supports("ssse3");
  return have;
#else
  return false;
#endif
}

// One unfiltered row (r) into the bitmap's row (d) and alpha row (a).
void ConvertRow(const TVXPngWholeImage& im, const uint8_t* r, uint8_t* d, uint8_t* a, size_t rowBytes) {
  const size_t w = size_t(im.Width);
  switch (im.Kind) {
    case TVXPngRowKind::Raw: {
      // A partial last byte keeps the bitmap's bits past the image, as libpng leaves them.
      const unsigned spare = unsigned(rowBytes * 8 - w * size_t(im.Depth));
      if (im.Depth >= 8 || spare == 0) {
        std::memcpy(d, r, rowBytes);
      } else {
        std::memcpy(d, r, rowBytes - 1);
        const uint8_t keep = uint8_t(0xFF << spare);
        d[rowBytes - 1] = uint8_t((r[rowBytes - 1] & keep) | (d[rowBytes - 1] & ~keep));
      }
      break;
    }
    case TVXPngRowKind::Swap16:
      for (size_t x = 0; x < w; ++x) {
        d[2 * x] = r[2 * x + 1];
        d[2 * x + 1] = r[2 * x];
      }
      break;
    case TVXPngRowKind::Bits: {
      auto* out = reinterpret_cast<TRGB*>(d);
      for (size_t x = 0; x < w; ++x) out[x] = im.Colors[(r[x >> 3] >> (7 - (x & 7))) & 1];
      break;
    }
    case TVXPngRowKind::RGB: {
      size_t x = 0;
#ifdef VX_PNG_X86
      if (HaveSsse3()) x = SwapRGBSsse3(r, d, w);
#endif
      for (; x < w; ++x) {
        d[3 * x] = r[3 * x + 2];
        d[3 * x + 1] = r[3 * x + 1];
        d[3 * x + 2] = r[3 * x];
      }
      break;
    }
    case TVXPngRowKind::RGBA: {
      size_t x = 0;
#ifdef VX_PNG_X86
      if (HaveSsse3()) x = SplitRGBASsse3(r, d, a, w);
#endif
      for (; x < w; ++x) {
        d[3 * x] = r[4 * x + 2];
        d[3 * x + 1] = r[4 * x + 1];
        d[3 * x + 2] = r[4 * x];
        a[x] = r[4 * x + 3];
      }
      break;
    }
    case TVXPngRowKind::Grey: {
      const int depth = im.Depth;
      if (depth >= 8) {
        const size_t step = size_t(depth / 8);
        for (size_t x = 0; x < w; ++x) d[3 * x] = d[3 * x + 1] = d[3 * x + 2] = r[x * step];
      } else {
        // Samples scaled to the full byte: 2-bit by 0x55, 4-bit by 0x11.
        const unsigned max = (1u << depth) - 1, scale = 255 / max, perByte = 8u / unsigned(depth);
        for (size_t x = 0; x < w; ++x) {
          const unsigned shift = unsigned(8 - depth) - unsigned(x % perByte) * unsigned(depth);
          const uint8_t v = uint8_t(((r[x / perByte] >> shift) & max) * scale);
          d[3 * x] = d[3 * x + 1] = d[3 * x + 2] = v;
        }
      }
      break;
    }
    case TVXPngRowKind::GreyAlpha: {
      const size_t step = size_t(im.Depth / 8);
      for (size_t x = 0; x < w; ++x) {
        d[3 * x] = d[3 * x + 1] = d[3 * x + 2] = r[2 * x * step];
        a[x] = r[(2 * x + 1) * step];
      }
      break;
    }
    case TVXPngRowKind::Palette: {
      const unsigned depth = unsigned(im.Depth), max = (1u << depth) - 1, perByte = 8u / depth;
      auto* out = reinterpret_cast<TRGB*>(d);
      for (size_t x = 0; x < w; ++x) {
        const unsigned i = depth == 8 ? r[x] : (r[x / perByte] >> (8 - depth - unsigned(x % perByte) * depth)) & max;
        out[x] = im.Colors[i];
        if (a) a[x] = im.Alphas[i];
      }
      break;
    }
  }
}

// Gives back the pages of a bitmap held in one block of memory, whose pixels are all about to be
// written: a bitmap reused from an earlier load would otherwise hold its old pixels in memory
// beside the inflated rows. Whole pages inside the block only.
void DropPixels(TVXBitmap* Bitmap, int Height) {
  if (!Bitmap) return;
  std::ptrdiff_t step = 0;
  uint8_t* first = Bitmap->RowBlock(step);
  if (!first || step == 0) return;
  uint8_t* start = step > 0 ? first : first + std::ptrdiff_t(Height - 1) * step;
  const size_t bytes = size_t(step > 0 ? step : -step) * size_t(Height);
  static const uintptr_t page = uintptr_t(::sysconf(_SC_PAGESIZE));
  const uintptr_t from = (reinterpret_cast<uintptr_t>(start) + page - 1) / page * page;
  const uintptr_t to = (reinterpret_cast<uintptr_t>(start) + bytes) / page * page;
  if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
}

struct TDecompressorFree {
  void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// Claims bytes of the load's budget for the life of the object.
class TClaim {
public:
  TClaim(TProgressRec& Budget) : fBudget(Budget) {}
  ~TClaim() { VXReleaseMemory(fBudget, fBytes); }
  bool Claim(int64_t Bytes, const char* What) {
    if (!VXClaimMemory(fBudget, Bytes, What)) return false;
    fBytes += Bytes;
    return true;
  }

private:
  TProgressRec& fBudget;
  int64_t fBytes = 0;
};

std::atomic<int64_t> gWholeImagesRead{0};

}  // namespace

int64_t VXPngWholeImagesRead() { return gWholeImagesRead.load(); }

int64_t VXPngStoredRowBytes(int Width, int Depth, int ColorType) {
  return (int64_t(Width) * Depth * SamplesOf(ColorType) + 7) / 8;
}

TVXPngWholeResult VXPngReadWhole(TVXStream& Stream, const TVXPngWholeImage& Image, TVXBitmap& Bitmap,
                                 TVXBitmap* Alpha, TProgressRec& Budget, TVXRowProgress& Progress,
                                 int64_t& TailPosition) {
  const auto declined = TVXPngWholeResult::Declined;
  const int64_t rowBytes = VXPngStoredRowBytes(Image.Width, Image.Depth, Image.ColorType);
  const int bpp = std::max(1, Image.Depth * SamplesOf(Image.ColorType) / 8);
  const int64_t rawBytes = (rowBytes + 1) * Image.Height;  // each row after its filter byte
  const int64_t compressedMax = VXBytesLeft(Stream);
  // The rows within the setting; they, the compressed data (at most the rest of the file), a row
  // of zeros and the bitmap itself within what is left of the load's budget. Otherwise libpng
  // decodes the file row by row.
  const int64_t rawBlock = rawBytes + int64_t(kVXPngUnfilterSlack) + 8;
  const int64_t zeroRow = rowBytes + int64_t(kVXPngUnfilterSlack);
  if (Image.Width <= 0 || Image.Height <= 0 || rawBytes > Image.MemoryLimit || compressedMax <= 0) return declined;
  const int64_t image = Bitmap.Rowlen() * Image.Height + (Alpha ? Alpha->Rowlen() * Image.Height : 0);
  if (image + rawBlock + compressedMax + zeroRow > VXMemoryLeft(Budget)) return declined;
  TClaim claim(Budget);
  if (!claim.Claim(rawBlock + compressedMax + zeroRow, "the PNG image data")) return declined;

  TPageBlock compressed, raw;
  if (!compressed.Map(size_t(compressedMax)) || !raw.Map(size_t(rawBlock))) return declined;
  size_t length = 0;
  if (!GatherImageData(Stream, Image, compressed, size_t(compressedMax), &length, TailPosition)) return declined;

  // 1-bit rows keep the bitmap's bits past the image's width: those bitmaps keep their pages.
  if (!(Image.Kind == TVXPngRowKind::Raw && Image.Depth < 8)) {
    DropPixels(&Bitmap, Image.Height);
    DropPixels(Alpha, Image.Height);
  }

  // One zlib stream that inflates to exactly the rows, every byte of the run its own. With two
  // threads the other one faults the rows' pages in ahead of the inflate.
  const int threads = std::min(2, VXGlobalSettings().ThreadsFor(Image.Width, Image.Height));
  {
    std::unique_ptr<libdeflate_decompressor, TDecompressorFree> d(libdeflate_alloc_decompressor());
    if (!d) return declined;
    size_t in = 0, out = 0;
    libdeflate_result r = LIBDEFLATE_BAD_DATA;
    auto inflate = [&] {
      r = libdeflate_zlib_decompress_ex(d.get(), compressed.Data(), length, raw.Data(), size_t(rawBytes), &in, &out);
    };
    if (threads < 2) {
      inflate();
    } else {
      std::atomic<bool> inflated{false};
      VXRunOnThreads(2, [&](int Index) {
        if (Index == 1) return raw.Prefault(inflated);
        inflate();
        inflated.store(true);
      });
    }
    if (r != LIBDEFLATE_SUCCESS || in != length || out != size_t(rawBytes)) return declined;
  }
  compressed.Free();
  for (int64_t y = 0; y < Image.Height; ++y)
    if (raw.Data()[y * (rowBytes + 1)] >= 5) return declined;  // libpng's "bad adaptive filter value"

  std::vector<uint8_t> zeros(size_t(zeroRow), 0);
  const size_t n = size_t(rowBytes), stride = n + 1;
  const int height = Image.Height;
  // Converting a row written to the bitmap, then the inflated rows above it given back. False
  // when the bitmap gives no row.
  auto convert = [&](int y) {
    auto* d = static_cast<uint8_t*>(Bitmap.ScanLine(y));
    uint8_t* a = Alpha ? static_cast<uint8_t*>(Alpha->ScanLine(y)) : nullptr;
    if (!d || (Alpha && !a)) return false;
    ConvertRow(Image, raw.Data() + size_t(y) * stride + 1, d, a, n);
    raw.ReleaseBelow(size_t(y) * stride);
    return true;
  };
  auto unfilter = [&](int y) {
    uint8_t* row = raw.Data() + size_t(y) * stride;
    VXPngUnfilterRow(row[0], row + 1, y ? row - stride + 1 : zeros.data(), n, bpp);
  };

  // Unfiltering goes row after row. With two threads the caller's unfilters and reports
  // progress while the other converts the rows behind it into the bitmap (its pages touched
  // there, the inflated rows given back there).
  bool rowless = false, stopped = false;
  if (threads < 2) {
    for (int y = 0; y < height && !stopped && !rowless; ++y) {
      unfilter(y);
      rowless = !convert(y);
      stopped = !rowless && !Progress.Step(y + 1);
    }
  } else {
    std::atomic<int> unfiltered{0};
    std::atomic<bool> quit{false};
    VXRunOnThreads(2, [&](int Index) {
      if (Index == 0) {
        for (int y = 0; y < height && !quit.load(std::memory_order_relaxed); ++y) {
          unfilter(y);
          unfiltered.store(y + 1, std::memory_order_release);
          if (!Progress.Step(y + 1)) {
            stopped = true;
            quit.store(true);
          }
        }
        return;
      }
      for (int y = 0; y < height; ++y) {
        while (unfiltered.load(std::memory_order_acquire) <= y) {
          if (quit.load()) return;
          std::this_thread::yield();
        }
        if (!convert(y)) {
          rowless = true;
          quit.store(true);
          return;
        }
      }
    });
  }
  if (rowless) {
    VXAbort(Budget, "the image rows cannot be written");
    return TVXPngWholeResult::Stopped;
  }
  if (stopped) return TVXPngWholeResult::Stopped;
  ++gWholeImagesRead;
  return TVXPngWholeResult::Done;
}

}  // namespace vx
