#include "codecs/tiff/tiff_fetch.h"

#include "codecs/common/packbits.h"
#include "codecs/tiff/tiff_ccitt.h"
#include "codecs/tiff/tiff_fetch_codecs.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VX_TIFF_SSSE3 1
#endif

namespace vx {

namespace {

// Uncompressed rows: used in place where the whole row was read and needs no change; copied
// otherwise (bit order reversed for FillOrder 2). Bytes past the end of what was read (a short
// strip, a truncated file) are zero.
bool FetchUncompressed(const TTIFFReaderContext& C, TTIFFStripState& S, int64_t, int64_t RowLength, int64_t,
                       uint8_t* Buffer, const uint8_t*& RowOut) {
  const int64_t at = S.Consumed;
  S.Consumed += RowLength;
  const bool reverse = C.FillOrder == 2 && C.BitsPerSample <= 8;
  if (!reverse && at >= 0 && RowLength <= S.Size - at) {
    RowOut = S.Data + at;
    return true;
  }
  const int64_t have = std::clamp<int64_t>(S.Size - at, 0, RowLength);
  if (have > 0) std::memcpy(Buffer, S.Data + at, static_cast<size_t>(have));
  std::memset(Buffer + have, 0, static_cast<size_t>(RowLength - have));
  if (reverse)
    for (int64_t i = 0; i < have; ++i) Buffer[i] = VXReverseBits(Buffer[i]);
  RowOut = Buffer;
  return true;
}

// One row per compression; the decompressors add theirs here.
constexpr TTIFFDecompressor kDecompressors[] = {
    {1, &FetchUncompressed, nullptr},
    {2, &VXTIFFFetchModifiedHuffman, nullptr},
    {3, &VXTIFFFetchGroup3, nullptr},
    {4, &VXTIFFFetchGroup4, nullptr},
    {5, &VXTIFFFetchLZW, &VXTIFFReleaseLZW},
    {8, &VXTIFFFetchDeflate, nullptr},
    {32946, &VXTIFFFetchDeflate, nullptr},
    {32773, &VXTIFFFetchPackBits, nullptr},
};

template <class T, class Get, class Put>
void UndoPredictor(uint8_t* Row, int64_t Width, int Samples, Get get, Put put) {
  const int64_t n = Width * Samples;
  for (int64_t i = Samples; i < n; ++i) {
    const T v = static_cast<T>(get(Row + i * sizeof(T)) + get(Row + (i - Samples) * sizeof(T)));
    put(Row + i * sizeof(T), v);
  }
}

// The 8-bit predictor of 1 to 4 samples with one running sum per sample held in a register
// (the sums proceed side by side, and no store through the row can touch them).
void UndoPredictor8(uint8_t* Row, int64_t Width, int Samples) {
  uint8_t* p = Row;
  uint8_t* const end = Row + Width * Samples;
  uint8_t s0 = p[0], s1 = Samples > 1 ? p[1] : 0, s2 = Samples > 2 ? p[2] : 0, s3 = Samples > 3 ? p[3] : 0;
  p += Samples;
  switch (Samples) {
    case 1:
      for (; p < end; ++p) *p = s0 = static_cast<uint8_t>(s0 + *p);
      break;
    case 2:
      for (; p < end; p += 2) {
        p[0] = s0 = static_cast<uint8_t>(s0 + p[0]);
        p[1] = s1 = static_cast<uint8_t>(s1 + p[1]);
      }
      break;
    case 3:
      for (; p < end; p += 3) {
        p[0] = s0 = static_cast<uint8_t>(s0 + p[0]);
        p[1] = s1 = static_cast<uint8_t>(s1 + p[1]);
        p[2] = s2 = static_cast<uint8_t>(s2 + p[2]);
      }
      break;
    default:
      for (; p < end; p += 4) {
        p[0] = s0 = static_cast<uint8_t>(s0 + p[0]);
        p[1] = s1 = static_cast<uint8_t>(s1 + p[1]);
        p[2] = s2 = static_cast<uint8_t>(s2 + p[2]);
        p[3] = s3 = static_cast<uint8_t>(s3 + p[3]);
      }
      break;
  }
}

void Predict(const TTIFFReaderContext& C, uint8_t* Row, int64_t Width, int Samples) {
  const bool le = C.LittleEndian;
  switch (C.BitsPerSample) {
    case 8:
      if (Samples >= 1 && Samples <= 4) {
        UndoPredictor8(Row, Width, Samples);
        break;
      }
      UndoPredictor<uint8_t>(Row, Width, Samples, [](const uint8_t* p) { return *p; },
                             [](uint8_t* p, uint8_t v) { *p = v; });
      break;
    case 16:
      UndoPredictor<uint16_t>(
          Row, Width, Samples,
          [le](const uint8_t* p) { return static_cast<uint16_t>(le ? p[0] | p[1] << 8 : p[0] << 8 | p[1]); },
          [le](uint8_t* p, uint16_t v) {
            p[le ? 0 : 1] = static_cast<uint8_t>(v);
            p[le ? 1 : 0] = static_cast<uint8_t>(v >> 8);
          });
      break;
    case 32:
      UndoPredictor<uint32_t>(
          Row, Width, Samples,
          [le](const uint8_t* p) {
            uint32_t v = 0;
            for (int k = 0; k < 4; ++k) v = v << 8 | p[le ? 3 - k : k];
            return v;
          },
          [le](uint8_t* p, uint32_t v) {
            for (int k = 0; k < 4; ++k) p[le ? k : 3 - k] = static_cast<uint8_t>(v >> (8 * k));
          });
      break;
    default: break;
  }
}

// Grey samples of Bits bits as 8 bits: 4 and 2 bits exactly (x 17, x 85), 7 bits doubled, the
// other depths rounded to the full range.
uint8_t GreyLevel(unsigned v, int Bits) {
  switch (Bits) {
    case 2: return static_cast<uint8_t>(v * 85);
    case 4: return static_cast<uint8_t>(v * 17);
    case 7: return static_cast<uint8_t>(v * 2);
    default: {
      const unsigned max = (1u << Bits) - 1;
      return static_cast<uint8_t>((v * 255 + max / 2) / max);
    }
  }
}

#ifdef VX_TIFF_SSSE3
bool HasSSSE3() {
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
}

// The predictor of 8-bit RGB undone four pixels (12 bytes) at a time: in a register the sums of
// the four pixels come from two shifted adds (by one pixel, then by two), plus the sums carried
// from the pixel before, which are the last of the four spread over the register for the next
// step; then red and blue change places. Each step reads and writes 16 bytes, so the loop stops
// while 16 bytes of the row remain from the step's first pixel (the four bytes past its pixels
// are written over by the next step or the caller's tail). Returns the pixels done.
__attribute__((target("ssse3"))) int64_t UndoPredictorToBGRSSSE3(const uint8_t* In, uint8_t* Out, int64_t Count) {
  const __m128i spread = _mm_setr_epi8(9, 10, 11, 9, 10, 11, 9, 10, 11, 9, 10, 11, 9, 10, 11, 9);
  const __m128i swap = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 12, 13, 14, 15);
  __m128i carry = _mm_setzero_si128();
  int64_t x = 0;
  for (; 3 * x + 16 <= 3 * Count; x += 4) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(In + 3 * x));
    v = _mm_add_epi8(v, _mm_slli_si128(v, 3));
    v = _mm_add_epi8(v, _mm_slli_si128(v, 6));
    v = _mm_add_epi8(v, carry);
    carry = _mm_shuffle_epi8(v, spread);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Out + 3 * x), _mm_shuffle_epi8(v, swap));
  }
  return x;
}
#endif

}  // namespace

