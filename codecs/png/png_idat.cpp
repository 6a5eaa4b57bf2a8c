// The image data of a PNG file: bands of rows filtered and deflated on several threads, joined
// into one zlib stream (see png_idat.h).
#include "codecs/png/png_idat.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

#include "codecs/common/row_progress.h"
#include "codecs/png/png_filter.h"
#include "base/thread_pool.h"

namespace vx {

namespace {

// A band holds about this much raw data: large enough that cutting the stream there costs
// nothing measurable, small enough that the bands of a large image keep every thread busy and
// the memory held at once small.
constexpr size_t kMinBandBytes = size_t(256) << 10;
constexpr size_t kMaxBandBytes = size_t(4) << 20;
// Rows compared at once when adaptive filtering checks its choice of Average.
constexpr size_t kTrialRows = 16;
// The level of those trial deflates, and how many such groups one trial decides.
constexpr int kTrialLevel = 1;
constexpr int kTrialEvery = 4;

struct TCompressorFree {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};
using TCompressor = std::unique_ptr<libdeflate_compressor, TCompressorFree>;

TCompressor NewCompressor(int Level) {
  TCompressor c(libdeflate_alloc_compressor(Level));
  if (!c) throw std::bad_alloc();
  return c;
}

// The rows of one band and what becomes of them.
struct TBand {
  std::vector<uint8_t> Raw;       // the rows' raw bytes, one after another
  std::vector<size_t> Start;      // where each row begins in Raw; one more entry for the end
  std::vector<uint8_t> NoPrior;   // per row: 1 when it has no prior row
  std::vector<uint8_t> Prior;     // the row before the band's first, when that one has a prior row
  std::vector<uint8_t> Filtered;  // each row's filter type and filtered bytes: what is deflated
  std::vector<uint8_t> Out;       // the band's deflate stream
  uint32_t Adler = 1;
  bool Final = false;

