// TVXBitmap: the raw record (layout in raw_record.h), written from and read into a bitmap.
// The reader takes another program's bytes when it pastes, so it trusts nothing: every count and
// size is checked against what the record can still hold before anything is allocated.
#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/stream.h"
#include "bitmap/bitmap.h"
#include "bitmap/raw_record.h"
#include "settings/global_settings.h"

namespace vx {

static_assert(sizeof(TVXRawRecordInfo::ChannelOffset) == 4 * sizeof(int32_t));
static_assert(std::endian::native == std::endian::little, "the record's fields are stored as they lie in memory");

namespace {

// Records beyond this size are copied with stores that bypass the cache: the bytes will not be
// read again soon, and a cached store first reads every destination line it writes.
constexpr int64_t kStreamingCopyBytes = int64_t(16) << 20;

// memcpy, with non-temporal stores when Streaming. Callers end a run of streaming copies with
// EndStreaming, which orders the stores before anything that follows.
void CopyBytes(void* Dest, const void* Src, size_t Count, bool Streaming) {
#if defined(__SSE2__)
  if (Streaming && Count >= 256) {
    auto* d = static_cast<uint8_t*>(Dest);
    auto* s = static_cast<const uint8_t*>(Src);
    const size_t head = (16 - (reinterpret_cast<uintptr_t>(d) & 15)) & 15;
    std::memcpy(d, s, head);
    d += head;
    s += head;
    Count -= head;
    for (; Count >= 64; Count -= 64, d += 64, s += 64) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
      const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 32));
      const __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 48));
      _mm_stream_si128(reinterpret_cast<__m128i*>(d), a);
      _mm_stream_si128(reinterpret_cast<__m128i*>(d + 16), b);
      _mm_stream_si128(reinterpret_cast<__m128i*>(d + 32), c);
      _mm_stream_si128(reinterpret_cast<__m128i*>(d + 48), e);
    }
    std::memcpy(d, s, Count);
    return;
  }
#endif
  (void)Streaming;
  std::memcpy(Dest, Src, Count);
}

void EndStreaming() {
#if defined(__SSE2__)
  _mm_sfence();
#endif
}

// Where a record is read from: a block of known size, or a stream (whose size may be unknown).
class TRawSource {
public:
  TRawSource(const void* Buffer, int64_t BufferSize, TVXStream* Stream)
      : fBuf(static_cast<const uint8_t*>(Buffer)), fLeft(Buffer ? std::max<int64_t>(BufferSize, 0) : 0),
        fStream(Buffer ? nullptr : Stream) {
    if (fStream) {
      const int64_t pos = fStream->Position();
      const int64_t size = pos >= 0 ? fStream->Size() : -1;
      fLeft = size >= pos && pos >= 0 ? size - pos : -1;
    }
  }
  bool Valid() const { return fBuf || fStream; }
  // Rows copied out of a large block bypass the cache (the caller ends with EndStreaming).
  bool Streaming = false;
  // Bytes still to come, or -1 when the stream cannot tell.
  int64_t Left() const { return fLeft; }
  // Whether Count more bytes may be there (always when the size is unknown).
  bool Holds(int64_t Count) const { return Count >= 0 && (fLeft < 0 || Count <= fLeft); }
  // The byte Offset bytes ahead, or -1 when the block does not hold it (streams cannot peek).
  int Peek(int64_t Offset) const { return fBuf && Offset >= 0 && Offset < fLeft ? fBuf[Offset] : -1; }
  bool Read(void* Dest, int64_t Count) {
    if (Count < 0 || !Holds(Count)) return false;
    if (fBuf) {
      if (Count) CopyBytes(Dest, fBuf, size_t(Count), Streaming);
      fBuf += Count;
    } else {
      int64_t done = 0;
      auto* d = static_cast<uint8_t*>(Dest);
      while (done < Count) {
        const int64_t n = fStream->Read(d + done, Count - done);
        if (n <= 0) return false;
        done += n;
      }
    }
    if (fLeft >= 0) fLeft -= Count;
    return true;
  }

private:
  const uint8_t* fBuf;
  int64_t fLeft;
  TVXStream* fStream;
};