const TTIFFDecompressor* VXTIFFDecompressor(int Compression) {
  for (const TTIFFDecompressor& d : kDecompressors)
    if (d.Compression == Compression) return &d;
  return nullptr;
}

int64_t VXTIFFRowBytes(int BitsPerSample, int Samples, int64_t Width) {
  return (int64_t(BitsPerSample) * Samples * Width + 7) / 8;
}

bool VXTIFFPredictsIntoBGR(const TTIFFReaderContext& C) {
  return C.Predictor == 2 && (C.Compression == 5 || C.Compression == 8 || C.Compression == 32946) &&
         C.BitsPerSample == 8 && C.SamplesPerPixel == 3;
}

void VXTIFFUndoPredictorToBGR(const uint8_t* In, uint8_t* Out, int64_t Count) {
  int64_t x = 0;
  uint8_t r = 0, g = 0, b = 0;  // the running sums, from the pixel before x
#ifdef VX_TIFF_SSSE3
  if (HasSSSE3()) {
    x = UndoPredictorToBGRSSSE3(In, Out, Count);
    if (x > 0) {
      b = Out[3 * x - 3];
      g = Out[3 * x - 2];
      r = Out[3 * x - 1];
    }
  }
#endif
  // The running sums stay in registers; each pixel is read once and written once.
  for (In += 3 * x, Out += 3 * x; x < Count; ++x, In += 3, Out += 3) {
    r = static_cast<uint8_t>(r + In[0]);
    g = static_cast<uint8_t>(g + In[1]);
    b = static_cast<uint8_t>(b + In[2]);
    Out[0] = b;
    Out[1] = g;
    Out[2] = r;
  }
}

const uint8_t* VXTIFFNormaliseRow(const TTIFFReaderContext& C, const uint8_t* In, int64_t Width, int Samples,
                                  uint8_t* Out) {
  const int bits = C.BitsPerSample;
  const bool grey = C.PhotometricInterpretation == 0 || C.PhotometricInterpretation == 1;
  if (bits > 1 && bits < 8) {
    const int64_t n = Width * Samples;
    // From the end backwards, so that Out may be the buffer In points at.
    for (int64_t i = n - 1; i >= 0; --i) {
      const int64_t bit = i * bits;
      unsigned v = 0;
      for (int k = 0; k < bits; ++k) {
        const int64_t b = bit + k;
        v = v << 1 | ((In[b >> 3] >> (7 - (b & 7))) & 1);
      }
      Out[i] = grey ? GreyLevel(v, bits) : static_cast<uint8_t>(v);
    }
    return Out;
  }
  const bool predict = C.Predictor == 2 && (C.Compression == 5 || C.Compression == 8 || C.Compression == 32946) &&
                       (bits == 8 || bits == 16 || bits == 32);
  if (!predict) return In;
  const int64_t bytes = Width * Samples * (bits / 8);
  if (Out != In) std::memmove(Out, In, static_cast<size_t>(bytes));
  Predict(C, Out, Width, Samples);
  return Out;
}

}  // namespace vx