  size_t Rows() const { return Start.size() - 1; }
  const uint8_t* Row(size_t k) const { return Raw.data() + Start[k]; }
  size_t Bytes(size_t k) const { return Start[k + 1] - Start[k]; }
  const uint8_t* PriorOf(size_t k) const {
    if (NoPrior[k]) return nullptr;
    return k == 0 ? Prior.data() : Row(k - 1);
  }
  // Row k's filter-type byte in Filtered (each earlier row added one such byte).
  uint8_t* FilteredRow(size_t k) { return Filtered.data() + Start[k] + k; }
};

// What one thread keeps from band to band: its compressors and scratch rows.
struct TWorker {
  TCompressor Deflater, Trial;
  std::vector<uint8_t> Candidates;  // one row per filter type
  std::vector<uint8_t> Alternative; // a group of rows filtered without Average
  std::vector<uint8_t> TrialOut;
};

size_t DeflateBound(size_t n) { return libdeflate_deflate_compress_bound(nullptr, n); }

size_t DeflateInto(libdeflate_compressor* c, const uint8_t* In, size_t n, std::vector<uint8_t>& Out) {
  Out.resize(DeflateBound(n));
  return libdeflate_deflate_compress(c, In, n, Out.data(), Out.size());
}

// What the last trial deflate found about Average, applied to the groups that follow it until
// the next trial: pictures change slowly from one group of rows to the next.
struct TAverageVerdict {
  bool Known = false;
  bool Avoid = false;
  int Since = 0;  // groups decided by this verdict
};

// Adaptive filtering of rows [First, Last) of the band (see png_idat.h).
void FilterAdaptive(TBand& B, size_t First, size_t Last, int Bpp, TWorker& W, TAverageVerdict& V) {
  uint8_t otherType[kTrialRows];
  bool average = false;
  for (size_t k = First; k < Last; ++k) {
    const size_t n = B.Bytes(k);
    uint64_t sums[kVXPngFilterTypes];
    for (int t = 0; t < kVXPngFilterTypes; ++t) {
      uint8_t* cand = W.Candidates.data() + size_t(t) * n;
      VXPngFilterRow(t, B.Row(k), B.PriorOf(k), n, Bpp, cand);
      sums[t] = VXPngResidueSum(cand, n);
    }
    int best = 0, other = 0;
    for (int t = 1; t < kVXPngFilterTypes; ++t) {
      if (sums[t] < sums[best]) best = t;
      if (t != kVXPngFilterAverage && sums[t] < sums[other]) other = t;
    }
    uint8_t* out = B.FilteredRow(k);
    out[0] = uint8_t(best);
    std::memcpy(out + 1, W.Candidates.data() + size_t(best) * n, n);
    otherType[k - First] = uint8_t(other);
    average = average || best == kVXPngFilterAverage;
  }
  if (!average) return;
  uint8_t* group = B.FilteredRow(First);
  const size_t groupBytes = size_t(B.FilteredRow(Last - 1) - group) + 1 + B.Bytes(Last - 1);
  // The rows that chose Average, each with the best of the other four types, into Dst (the
  // group's layout; the other rows copied when Dst is not the group itself).
  auto withoutAverage = [&](uint8_t* Dst) {
    for (size_t k = First; k < Last; ++k) {
      const uint8_t* chosen = B.FilteredRow(k);
      uint8_t* alt = Dst + (chosen - group);
      if (chosen[0] == kVXPngFilterAverage) {
        alt[0] = otherType[k - First];
        VXPngFilterRow(alt[0], B.Row(k), B.PriorOf(k), B.Bytes(k), Bpp, alt + 1);
      } else if (alt != chosen) {
        std::memcpy(alt, chosen, B.Bytes(k) + 1);
      }
    }
  };
  if (V.Known && V.Since < kTrialEvery) {
    ++V.Since;
    if (V.Avoid) withoutAverage(group);
    return;
  }
  // A trial: both versions deflated at the fastest level; the smaller one is kept.
  W.Alternative.resize(groupBytes);
  withoutAverage(W.Alternative.data());
  const size_t withAverage = DeflateInto(W.Trial.get(), group, groupBytes, W.TrialOut);
  const size_t without = DeflateInto(W.Trial.get(), W.Alternative.data(), groupBytes, W.TrialOut);
  V = TAverageVerdict{true, without != 0 && (withAverage == 0 || without < withAverage), 1};
  if (V.Avoid) std::memcpy(group, W.Alternative.data(), groupBytes);
}

void FilterBand(TBand& B, const TVXPngDeflateOptions& O, TWorker& W) {
  const size_t rows = B.Rows();
  B.Filtered.resize(B.Raw.size() + rows);
  if (O.Filter != kVXPngFilterAdaptive) {
    for (size_t k = 0; k < rows; ++k) {
      uint8_t* out = B.FilteredRow(k);
      out[0] = uint8_t(O.Filter);
      VXPngFilterRow(O.Filter, B.Row(k), B.PriorOf(k), B.Bytes(k), O.Bpp, out + 1);
    }
    return;
  }
  size_t widest = 0;
  for (size_t k = 0; k < rows; ++k) widest = std::max(widest, B.Bytes(k));
  W.Candidates.resize(widest * kVXPngFilterTypes);
  TAverageVerdict verdict;
  for (size_t first = 0; first < rows; first += kTrialRows)
    FilterAdaptive(B, first, std::min(rows, first + kTrialRows), O.Bpp, W, verdict);
}

void EncodeBand(TBand& B, const TVXPngDeflateOptions& O, TWorker& W) {
  FilterBand(B, O, W);
  const size_t n = DeflateInto(W.Deflater.get(), B.Filtered.data(), B.Filtered.size(), B.Out);
  if (n == 0) throw std::bad_alloc();  // the bound always fits: only a failure gets here
  B.Out.resize(n);
  if (!B.Final && !VXPngDeflateContinues(B.Out)) throw std::runtime_error("the image data could not be joined");
  B.Adler = libdeflate_adler32(1, B.Filtered.data(), B.Filtered.size());
}

class TBandTask : public TVXExecutor {
public:
  TBandTask(bool UseThread, TBand& B, const TVXPngDeflateOptions& O, TWorker& W)
      : TVXExecutor(UseThread), fBand(B), fOptions(O), fWorker(W) {}
  void Execute() override { EncodeBand(fBand, fOptions, fWorker); }

private:
  TBand& fBand;
  const TVXPngDeflateOptions& fOptions;
  TWorker& fWorker;
};

// The zlib header: deflate with a 32 KB window, the level class, and the check bits.
void ZlibHeader(int Level, uint8_t Out[2]) {
  const int levelClass = Level <= 1 ? 0 : Level <= 5 ? 1 : Level == 6 ? 2 : 3;
  Out[0] = 0x78;
  Out[1] = uint8_t(levelClass << 6);
  Out[1] = uint8_t(Out[1] + 31 - (Out[0] * 256 + Out[1]) % 31);
}

// Reads rows [Row, Row + count) into the band, as many as make about Target bytes (at least one).
// Returns the number of rows read, 0 when a row could not be read.
int64_t FillBand(IVXPngRows& Rows, int64_t Row, size_t Target, const std::vector<uint8_t>& LastRow, TBand& B) {
  B.Start.assign(1, 0);
  B.NoPrior.clear();
  size_t bytes = 0;
  int64_t end = Row;
  const int64_t count = Rows.Count();
  while (end < count && (end == Row || bytes < Target)) {
    bytes += Rows.RowBytes(end);
    B.Start.push_back(bytes);
    B.NoPrior.push_back(Rows.StartsPass(end) ? 1 : 0);
    ++end;
  }
  B.Raw.resize(bytes);
  for (int64_t r = Row; r < end; ++r)
    if (!Rows.Fill(r, B.Raw.data() + B.Start[size_t(r - Row)])) return 0;
  if (!B.NoPrior[0]) B.Prior = LastRow;
  B.Final = end == count;
  return end - Row;
}

}  // namespace

bool VXPngDeflateContinues(std::vector<uint8_t>& Deflate) {
  // Walks the blocks with zlib, which stops at each block's end when asked (Z_BLOCK) and then
  // tells how many bits of the last byte it took are unused: the next block starts right there.
  const size_t size = Deflate.size();
  if (size == 0 || size > UINT_MAX) return false;
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return false;
  z.next_in = Deflate.data();
  z.avail_in = static_cast<uInt>(size);
  std::vector<uint8_t> sink(size_t(64) << 10);
  uint64_t lastStart = 0, end = 0;
  bool done = false;
  while (!done) {
    z.next_out = sink.data();
    z.avail_out = static_cast<uInt>(sink.size());
    const uInt before = z.avail_in;
    const int r = inflate(&z, Z_BLOCK);
    if (r != Z_OK && r != Z_BUF_ERROR) break;
    if (z.data_type & 128) {
      const uint64_t at = uint64_t(size - z.avail_in) * 8 - uint64_t(z.data_type & 7);
      if (z.data_type & 64) {  // after the final block's end code
        end = at;
        done = true;
      } else {
        lastStart = at;
      }
    }
    if (!done && z.avail_in == 0 && z.avail_out != 0) break;           // the data ended inside a block
    if (!done && r == Z_BUF_ERROR && before == z.avail_in) break;      // no progress
  }
  inflateEnd(&z);
  if (!done) return false;
  Deflate[size_t(lastStart / 8)] &= uint8_t(~(1u << (lastStart % 8)));
  // An empty stored block, not final, from bit `end`: three zero header bits, then up to the byte
  // boundary, then length 0 and its complement.
  Deflate.resize(size_t((end + 7) / 8));
  if (end % 8) Deflate.back() &= uint8_t((1u << (end % 8)) - 1);
  if (end % 8 == 0 || end % 8 > 5) Deflate.push_back(0);
  const uint8_t stored[4] = {0x00, 0x00, 0xFF, 0xFF};
  Deflate.insert(Deflate.end(), stored, stored + 4);
  return true;
}

bool VXPngEncodeRows(IVXPngRows& Rows, const TVXPngDeflateOptions& Options, const TVXPngDataSink& Sink,
                     TVXRowProgress& Progress) {
  TVXPngDeflateOptions o = Options;
  o.Level = std::clamp(o.Level, 0, 9);
  o.Bpp = std::max(o.Bpp, 1);
  if (o.Filter < 0 || o.Filter > kVXPngFilterAdaptive) o.Filter = kVXPngFilterNone;
  const int64_t count = Rows.Count();
  size_t total = 0;
  for (int64_t r = 0; r < count; ++r) total += Rows.RowBytes(r) + 1;
  size_t threads = size_t(std::clamp(o.Threads, 1, 64));
  const size_t target = o.BandBytes ? o.BandBytes : std::clamp(total / threads + 1, kMinBandBytes, kMaxBandBytes);
  threads = std::min(threads, (total + target - 1) / target);  // no more threads than bands

  uint8_t header[2];
  ZlibHeader(o.Level, header);
  Sink(header, 2);
  uLong adler = 1;
  std::vector<TBand> bands(threads);
  std::vector<TWorker> workers(threads);
  for (TWorker& w : workers) {
    w.Deflater = NewCompressor(o.Level);
    if (o.Filter == kVXPngFilterAdaptive) w.Trial = NewCompressor(kTrialLevel);
  }
  std::vector<uint8_t> lastRow;  // the last row read, the prior row of the next band's first
  int64_t row = 0, done = 0;
  while (row < count) {
    // A round: one band per thread, the last of them encoded on this thread.
    size_t used = 0;
    for (; used < threads && row < count; ++used) {
      TBand& b = bands[used];
      const int64_t n = FillBand(Rows, row, target, lastRow, b);
      if (n == 0) return false;
      row += n;
      lastRow.assign(b.Raw.end() - std::ptrdiff_t(b.Bytes(b.Rows() - 1)), b.Raw.end());
    }
    {
      TVXThreadPool pool;
      for (size_t i = 0; i < used; ++i)
        pool.Add(std::make_unique<TBandTask>(i + 1 < used, bands[i], o, workers[i]));
      pool.Join();
    }
    for (size_t i = 0; i < used; ++i) {
      TBand& b = bands[i];
      Sink(b.Out.data(), b.Out.size());
      adler = adler32_combine(adler, b.Adler, z_off_t(b.Filtered.size()));
      for (size_t k = 0; k < b.Rows(); ++k)
        if (!Progress.Step(++done)) return false;
    }
  }
  const uint8_t trailer[4] = {uint8_t(adler >> 24), uint8_t(adler >> 16), uint8_t(adler >> 8), uint8_t(adler)};
  Sink(trailer, 4);
  return true;
}

}  // namespace vx
