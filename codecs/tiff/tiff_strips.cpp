#include "codecs/tiff/tiff_strips.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "codecs/common/convert_color.h"
#include "codecs/common/row_progress.h"
#include "codecs/tiff/tiff_lzw.h"
#include "base/thread_pool.h"
#include "settings/global_settings.h"

namespace vx {

namespace {

// Uncompressed strips are read this many bytes at a time (at least one row): a strip of a whole
// large image needs no buffer of its size.
constexpr int64_t kUncompressedBatch = int64_t(1) << 16;
constexpr int kMaxPlanes = 10;

// Reads Count bytes (all inside the stream) at StreamBase + Offset into Dest; the bytes read.
// Lock: held around the seek and the read when several threads share the stream.
int64_t ReadInto(TTIFFDecodeJob& J, uint64_t Offset, uint64_t Count, uint8_t* Dest, std::mutex* Lock = nullptr) {
  try {
    std::unique_lock<std::mutex> held;
    if (Lock) held = std::unique_lock<std::mutex>(*Lock);
    const int64_t at = J.Ctx.MainIFD.StreamBase() + static_cast<int64_t>(Offset);
    if (J.Stream.Seek(at, soBeginning) != at) return 0;
    return std::max<int64_t>(J.Stream.Read(Dest, static_cast<int64_t>(Count)), 0);
  } catch (...) {
    return 0;
  }
}

// Reads up to Count bytes at StreamBase + Offset (Count 0: the rest of the stream), never more
// than the stream holds past that point. Returns the bytes read, at the start of Buffer (which
// only grows, so that batches of rows reuse it without clearing it).
int64_t ReadBlock(TTIFFDecodeJob& J, uint64_t Offset, uint64_t Count, std::vector<uint8_t>& Buffer,
                  std::mutex* Lock = nullptr) {
  const uint64_t avail = static_cast<uint64_t>(J.Ctx.MainIFD.BytesAfterBase());
  if (Offset >= avail) return 0;
  const uint64_t left = avail - Offset;
  const uint64_t n = Count == 0 ? left : std::min(Count, left);
  if (Buffer.size() < n) Buffer.resize(static_cast<size_t>(n));
  return ReadInto(J, Offset, n, Buffer.data(), Lock);
}

// Reads Count bytes at StreamBase + Offset into Dest, zero-filling what the stream does not hold
// (a short strip, a truncated file).
void ReadAllInto(TTIFFDecodeJob& J, uint64_t Offset, int64_t Count, uint8_t* Dest, std::mutex* Lock) {
  const uint64_t avail = static_cast<uint64_t>(J.Ctx.MainIFD.BytesAfterBase());
  const int64_t n = Offset >= avail ? 0 : static_cast<int64_t>(std::min<uint64_t>(uint64_t(Count), avail - Offset));
  const int64_t got = n > 0 ? ReadInto(J, Offset, uint64_t(n), Dest, Lock) : 0;
  std::memset(Dest + got, 0, static_cast<size_t>(Count - got));
}

uint64_t ItemOr0(const std::vector<uint64_t>& v, size_t i) { return i < v.size() ? v[i] : 0; }

// The row buffers of one thread: the fetched row and its normalised form, claimed on the load's
// budget together with the row the LZW decoder keeps of its own. They are not cleared: a fetch
// writes the whole row it hands out in its buffer, the normalisation the whole row it makes, and
// the pages of a buffer no fetch writes (a decoder handing out rows of its own, rows used where
// the strip holds them) are never touched.
struct TRowBuffers {
  std::unique_ptr<uint8_t[]> Fetched, Normalised;
  TVXMemoryClaim Claimed;

  static int64_t FetchedBytes(int64_t Stored) { return std::max<int64_t>(Stored, 1); }
  static int64_t NormalisedBytes(int64_t Stored, int64_t Normal) { return std::max<int64_t>({Normal, Stored, 1}); }
  static int64_t ClaimedBytes(const TTIFFReaderContext& C, int64_t Stored, int64_t Normal) {
    return FetchedBytes(Stored) + NormalisedBytes(Stored, Normal) + (C.Compression == 5 ? Stored : 0);
  }

