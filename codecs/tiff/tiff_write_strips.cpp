// The strips of a TIFF page (see tiff_write_strips.h).
#include "codecs/tiff/tiff_write_strips.h"

#include <libdeflate.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <new>

#include "codecs/common/packbits.h"
#include "codecs/common/row_progress.h"
#include "codecs/tiff/tiff_ccitt_encode.h"
#include "codecs/tiff/tiff_lzw_encode.h"
#include "codecs/tiff/tiff_write_jpeg.h"
#include "base/thread_pool.h"
#include "settings/global_settings.h"

namespace vx {

namespace {

constexpr int64_t kStripBytes = 64 << 10;
constexpr size_t kWriteBytes = size_t(4) << 20;
// Strips coded at once per thread: enough that the threads' work evens out.
constexpr int kStripsPerThread = 4;

// A strip or a tile: Rows rows of the block's width, packed in Raw.
struct TStrip {
  int64_t FirstRow = 0, Rows = 0;
  std::vector<uint8_t> Raw, Coded;
  bool UseRaw = false;  // Coded is Raw as it is
};

// Horizontal differencing of one row of Count samples per pixel, from the right so that each
// sample is taken from its own left neighbour's original value.
void Difference(uint8_t* Row, int64_t Width, int Samples, int Bits) {
  if (Bits == 8) {
    for (int64_t i = Width * Samples - 1; i >= Samples; --i) Row[i] = uint8_t(Row[i] - Row[i - Samples]);
  } else {
    auto* r = reinterpret_cast<uint16_t*>(Row);
    for (int64_t i = Width * Samples - 1; i >= Samples; --i) r[i] = uint16_t(r[i] - r[i - Samples]);
  }
}

// Samples of 16 and 32 bits from host order into the file's.
void ToFileOrder(uint8_t* Data, size_t Bytes, int Bits, bool Little) {
  if (Bits < 16 || Little == (std::endian::native == std::endian::little)) return;
  if (Bits == 16) {
    for (size_t i = 0; i + 1 < Bytes; i += 2) std::swap(Data[i], Data[i + 1]);
  } else {
    for (size_t i = 0; i + 3 < Bytes; i += 4) {
      std::swap(Data[i], Data[i + 3]);
      std::swap(Data[i + 1], Data[i + 2]);
    }
  }
}

struct TDeflaterFree {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

// Codes one strip or tile (its Raw rows of Width pixels, RowBytes bytes each, in host order) into
// Coded. False with Why on a coder failure.
class TStripCoder {
public:
  TStripCoder(const TVXTIFFLayout& L, const TVXTIFFCoding& C, const TVXTIFFFormat& F, int64_t Width, int64_t RowBytes)
      : fL(L), fC(C), fF(F), fWidth(Width), fRowBytes(RowBytes) {}