// Where a record is written: a caller's block, or a stream.
class TRawSink {
public:
  TRawSink(void* Buffer, TVXStream* Stream) : fBuf(static_cast<uint8_t*>(Buffer)), fStream(Buffer ? nullptr : Stream) {}
  // Rows copied into a large block bypass the cache (the caller ends with EndStreaming).
  bool Streaming = false;
  void Write(const void* Src, int64_t Count) {
    if (Count <= 0) return;
    if (fBuf) {
      CopyBytes(fBuf, Src, size_t(Count), Streaming);
      fBuf += Count;
    } else {
      fStream->WriteBuffer(Src, Count);
    }
  }
  void Zeros(int64_t Count) {
    if (Count <= 0) return;
    if (fBuf) {
      std::memset(fBuf, 0, size_t(Count));
      fBuf += Count;
    } else {
      const std::vector<uint8_t> z(size_t(Count), 0);
      fStream->WriteBuffer(z.data(), Count);
    }
  }
  // Grows the stream, when it is shorter, to hold Count more bytes from its position; a stream
  // that cannot be sized is written anyway.
  void Reserve(int64_t Count) {
    if (fBuf || Count <= 0) return;
    try {
      const int64_t pos = fStream->Position();
      if (pos >= 0 && fStream->Size() < pos + Count) fStream->SetSize(pos + Count);
      fStream->SetPosition(pos);
    } catch (...) {
    }
  }

private:
  uint8_t* fBuf;
  TVXStream* fStream;
};

// Writes Height rows of RecordLen bytes from Rows (rows of its own length, shorter ones padded
// with zeros).
void WriteRows(TRawSink& Sink, TVXBitmap& Rows, int Height, int64_t RecordLen) {
  const int64_t own = Rows.Rowlen();
  const int64_t n = std::min(own, RecordLen);
  TVXBitmapAccessGuard guard(Rows, TVXDataAccess{vxdRead});
  for (int y = 0; y < Height; ++y) {
    const void* row = y < Rows.Height() ? Rows.ScanLine(y) : nullptr;
    if (row)
      Sink.Write(row, n);
    else
      Sink.Zeros(n);
    Sink.Zeros(RecordLen - n);
  }
}

// Reads Height rows of RecordLen bytes into Rows (rows of its own length: a longer record row
// is cut, a shorter one leaves the rest of the row as it was). False on a short read.
bool ReadRows(TRawSource& Source, TVXBitmap& Rows, int Height, int64_t RecordLen) {
  const int64_t own = Rows.Rowlen();
  TVXBitmapAccessGuard guard(Rows, own >= RecordLen ? TVXDataAccess{vxdWrite} : TVXDataAccess{vxdRead, vxdWrite});
  std::vector<uint8_t> spare;
  if (own < RecordLen) spare.resize(size_t(RecordLen));
  for (int y = 0; y < Height; ++y) {
    auto* row = static_cast<uint8_t*>(Rows.ScanLine(y));
    if (!row) return false;
    if (own >= RecordLen) {
      if (!Source.Read(row, RecordLen)) return false;
    } else {
      if (!Source.Read(spare.data(), RecordLen)) return false;
      std::memcpy(row, spare.data(), size_t(own));
    }
  }
  return true;
}

int64_t RecordRowLen(int Width, TVXPixelFormat Format, int Alignment) {
  return VXComputeRowLen(Width, BitsOf(Format), Alignment);
}

int64_t AlphaRowLen(int Width) { return VXComputeRowLen(Width, 8, kVXRawAlphaAlignment); }

}  // namespace

int64_t TVXBitmap::CalcRAWSize() {
  const int64_t h = std::max(Height(), 0);
  int64_t size = RecordRowLen(Width(), PixelFormat(), fBitAlignment) * h +
                 3 * static_cast<int64_t>(fRGBPalette.size()) + kVXRawFixedBytes;
  if (fAlphaChannel) size += AlphaRowLen(Width()) * h + 1;
  return size;
}

void TVXBitmap::SaveRAWToBufferOrStream(void* Buffer, TVXStream* Stream, bool StreamHasSize) {
  if (!Buffer && !Stream) return;
  TRawSink sink(Buffer, Stream);
  const int w = Width(), h = std::max(Height(), 0);
  const TVXPixelFormat pf = PixelFormat();

  TVXRawRecordHead head{};
  std::memcpy(head.Magic, kVXRawMagic, sizeof head.Magic);
  head.Version = 0;
  head.PaletteCount = static_cast<int32_t>(fRGBPalette.size());
  sink.Write(&head, sizeof head);
  sink.Write(fRGBPalette.data(), 3 * static_cast<int64_t>(fRGBPalette.size()));

  TVXRawRecordInfo info{};
  info.Width = w;
  info.Height = h;
  info.PixelFormat = pf;
  info.Full = fFull ? 1 : 0;
  info.PaletteUsed = fPaletteUsed;
  info.BlackValue = fBlackValue;
  info.WhiteValue = fWhiteValue;
  std::memcpy(info.ChannelOffset, fChannelOffset, sizeof fChannelOffset);  // a packed field: no typed access
  info.EnableChannelOffset = fEnableChannelOffset ? 1 : 0;
  info.Contrast = fContrast;
  info.BitAlignment = fBitAlignment;
  sink.Write(&info, sizeof info);

  const int64_t r = RecordRowLen(w, pf, fBitAlignment);
  if (StreamHasSize) sink.Reserve(r * h);
  sink.Streaming = Buffer && CalcRAWSize() >= kStreamingCopyBytes;
  WriteRows(sink, *this, h, r);

  const uint8_t a = fAlphaChannel ? 1 : 0;
  sink.Write(&a, 1);
  if (fAlphaChannel) {
    const int64_t ra = AlphaRowLen(w);
    if (StreamHasSize) sink.Reserve(ra * h);
    WriteRows(sink, *fAlphaChannel, h, ra);
    const uint8_t full = fAlphaChannel->Full() ? 1 : 0;
    sink.Write(&full, 1);
  }
  if (sink.Streaming) EndStreaming();
}

