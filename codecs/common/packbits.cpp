#include "codecs/common/packbits.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vx {

uint8_t VXReverseBits(uint8_t b) {
  b = static_cast<uint8_t>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
  b = static_cast<uint8_t>((b & 0xCC) >> 2 | (b & 0x33) << 2);
  return static_cast<uint8_t>((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

namespace {

#if defined(__SSE2__)
// Decodes codes while Continue(in, out) holds, each in one 64-byte step, or two when it is longer
// than 64 bytes (rare in photographs and graphics; a loop of shorter steps mispredicts its exit
// for most codes). A code reads at most 128 bytes past its header
// and writes at most 128 bytes from its first output byte; whatever lands past the code's end is
// overwritten by the following codes. With Clamp the code may be cut by the end of the source
// (a literal keeps what is there, a run without its value stops) and may pass the end of the
// destination (the caller drops the excess); without it Continue guarantees every code is whole.
template <bool Clamp, class TContinue>
void UnpackSteps(const uint8_t* Src, size_t SrcSize, uint8_t* Dst, size_t& In, size_t& Out, TContinue Continue) {
  size_t in = In, out = Out;
  const auto copy64 = [](uint8_t* d, const uint8_t* s) {
    const auto load = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    const __m128i a = load(s), b = load(s + 16), c = load(s + 32), e = load(s + 48);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), a);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16), b);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 32), c);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 48), e);
  };
  const auto fill64 = [](uint8_t* d, __m128i v) {
    for (int i = 0; i < 64; i += 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), v);
  };
  while (Continue(in, out)) {
    const unsigned h = Src[in];
    const uint8_t* s = Src + in + 1;
    uint8_t* d = Dst + out;
    if (h < 128) {
      const size_t count = h + 1;
      copy64(d, s);
      if (count > 64) copy64(d + 64, s + 64);
      out += Clamp ? std::min(count, SrcSize - in - 1) : count;
      in += count + 1;
    } else if (h > 128) {
      if (Clamp && SrcSize - in < 2) {
        ++in;  // the header is consumed, as a run without its value is
        break;
      }
      const size_t count = 257 - h;
      const __m128i v = _mm_set1_epi8(static_cast<char>(s[0]));
      fill64(d, v);
      if (count > 64) fill64(d + 64, v);
      in += 2;
      out += count;
    } else {
      ++in;  // 128: no operation
    }
  }
  In = in;
  Out = out;
}
#endif

}  // namespace

TVXPackBitsResult VXUnpackBits(const uint8_t* Src, size_t SrcSize, uint8_t* Dst, size_t DstSize,
                               bool ReverseBits) {
  size_t in = 0, out = 0;
  const auto fix = [ReverseBits](uint8_t b) { return ReverseBits ? VXReverseBits(b) : b; };
#if defined(__SSE2__)
  // Far from both ends every code fits whole: header and 128 bytes in the source, 128 bytes in
  // the destination.
  if (!ReverseBits)
    UnpackSteps<false>(Src, SrcSize, Dst, in, out,
                       [=](size_t i, size_t o) { return SrcSize - i > 128 && DstSize - o >= 128; });
#endif
  while (out < DstSize && in < SrcSize) {
    const int n = static_cast<int8_t>(fix(Src[in++]));
    if (n >= 0) {
      const size_t count = std::min<size_t>(static_cast<size_t>(n) + 1, SrcSize - in);
      const size_t kept = std::min(count, DstSize - out);
      if (ReverseBits) {
        for (size_t i = 0; i < kept; ++i) Dst[out + i] = VXReverseBits(Src[in + i]);
      } else {
        std::memcpy(Dst + out, Src + in, kept);
      }
      in += count;
      out += kept;
    } else if (n != -128) {
      if (in >= SrcSize) break;
      const uint8_t value = fix(Src[in++]);
      const size_t kept = std::min(static_cast<size_t>(1 - n), DstSize - out);
      std::memset(Dst + out, value, kept);
      out += kept;
    }
  }
  return {in, out};
}

TVXPackBitsResult VXUnpackBitsPadded(const uint8_t* Src, size_t SrcSize, uint8_t* Dst, size_t DstSize) {
#if defined(__SSE2__)
  size_t in = 0, out = 0;
  UnpackSteps<true>(Src, SrcSize, Dst, in, out, [=](size_t i, size_t o) { return i < SrcSize && o < DstSize; });
  return {std::min(in, SrcSize), std::min(out, DstSize)};
#else
  return VXUnpackBits(Src, SrcSize, Dst, DstSize);
#endif
}

void VXPackBits(const uint8_t* Src, size_t Size, std::vector<uint8_t>& Out) {
  size_t i = 0, literal = 0;  // literal: where the pending literal bytes start
  auto flushLiteral = [&](size_t End) {
    while (literal < End) {
      const size_t n = End - literal < 128 ? End - literal : 128;
      Out.push_back(uint8_t(n - 1));
      Out.insert(Out.end(), Src + literal, Src + literal + n);
      literal += n;
    }
  };
  while (i < Size) {
    size_t run = 1;
    while (i + run < Size && run < 128 && Src[i + run] == Src[i]) ++run;
    if (run >= 3) {
      flushLiteral(i);
      Out.push_back(uint8_t(257 - run));  // -(run - 1) as a byte
      Out.push_back(Src[i]);
      i += run;
      literal = i;
    } else {
      i += run;
    }
  }
  flushLiteral(Size);
}

}  // namespace vx