  bool Allocate(TTIFFDecodeJob& J, int64_t Stored, int64_t Normal) {
    if (!Claimed.Set(J.Progress, ClaimedBytes(J.Ctx, Stored, Normal), "the row buffers")) return false;
    Fetched.reset(new (std::nothrow) uint8_t[size_t(FetchedBytes(Stored))]);
    Normalised.reset(new (std::nothrow) uint8_t[size_t(NormalisedBytes(Stored, Normal))]);
    if (!Fetched || !Normalised) return VXAbort(J.Progress, "not enough memory for the row buffers");
    return true;
  }
};

// One thread's part of a strip or tile loop: its row buffers, its strip bytes and its own
// converter (which keeps a scratch row).
struct TRowWorker {
  TRowWorker(TTIFFBlockLoop& Loop, int Thread, const TTIFFRowConverter& Converter)
      : Loop(Loop), Thread(Thread), Converter(Converter) {}
  bool Step(int64_t Rows) { return Loop.Step(Thread, Block, Rows); }
  bool Fail(std::string Reason) { return Loop.Fail(Block, std::move(Reason)); }

  TTIFFBlockLoop& Loop;
  int Thread;
  size_t Block = 0;  // the block being decoded
  TTIFFRowConverter Converter;
  TRowBuffers B;
  std::vector<uint8_t> Data;
};

// Runs the loop over the job's blocks with up to Threads workers whose row buffers hold rows of
// Stored bytes (Normal normalised). The first worker's buffers are required; each other one is
// made only while the load's budget holds its buffers. False after VXAbort, or when cancelled.
bool RunRowWorkers(TTIFFDecodeJob& J, TTIFFBlockLoop& Loop, int Threads, int64_t Stored, int64_t Normal,
                   const std::function<bool(TRowWorker&, size_t)>& Decode) {
  std::vector<std::unique_ptr<TRowWorker>> workers;
  const int64_t each = TRowBuffers::ClaimedBytes(J.Ctx, Stored, Normal);
  for (int t = 0; t < std::max(1, Threads); ++t) {
    if (t > 0 && VXMemoryLeft(J.Progress) < each) break;
    workers.push_back(std::make_unique<TRowWorker>(Loop, t, J.Converter));
    if (!workers.back()->B.Allocate(J, Stored, Normal)) return false;
  }
  return Loop.Run(int(workers.size()), [&](int Thread, size_t K) {
    TRowWorker& w = *workers[size_t(Thread)];
    w.Block = K;
    return Decode(w, K);
  });
}

// How many threads decode the Blocks strips or tiles of the job through the row fetch: one
// wherever the blocks are not independent.
int RowThreads(TTIFFDecodeJob& J, size_t Blocks, bool Tiled) {
  const TTIFFReaderContext& C = J.Ctx;
  // A decoder installed by the program need not allow two calls at once.
  if (C.Compression == 5 && C.LZWDecompFunc && C.LZWDecompFunc != &VXTIFFLZWDecompress) return 1;
  // Subsampled YCbCr blocks of rows that are no whole number of block rows write their last
  // row of blocks into the next block's rows.
  const int64_t rows = Tiled ? C.TileLength : C.RowsPerStrip;
  if (rows % J.Converter.VRows() != 0) return 1;
  // Tiles of packed bits that do not start and end on a byte share bytes with their neighbours.
  if (Tiled && J.Bitmap.PixelFormat() == vx1g && C.TileWidth % 8 != 0) return 1;
  return VXTIFFBlockThreads(J, Blocks);
}

// Fetches, normalises and converts Rows stored rows of one strip or tile into the bitmap at
// (X, Y), Count pixels of each. Stored rows of subsampled YCbCr hold VRows image rows each.
bool ConvertRows(TTIFFDecodeJob& J, TRowWorker& W, TTIFFStripRun& Run, int64_t Rows, int64_t Width, int64_t Count,
                 int64_t X, int64_t Y) {
  TTIFFReaderContext& C = J.Ctx;
  TTIFFRowConverter& conv = W.Converter;
  TRowBuffers& B = W.B;
  const int v = conv.VRows();
  const int64_t stored = conv.StoredRowBytes(Width);
  // 8-bit RGB with the predictor goes from the fetched row into the bitmap in one pass.
  const bool direct = v == 1 && VXTIFFPredictsIntoBGR(C) && conv.ConvertsInPlace();
  // Fax rows that are the bitmap's bits are decoded into the bitmap (the fax fetches always
  // write their row into the buffer they are given).
  const bool fax = v == 1 && conv.FaxRowsAreBitmapRows() && X % 8 == 0 && Count == Width;
  for (int64_t r = 0; r < Rows; ++r) {
    const int64_t y = Y + r * v;
    if (y >= C.ImageHeight) break;
    const uint8_t* row = nullptr;
    if (fax) {
      // Decoded straight into the bitmap row; the bits past the row's last pixel keep their value.
      auto* line = static_cast<uint8_t*>(J.Bitmap.ScanLine(static_cast<int>(y))) + X / 8;
      const uint8_t lastByte = line[stored - 1];
      if (!Run.Fetch(r, stored, Width, line, row)) return W.Fail("TIFF row " + std::to_string(y) + " cannot be decoded");
      if (Width & 7) {
        const uint8_t keep = static_cast<uint8_t>(0xFF >> (Width & 7));
        line[stored - 1] = static_cast<uint8_t>((line[stored - 1] & ~keep) | (lastByte & keep));
      }
      if (row == line) {
        if (!W.Step(1)) return false;
        continue;
      }
    } else if (!Run.Fetch(r, stored, Width, B.Fetched.get(), row)) {
      return W.Fail("TIFF row " + std::to_string(y) + " cannot be decoded");
    }
    if (direct) {
      auto* line = static_cast<uint8_t*>(J.Bitmap.ScanLine(static_cast<int>(y)));
      VXTIFFUndoPredictorToBGR(row, line + X * 3, Count);
      if (!W.Step(1)) return false;
      continue;
    }
    // A row the fetch decoded into its buffer is normalised there when that holds the result
    // (samples of 8 bits or more), saving a copy.
    uint8_t* normal = row == B.Fetched.get() && C.BitsPerSample >= 8 ? B.Fetched.get() : B.Normalised.get();
    if (v == 1) row = VXTIFFNormaliseRow(C, row, Width, C.SamplesPerPixel, normal);
    const int64_t lines = std::min<int64_t>(v, C.ImageHeight - y);
    conv.Convert(row, Width, Count, J.Bitmap, y, X, lines);
    if (!W.Step(lines)) return false;
  }
  return true;
}

// Rows FirstRow .. FirstRow + Rows - 1 of a strip at StripOffset, uncompressed, that the
// converter takes in place: each row is read straight into its bitmap row and converted there,
// so the image's bytes are copied once, by the read.
bool ReadRowsInPlace(TTIFFDecodeJob& J, TRowWorker& W, uint64_t StripOffset, int64_t FirstRow, int64_t Rows,
                     int64_t Stored) {
  const int64_t w = J.Ctx.ImageWidth;
  for (int64_t r = 0; r < Rows; ++r) {
    const int64_t y = FirstRow + r;
    auto* line = static_cast<uint8_t*>(J.Bitmap.ScanLine(static_cast<int>(y)));
    ReadAllInto(J, StripOffset + uint64_t(r * Stored), Stored, line, &W.Loop.StreamLock);
    W.Converter.Convert(line, w, w, J.Bitmap, y, 0);
    if (!W.Step(1)) return false;
  }
  return true;
}

}  // namespace

int64_t VXTIFFReadBlock(TTIFFDecodeJob& J, uint64_t Offset, uint64_t Count, std::vector<uint8_t>& Buffer,
                        std::mutex* Lock) {
  return ReadBlock(J, Offset, Count, Buffer, Lock);
}

int VXTIFFBlockThreads(TTIFFDecodeJob& J, size_t Blocks) {
  if (Blocks < 2) return 1;
  // The threads write rows whose addresses must stay put.
  if (J.Bitmap.Location() != vxMemory || J.Bitmap.IsVirtual()) return 1;
  // A colour conversion installed by the program need not allow two calls at once.
  if (VXGlobalSettings().ConvertColorFunction() != &VXConvertColorRow) return 1;
  const int threads = VXGlobalSettings().ThreadsFor(J.Ctx.ImageWidth, J.Ctx.ImageHeight);
  return int(std::clamp<int64_t>(threads, 1, int64_t(std::min<size_t>(Blocks, INT32_MAX))));
}

bool TTIFFBlockLoop::Run(int Threads, const TDecode& Decode) {
  TVXRowProgress progress(fProgress, fUnits);
  fCallerProgress = &progress;
  fRunning = std::max(1, Threads);
  fNext = size_t(fRunning);
  VXRunOnThreads(fRunning, [&](int Thread) { Work(Thread, Decode); });
  fCallerProgress = nullptr;
  if (fError) std::rethrow_exception(fError);
  if (fFailedAt != kNone) return VXAbort(fProgress, fReason);
  return !fStop && !VXAborted(fProgress);
}

bool TTIFFBlockLoop::Step(int Thread, size_t Block, int64_t Units) {
  const int64_t before = fDone.fetch_add(Units);
  if (Thread != 0) {
    // Another percent reached: the caller's thread, waiting, reports it.
    if (fUnits > 0 && before * 100 / fUnits != (before + Units) * 100 / fUnits) fChanged.notify_all();
  } else {
    Report();
  }
  return Wanted(Block);
}

bool TTIFFBlockLoop::Fail(size_t Block, std::string Reason) {
  Failed(Block, std::move(Reason), nullptr);
  return false;
}

void TTIFFBlockLoop::Failed(size_t Block, std::string Reason, std::exception_ptr Error) {
  std::lock_guard<std::mutex> lock(fMutex);
  if (Block < fFailedAt) {
    fFailedAt = Block;
    fReason = std::move(Reason);
    fError = std::move(Error);
  }
}

void TTIFFBlockLoop::Report() {
  if (!fStop && !fCallerProgress->Step(fDone.load())) fStop = true;
}

void TTIFFBlockLoop::Work(int Thread, const TDecode& Decode) {
  // Each thread starts with the block of its own number, however late it starts; then takes the
  // next one not taken.
  for (bool first = true;; first = false) {
    const size_t k = first ? size_t(Thread) : fNext.fetch_add(1);
    if (k >= fBlocks || !Wanted(k)) break;
    try {
      if (!Decode(Thread, k)) break;
    } catch (...) {
      // Kept as the block's failure: raised for the caller if no block before it failed.
      Failed(k, "", std::current_exception());
      break;
    }
  }
  Finish(Thread);
}

void TTIFFBlockLoop::Finish(int Thread) {
  std::unique_lock<std::mutex> lock(fMutex);
  --fRunning;
  if (Thread != 0) {
    fChanged.notify_all();
    return;
  }
  // The caller's thread, its own blocks done, keeps reporting progress and reading the abort
  // flag until the other threads have ended.
  while (fRunning > 0) {
    fChanged.wait_for(lock, std::chrono::milliseconds(20));
    lock.unlock();
    Report();
    lock.lock();
  }
  lock.unlock();
  Report();
}

bool VXTIFFDecodeStrips(TTIFFDecodeJob& J) {
  TTIFFReaderContext& C = J.Ctx;
  const int v = J.Converter.VRows();
  const int64_t w = C.ImageWidth, rps = C.RowsPerStrip;
  const int64_t stored = J.Converter.StoredRowBytes(w);
  const bool inPlace = C.Compression == 1 && v == 1 && C.FillOrder != 2 && J.Converter.ConvertsInPlace();
  // Strips start every RowsPerStrip rows; extra offsets past the image are ignored.
  const size_t strips = std::min<size_t>(C.StripOffsets.size(), size_t((C.ImageHeight + rps - 1) / rps));
  TTIFFBlockLoop loop(J.Progress, strips, C.ImageHeight);
  const auto decode = [&](TRowWorker& W, size_t i) {
    const int64_t first = static_cast<int64_t>(i) * rps;
    const int64_t storedRows = (std::min(rps, C.ImageHeight - first) + v - 1) / v;
    if (inPlace) return ReadRowsInPlace(J, W, C.StripOffsets[i], first, storedRows, stored);
    if (C.Compression == 1) {
      // Uncompressed rows are where the layout says; a byte count too small is replaced by the
      // rows' size. Read in batches of rows.
      const int64_t batch = std::max<int64_t>(1, kUncompressedBatch / std::max<int64_t>(stored, 1));
      for (int64_t r = 0; r < storedRows; r += batch) {
        const int64_t n = std::min(batch, storedRows - r);
        const int64_t got = ReadBlock(J, C.StripOffsets[i] + uint64_t(r * stored), uint64_t(n * stored), W.Data,
                                      &loop.StreamLock);
        TTIFFStripRun run(C, J.Decompressor, W.Data.data(), got);
        if (!ConvertRows(J, W, run, n, w, w, 0, first + r * v)) return false;
      }
      return true;
    }
    const int64_t got = ReadBlock(J, C.StripOffsets[i], ItemOr0(C.StripByteCounts, i), W.Data, &loop.StreamLock);
    TTIFFStripRun run(C, J.Decompressor, W.Data.data(), got);
    return ConvertRows(J, W, run, storedRows, w, w, 0, first);
  };
  return RunRowWorkers(J, loop, RowThreads(J, strips, false), stored, J.Converter.NormalisedRowBytes(w), decode);
}

// The planes of planar data: the checks, and one thread's buffers of one strip or tile of every
// plane, with a converter of its own.
class TPlanes {
public:
  explicit TPlanes(TTIFFDecodeJob& J) : fJ(J), fC(J.Ctx), fConverter(J.Converter) {}