  bool Code(TStrip& S, std::string& Why) {
    if (!CodeBlock(S, Why)) return false;
    if (fC.ReverseBits)
      for (uint8_t& b : S.UseRaw ? S.Raw : S.Coded) b = VXReverseBits(b);
    return true;
  }

private:
  bool CodeBlock(TStrip& S, std::string& Why) {
    const size_t rowBytes = size_t(fRowBytes);
    if (fC.Predictor == 2)
      for (int64_t r = 0; r < S.Rows; ++r) Difference(S.Raw.data() + size_t(r) * rowBytes, fWidth, fL.Samples, fL.Bits);
    ToFileOrder(S.Raw.data(), S.Raw.size(), fL.Bits, fF.Little);
    S.Coded.clear();
    S.UseRaw = false;
    switch (fC.Compression) {
      case 1: S.UseRaw = true; return true;
      case 32773:
        for (int64_t r = 0; r < S.Rows; ++r) VXPackBits(S.Raw.data() + size_t(r) * rowBytes, rowBytes, S.Coded);
        return true;
      case 5:
        if (!fC.LZW) {
          VXTIFFLZWEncode(S.Raw.data(), S.Raw.size(), S.Coded);
          return true;
        }
        return Hook(S);
      case 8:
      case 32946: {
        if (!fDeflater) {
          fDeflater.reset(libdeflate_alloc_compressor(fC.DeflateLevel));
          if (!fDeflater) throw std::bad_alloc();
        }
        S.Coded.resize(libdeflate_zlib_compress_bound(fDeflater.get(), S.Raw.size()));
        S.Coded.resize(libdeflate_zlib_compress(fDeflater.get(), S.Raw.data(), S.Raw.size(), S.Coded.data(), S.Coded.size()));
        if (S.Coded.empty()) {
          Why = "the Deflate coder failed";
          return false;
        }
        return true;
      }
      case 2:
      case 3:
      case 4: return Fax(S, Why);
      case 7:
        if (!fC.Jpeg || !fC.Jpeg->Strip(S.Raw.data(), S.Rows, S.Coded)) {
          Why = fC.Jpeg ? fC.Jpeg->Failure() : std::string("no JPEG coder");
          return false;
        }
        return true;
      default: Why = "TIFF compression " + std::to_string(fC.Compression) + " cannot be written"; return false;
    }
  }

  // A replaced LZW encoder: the strip as one line, into a memory stream.
  bool Hook(TStrip& S) {
    TVXMemoryStream out;
    void* id = nullptr;
    try {
      fC.LZW(S.Raw.data(), int(S.Raw.size()), out, &id);
      fC.LZW(nullptr, 0, out, &id);
    } catch (...) {
      if (id) fC.LZW(nullptr, 0, out, &id);
      throw;
    }
    S.Coded.assign(out.Memory(), out.Memory() + out.Size());
    return true;
  }

  bool Fax(TStrip& S, std::string&) {
    TVXFaxEncodeOptions o{TVXFaxCoding::Group4};
    o.Coding = fC.Compression == 2 ? TVXFaxCoding::ModifiedHuffman
               : fC.Compression == 4 ? TVXFaxCoding::Group4
               : (fC.T4Options & 1) ? TVXFaxCoding::Group3_2D
                                    : TVXFaxCoding::Group3_1D;
    VXFaxEncode(o, S.Raw.data(), size_t(fRowBytes), fWidth, S.Rows, S.Coded);
    return true;
  }

  const TVXTIFFLayout& fL;
  const TVXTIFFCoding& fC;
  const TVXTIFFFormat& fF;
  const int64_t fWidth, fRowBytes;
  std::unique_ptr<libdeflate_compressor, TDeflaterFree> fDeflater;
};

// Where the blocks (strips or tiles) of a page lie, in the order they are stored: row by row of
// blocks, left to right.
struct TBlocks {
  int64_t Across = 1, Down = 1;  // blocks across and down
  int64_t Width = 0, Height = 0; // of a block (a strip's height is its rows per strip)
  int64_t RowBytes = 0;          // of one row of a block
  bool Tiled = false;