bool TVXBitmap::LoadRAWFromBufferOrStream(const void* Buffer, TVXStream* Stream, int64_t BufferSize) {
  TRawSource src(Buffer, BufferSize, Stream);
  if (!src.Valid()) return false;
  TVXRawRecordHead head;
  if (!src.Read(&head, sizeof head) || std::memcmp(head.Magic, kVXRawMagic, sizeof head.Magic) != 0) return false;
  // From here on the record is ours: whatever happens, the bitmap ends not modified.
  struct TEndUnmodified {
    TVXBitmap& b;
    ~TEndUnmodified() { b.SetModified(false); }
  } endUnmodified{*this};

  if (head.Version < 0) return false;
  if (head.PaletteCount < 0 || head.PaletteCount > kVXRawMaxPalette) return false;
  std::vector<TRGB> palette(size_t(head.PaletteCount));
  if (!src.Read(palette.data(), 3 * int64_t(head.PaletteCount))) return false;

  TVXRawRecordInfo info;
  if (!src.Read(&info, sizeof info)) return false;
  if (info.BitAlignment <= 0 || info.BitAlignment % 8 != 0) return false;
  if (info.PixelFormat == vxnull || info.PixelFormat >= VXPixelFormatCount) return false;
  if (info.Width <= 0 || info.Height <= 0) return false;
  const int64_t limit = VXGlobalSettings().MaxImagePixels();
  if (info.Width > limit || info.Height > limit || int64_t(info.Width) * info.Height > limit) return false;
  const auto pf = static_cast<TVXPixelFormat>(info.PixelFormat);
  const int64_t r = RecordRowLen(info.Width, pf, info.BitAlignment);
  const int64_t ra = AlphaRowLen(info.Width);
  const int64_t h = info.Height;
  // A row beyond 2 GB is no image; below that, rows times height cannot overflow 64 bits.
  if (r > INT32_MAX || !src.Holds(r * h + 1)) return false;
  // A block says now whether the alpha flag and the alpha rows are there.
  if (const int flag = src.Peek(r * h); flag >= 0) {
    if (flag > 1 || (flag == 1 && !src.Holds(r * h + 1 + ra * h + 1))) return false;
  }

  if (info.BitAlignment != fBitAlignment) {
    SetBitAlignment(info.BitAlignment);
    fFullReallocate = true;  // the rows change length even when size and format stay
  }
  if (!Allocate(info.Width, info.Height, pf)) return false;
  fPaletteUsed = info.PaletteUsed;
  fBlackValue = info.BlackValue;
  fWhiteValue = info.WhiteValue;
  std::memcpy(fChannelOffset, info.ChannelOffset, sizeof fChannelOffset);
  fEnableChannelOffset = info.EnableChannelOffset != 0;
  fContrast = info.Contrast;
  if (head.PaletteCount > 0) {
    // A palette image indexes 256 entries whatever the record carried.
    if (pf == vx8p) palette.resize(kVXRawMaxPalette, TRGB{0, 0, 0});
    fRGBPalette = std::move(palette);
    PushPaletteToTBitmap();
  }

  src.Streaming = Buffer && BufferSize >= kStreamingCopyBytes;
  struct TEndStreaming {
    bool On;
    ~TEndStreaming() {
      if (On) EndStreaming();
    }
  } endStreaming{src.Streaming};
  if (!ReadRows(src, *this, info.Height, r)) return false;
  uint8_t a = 0;
  if (!src.Read(&a, 1) || a > 1) return false;
  if (a == 1) {
    if (!src.Holds(ra * h + 1)) return false;
    FreeAlphaChannel();  // a fresh channel has the record's row alignment
    TVXBitmap* alpha = GetAlphaChannel();
    if (!alpha || alpha->Width() != info.Width || alpha->Height() != info.Height) return false;
    if (!ReadRows(src, *alpha, info.Height, ra)) return false;
    uint8_t full = 0;
    if (!src.Read(&full, 1)) return false;
    alpha->SetFull(full != 0);
  } else {
    FreeAlphaChannel();
  }
  fFull = info.Full != 0;  // set last: the alpha channel's creation must not reset it
  return true;
}

}  // namespace vx