  static bool Check(TTIFFDecodeJob& J) {
    const TTIFFReaderContext& c = J.Ctx;
    const int planes = c.SamplesPerPixel;
    if (planes > kMaxPlanes)
      return VXAbort(J.Progress, "planar TIFF images of more than " + std::to_string(kMaxPlanes) + " samples are not supported");
    if (c.BitsPerSample == 1 || c.BitsPerSample == 12)
      return VXAbort(J.Progress, "planar TIFF images of " + std::to_string(c.BitsPerSample) + "-bit samples are not supported");
    if (J.Converter.VRows() != 1) return VXAbort(J.Progress, "planar subsampled TIFF YCbCr images are not supported");
    return true;
  }

  // The bytes of the row buffers for blocks of Width pixels.
  static int64_t BufferBytes(const TTIFFReaderContext& C, int64_t Width) {
    const int64_t planeRow = VXTIFFRowBytes(C.BitsPerSample, 1, Width);
    const int sampleBytes = std::max(1, C.BitsPerSample / 8);
    return planeRow + std::max(planeRow, Width * sampleBytes) + Width * C.SamplesPerPixel * sampleBytes;
  }

  // Claims the row buffers for blocks of Width pixels on the load's budget and makes them (on
  // the caller's thread, before the blocks are decoded); false after VXAbort.
  bool Reserve(int64_t Width) {
    if (!fClaim.Set(fJ.Progress, BufferBytes(fC, Width), "the plane row buffers")) return false;
    const int64_t planeRow = VXTIFFRowBytes(fC.BitsPerSample, 1, Width);
    const int sampleBytes = std::max(1, fC.BitsPerSample / 8);
    fFetched.resize(static_cast<size_t>(planeRow));
    fNormal.resize(static_cast<size_t>(std::max(planeRow, Width * sampleBytes)));
    fChunky.resize(static_cast<size_t>(Width * fC.SamplesPerPixel * sampleBytes));
    return true;
  }