  TBlocks(const TVXTIFFLayout& L, const TVXTIFFCoding& C) {
    Tiled = C.Tiled();
    Width = Tiled ? C.TileWidth : L.Width;
    Height = Tiled ? C.TileHeight : std::max<int64_t>(1, C.RowsPerStrip);
    Across = Tiled ? (L.Width + Width - 1) / Width : 1;
    Down = (L.Height + Height - 1) / Height;
    RowBytes = Tiled ? (Width * L.Samples * L.Bits + 7) / 8 : L.RowBytes;
  }
  int64_t Count() const { return Across * Down; }
  // Rows of block I: a tile's are all there (padded); the last strip's stop at the image's end.
  int64_t RowsOf(int64_t I, int64_t ImageHeight) const {
    return Tiled ? Height : std::min(Height, ImageHeight - (I / Across) * Height);
  }
};

}  // namespace

int64_t VXTIFFRowsPerStrip(const TVXTIFFLayout& L, int Multiple) {
  int64_t rows = std::max<int64_t>(1, kStripBytes / std::max<int64_t>(1, L.RowBytes));
  if (Multiple > 1) rows = std::max<int64_t>(Multiple, rows / Multiple * Multiple);
  return std::min(rows, std::max<int64_t>(1, L.Height));
}

bool VXTIFFWriteStrips(TVXStream& S, int64_t Base, const TVXTIFFLayout& L, const TVXTIFFCoding& C,
                       const TVXTIFFFormat& F, std::vector<uint64_t>& Offsets, std::vector<uint64_t>& Counts,
                       TProgressRec& Progress) {
  const int64_t rps = std::max<int64_t>(1, C.RowsPerStrip);
  const int64_t strips = (L.Height + rps - 1) / rps;
  const TBlocks B(L, C);
  const int64_t blocks = B.Count();
  Offsets.clear();
  Counts.clear();
  // One thread codes nothing faster for the uncompressed and JPEG data, and a replaced LZW hook
  // is not known to be safe on several threads.
  const bool parallel = C.Compression != 1 && C.Compression != 7 && !(C.Compression == 5 && C.LZW);
  const int threads = parallel ? std::clamp<int>(VXGlobalSettings().ThreadsFor(L.Width, L.Height), 1, 8) : 1;
  const int batch = parallel ? threads * kStripsPerThread : 1;
  std::vector<TStrip> work(static_cast<size_t>(batch));
  std::vector<std::unique_ptr<TStripCoder>> coders;
  for (int t = 0; t < threads; ++t) coders.push_back(std::make_unique<TStripCoder>(L, C, F, B.Width, B.RowBytes));
  std::vector<std::string> why(static_cast<size_t>(threads));
  TVXRowProgress progress(Progress, L.Height);
  TVXBitmapAccessGuard access(*L.Source, TVXDataAccess{vxdRead});
  std::unique_ptr<TVXBitmapAccessGuard> alphaAccess;
  if (L.Alpha) alphaAccess = std::make_unique<TVXBitmapAccessGuard>(*L.Alpha, TVXDataAccess{vxdRead});
  // Strips go to the stream a few megabytes at a time: one write for many small strips.
  std::vector<uint8_t> pending;
  auto flush = [&] {
    if (!pending.empty()) S.WriteBuffer(pending.data(), int64_t(pending.size()));
    pending.clear();
  };
  if (C.Compression == 1 && !B.Tiled) {
    // Uncompressed rows are packed straight into a write buffer of whole strips, the next buffer
    // packed on a second thread while the caller's thread writes the last one.
    const int64_t perChunk = std::max<int64_t>(1, int64_t(kWriteBytes) / std::max<int64_t>(1, rps * L.RowBytes));
    std::vector<uint8_t> chunk[2];
    uint64_t at = uint64_t(S.Position() - Base);
    bool stop = false;
    // Packs strips First .. First + perChunk - 1 into Out.
    auto pack = [&](int64_t First, std::vector<uint8_t>& Out) {
      const int64_t last = std::min(strips, First + perChunk);
      const int64_t rows = std::min(L.Height, last * rps) - First * rps;
      Out.resize(size_t(rows * L.RowBytes));
      for (int64_t r = 0; r < rows; ++r) L.PackRow(int(First * rps + r), Out.data() + size_t(r * L.RowBytes));
      ToFileOrder(Out.data(), Out.size(), L.Bits, F.Little);
      if (C.ReverseBits)
        for (uint8_t& b : Out) b = VXReverseBits(b);
    };
    const int threads = std::clamp<int>(VXGlobalSettings().ThreadsFor(L.Width, L.Height), 1, 2);
    if (strips > 0) pack(0, chunk[0]);
    for (int64_t first = 0, k = 0; first < strips && !stop; first += perChunk, k ^= 1) {
      std::vector<uint8_t>& ready = chunk[k];
      for (int64_t i = first; i < std::min(strips, first + perChunk); ++i) {
        const uint64_t bytes = uint64_t(std::min(rps, L.Height - i * rps) * L.RowBytes);
        if (at + bytes > F.MaxOffset())
          return VXAbort(Progress, "the TIFF data passed 4 GB: save with BigTIFF (TIFF_BigTIFF) instead");
        Offsets.push_back(at);
        Counts.push_back(bytes);
        at += bytes;
      }
      const bool more = first + perChunk < strips;
      auto step = [&](int t) {
        if (t == 0) S.WriteBuffer(ready.data(), int64_t(ready.size()));
        else pack(first + perChunk, chunk[k ^ 1]);
      };
      if (more && threads > 1) {
        VXRunOnThreads(2, step);
      } else {
        step(0);
        if (more) step(1);
      }
      stop = !progress.Step(std::min(L.Height, (first + perChunk) * rps));
    }
    return !stop;
  }
  // Tiles are cut from a band of whole packed rows, packed once for the row of tiles.
  std::vector<uint8_t> band;
  int64_t bandOf = -1;
  auto packBand = [&](int64_t Down) {
    const int64_t y0 = Down * B.Height, rows = std::min(B.Height, L.Height - y0);
    band.assign(size_t(B.Height * L.RowBytes), 0);
    for (int64_t r = 0; r < rows; ++r) L.PackRow(int(y0 + r), band.data() + size_t(r * L.RowBytes));
    bandOf = Down;
    return progress.Step(y0 + rows);
  };
  for (int64_t first = 0; first < blocks; first += batch) {
    const int n = int(std::min<int64_t>(batch, blocks - first));
    for (int k = 0; k < n; ++k) {
      TStrip& s = work[size_t(k)];
      const int64_t i = first + k;
      s.FirstRow = (i / B.Across) * B.Height;
      s.Rows = B.RowsOf(i, L.Height);
      s.Raw.resize(size_t(s.Rows * B.RowBytes));
      if (!B.Tiled) {
        for (int64_t r = 0; r < s.Rows; ++r) {
          L.PackRow(int(s.FirstRow + r), s.Raw.data() + size_t(r * L.RowBytes));
          if (!progress.Step(s.FirstRow + r + 1)) return false;
        }
        continue;
      }
      if (bandOf != i / B.Across && !packBand(i / B.Across)) return false;
      const int64_t x0 = (i % B.Across) * B.RowBytes, n0 = std::min(B.RowBytes, L.RowBytes - x0);
      for (int64_t r = 0; r < s.Rows; ++r) {
        uint8_t* out = s.Raw.data() + size_t(r * B.RowBytes);
        std::memcpy(out, band.data() + size_t(r * L.RowBytes + x0), size_t(n0));
        std::memset(out + n0, 0, size_t(B.RowBytes - n0));
      }
    }
    bool ok = true;
    auto code = [&](int t) {
      for (int k = t; k < n; k += threads)
        if (!coders[size_t(t)]->Code(work[size_t(k)], why[size_t(t)])) return;
    };
    if (threads > 1 && n > 1) VXRunOnThreads(std::min(threads, n), code);
    else code(0);
    for (const std::string& w : why)
      if (!w.empty()) {
        ok = false;
        VXAbort(Progress, w);
        break;
      }
    if (!ok) return false;
    for (int k = 0; k < n; ++k) {
      const TStrip& s = work[size_t(k)];
      const std::vector<uint8_t>& bytes = s.UseRaw ? s.Raw : s.Coded;
      const uint64_t at = uint64_t(S.Position() - Base) + pending.size();
      if (at + bytes.size() > F.MaxOffset())
        return VXAbort(Progress, "the TIFF data passed 4 GB: save with BigTIFF (TIFF_BigTIFF) instead");
      pending.insert(pending.end(), bytes.begin(), bytes.end());
      if (pending.size() >= kWriteBytes) flush();
      Offsets.push_back(at);
      Counts.push_back(bytes.size());
    }
  }
  flush();
  return true;
}

}  // namespace vx