  // Converts Rows rows of Width stored pixels (Count of them kept) from block k of every plane
  // (block k + p x PerPlane of Offsets and Counts) into the bitmap at (X, Y), as block Block of
  // the loop on thread Thread.
  bool Convert(const std::vector<uint64_t>& Offsets, const std::vector<uint64_t>& Counts, size_t k, size_t PerPlane,
               int64_t Rows, int64_t Width, int64_t Count, int64_t X, int64_t Y, TTIFFBlockLoop& Loop, int Thread,
               size_t Block) {
    const int planes = fC.SamplesPerPixel;
    const int64_t planeRow = VXTIFFRowBytes(fC.BitsPerSample, 1, Width);
    const int sampleBytes = std::max(1, fC.BitsPerSample / 8);
    std::vector<std::unique_ptr<TTIFFStripRun>> runs;
    for (int p = 0; p < planes; ++p) {
      const size_t i = k + size_t(p) * PerPlane;
      uint64_t count = ItemOr0(Counts, i);
      if (fC.Compression == 1) count = std::max<uint64_t>(count, uint64_t(planeRow * Rows));
      const int64_t got = ReadBlock(fJ, Offsets[i], count, fData[size_t(p)], &Loop.StreamLock);
      runs.push_back(std::make_unique<TTIFFStripRun>(fC, fJ.Decompressor, fData[size_t(p)].data(), got));
    }
    for (int64_t r = 0; r < Rows && Y + r < fC.ImageHeight; ++r) {
      for (int p = 0; p < planes; ++p) {
        const uint8_t* row = nullptr;
        if (!runs[size_t(p)]->Fetch(r, planeRow, Width, fFetched.data(), row))
          return Loop.Fail(Block, "TIFF row " + std::to_string(Y + r) + " cannot be decoded");
        row = VXTIFFNormaliseRow(fC, row, Width, 1, fNormal.data());
        for (int64_t x = 0; x < Width; ++x)
          std::memcpy(&fChunky[size_t((x * planes + p) * sampleBytes)], row + x * sampleBytes, size_t(sampleBytes));
      }
      fConverter.Convert(fChunky.data(), Width, Count, fJ.Bitmap, Y + r, X);
      if (!Loop.Step(Thread, Block, 1)) return false;
    }
    return true;
  }

private:
  TTIFFDecodeJob& fJ;
  TTIFFReaderContext& fC;
  TTIFFRowConverter fConverter;
  std::array<std::vector<uint8_t>, kMaxPlanes> fData;
  std::vector<uint8_t> fFetched, fNormal, fChunky;
  TVXMemoryClaim fClaim;
};

// Runs the loop over Blocks planar blocks of Width pixels with up to Threads workers, made as
// RunRowWorkers makes its own.
bool RunPlanes(TTIFFDecodeJob& J, TTIFFBlockLoop& Loop, int Threads, size_t Blocks, int64_t Width,
               const std::function<bool(TPlanes&, int, size_t)>& Decode) {
  std::vector<std::unique_ptr<TPlanes>> workers;
  const int64_t each = TPlanes::BufferBytes(J.Ctx, Width);
  for (int t = 0; t < std::max(1, Threads); ++t) {
    if (t > 0 && VXMemoryLeft(J.Progress) < each) break;
    workers.push_back(std::make_unique<TPlanes>(J));
    // No block, no buffers.
    if (Blocks > 0 && !workers.back()->Reserve(Width)) return false;
  }
  return Loop.Run(int(workers.size()), [&](int Thread, size_t K) { return Decode(*workers[size_t(Thread)], Thread, K); });
}

bool VXTIFFDecodePlanarStrips(TTIFFDecodeJob& J) {
  TTIFFReaderContext& C = J.Ctx;
  if (!TPlanes::Check(J)) return false;
  const size_t perPlane = C.StripOffsets.size() / size_t(C.SamplesPerPixel);
  const int64_t rps = C.RowsPerStrip;
  const size_t strips = std::min<size_t>(perPlane, size_t((C.ImageHeight + rps - 1) / rps));
  TTIFFBlockLoop loop(J.Progress, strips, C.ImageHeight);
  const auto decode = [&](TPlanes& Planes, int Thread, size_t S) {
    const int64_t first = static_cast<int64_t>(S) * rps;
    return Planes.Convert(C.StripOffsets, C.StripByteCounts, S, perPlane, std::min(rps, C.ImageHeight - first),
                          C.ImageWidth, C.ImageWidth, 0, first, loop, Thread, S);
  };
  return RunPlanes(J, loop, RowThreads(J, strips, false), strips, C.ImageWidth, decode);
}

bool VXTIFFDecodeTiles(TTIFFDecodeJob& J) {
  TTIFFReaderContext& C = J.Ctx;
  const int64_t tw = C.TileWidth, tl = C.TileLength;
  const int v = J.Converter.VRows();
  const int64_t stored = J.Converter.StoredRowBytes(tw);
  const int64_t storedRows = (tl + v - 1) / v;
  const bool single = J.GetTile >= 0;
  // In single-tile mode the image is the tile.
  const int64_t across = single ? 1 : (C.ImageWidth + tw - 1) / tw;
  const int64_t down = single ? 1 : (C.ImageHeight + tl - 1) / tl;
  const size_t first = single ? static_cast<size_t>(J.GetTile) : 0;
  // Planar tiles: the tiles of each plane follow those of the plane before.
  const bool planar = C.PlanarConfiguration == 2 && C.SamplesPerPixel > 1;
  if (planar && !TPlanes::Check(J)) return false;
  const size_t perPlane = planar ? C.TileOffsets.size() / size_t(C.SamplesPerPixel) : C.TileOffsets.size();
  if (single && first >= perPlane) return VXAbort(J.Progress, "TIFF tile " + std::to_string(J.GetTile) + " does not exist");
  const size_t last = single ? first + 1 : std::min<size_t>(perPlane, size_t(across * down));
  // Tiles whose top row lies past the image's last are not decoded.
  const auto place = [&](size_t t, int64_t& x, int64_t& y) {
    const int64_t k = static_cast<int64_t>(t - first);
    x = (k % across) * tw;
    y = (k / across) * tl;
    return y < C.ImageHeight;
  };
  const size_t tiles = last > first ? last - first : 0;
  TTIFFBlockLoop loop(J.Progress, tiles, C.ImageHeight * across);
  if (planar) {
    const auto decode = [&](TPlanes& Planes, int Thread, size_t K) {
      const size_t t = first + K;
      int64_t x = 0, y = 0;
      if (!place(t, x, y)) return true;
      return Planes.Convert(C.TileOffsets, C.TileByteCounts, t, perPlane, tl, tw, std::min(tw, C.ImageWidth - x), x, y,
                            loop, Thread, K);
    };
    return RunPlanes(J, loop, RowThreads(J, tiles, true), tiles, tw, decode);
  }
  const auto decode = [&](TRowWorker& W, size_t k) {
    const size_t t = first + k;
    int64_t x = 0, y = 0;
    if (!place(t, x, y)) return true;
    uint64_t count = ItemOr0(C.TileByteCounts, t);
    if (C.Compression == 1) count = std::max<uint64_t>(count, uint64_t(stored * storedRows));
    const int64_t got = ReadBlock(J, C.TileOffsets[t], count, W.Data, &loop.StreamLock);
    TTIFFStripRun run(C, J.Decompressor, W.Data.data(), got);
    const int64_t rows = std::min(storedRows, (C.ImageHeight - y + v - 1) / v);
    return ConvertRows(J, W, run, rows, tw, std::min(tw, C.ImageWidth - x), x, y);
  };
  return RunRowWorkers(J, loop, RowThreads(J, tiles, true), stored, J.Converter.NormalisedRowBytes(tw), decode);
}

}  // namespace vx
