// Decoding a datastream in bands of restart intervals, one band a thread (see jpeg_read_bands_internal.h).
#include "codecs/jpeg/jpeg_read_bands_internal.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

#include "codecs/common/row_progress.h"
#include "codecs/jpeg/jpeg_restart.h"
#include "base/thread_pool.h"

namespace vx {

namespace {

// Rows asked of libjpeg per call (as the one-thread decode asks them).
constexpr int kRowsPerCall = 16;

// How the scan's MCUs lie on the image.
struct TGeometry {
  int64_t RowPixels = 0;     // image rows an MCU row covers
  int64_t McusPerRow = 0;
  int64_t McuRows = 0;
  int64_t IntervalRows = 0;  // MCU rows a restart interval covers
  int64_t Intervals = 0;
  bool Context = false;      // a component is subsampled vertically: its upsampling reads rows across a band's edge
};

bool GeometryOf(const jpeg_decompress_struct& I, TGeometry& G) {
  if (I.progressive_mode || I.arith_code || I.restart_interval == 0 || I.data_precision != 8 ||
      I.num_components < 1 || I.num_components > 4 || I.comps_in_scan != I.num_components ||
      I.output_width != I.image_width || I.output_height != I.image_height || I.image_height < 1)
    return false;
  const int hmax = std::max(1, I.max_h_samp_factor), vmax = std::max(1, I.max_v_samp_factor);
  if (I.num_components == 1) {
    // A scan of one component codes it block by block, whatever its sampling factors say.
    if (I.comp_info[0].h_samp_factor != 1 || I.comp_info[0].v_samp_factor != 1) return false;
    G.RowPixels = DCTSIZE;
    G.McusPerRow = I.comp_info[0].width_in_blocks;
    G.McuRows = I.comp_info[0].height_in_blocks;
  } else {
    G.RowPixels = int64_t(DCTSIZE) * vmax;
    G.McusPerRow = (int64_t(I.image_width) + DCTSIZE * hmax - 1) / (DCTSIZE * hmax);
    G.McuRows = (int64_t(I.image_height) + G.RowPixels - 1) / G.RowPixels;
  }
  if (G.McusPerRow < 1 || I.restart_interval % G.McusPerRow != 0) return false;
  G.IntervalRows = I.restart_interval / G.McusPerRow;
  G.Intervals = (G.McuRows + G.IntervalRows - 1) / G.IntervalRows;
  G.Context = false;
  for (int c = 0; c < I.num_components; ++c) G.Context |= I.comp_info[c].v_samp_factor != vmax;
  return true;
}

// The restart markers, by number.
const uint8_t kRestart[8][2] = {{0xFF, 0xD0}, {0xFF, 0xD1}, {0xFF, 0xD2}, {0xFF, 0xD3},
                                {0xFF, 0xD4}, {0xFF, 0xD5}, {0xFF, 0xD6}, {0xFF, 0xD7}};
const uint8_t kEOI[2] = {0xFF, 0xD9};

struct TDecoderHandle {
  std::unique_ptr<TVXJpegDecoder> D = std::make_unique<TVXJpegDecoder>();
  ~TDecoderHandle() { VXJpegDestroy(*D); }
};

}  // namespace

int VXJpegBandCount(const jpeg_decompress_struct& Info, int Threads) {
  TGeometry g;
  if (Threads < 2 || !GeometryOf(Info, g)) return 1;
  // A few bands a thread, handed out as threads come free, so that a thread held up by other work
  // on the machine, or given rows that take longer to decode, takes fewer. With context each band
  // but the first also decodes the interval above it: at least two intervals a band keep that to
  // half of the band's work at most.
  const int64_t bands =
      std::min<int64_t>(int64_t(Threads) * kVXJpegBandsPerThread, g.Context ? g.Intervals / 2 : g.Intervals);
  return bands >= 2 ? int(bands) : 1;
}

TVXJpegBands VXJpegDecodeBands(const jpeg_decompress_struct& Info, const uint8_t* Data, size_t Size, int Bands,
                               int Threads, const TVXJpegBandTarget& Target, size_t MemoryLimit, TProgressRec& Progress) {
  TGeometry g;
  TVXJpegScanLayout layout;
  // Sequential Huffman-coded frames only (SOF0, SOF1): in other codings an MCU is not what the
  // geometry counts.
  if (Bands < 2 || !GeometryOf(Info, g) || !VXJpegScanLayout(Data, Size, layout) || layout.Frames != 1 ||
      (layout.FrameMarker != 0xC0 && layout.FrameMarker != 0xC1) || layout.RestartInterval != int(Info.restart_interval))
    return TVXJpegBands::Failed;

  // Where each interval's data starts; the scan must hold exactly the intervals the image needs,
  // their markers in order, and end with the EOI.
  std::vector<size_t> starts{layout.DataAt};
  size_t end = layout.DataAt;
  for (;;) {
    end = VXJpegNextMarker(Data, Size, end);
    if (end >= Size) return TVXJpegBands::Failed;
    if (!VXJpegIsRestart(Data, Size, end)) break;
    if (Data[end + 1] != 0xD0 + (starts.size() - 1) % 8 || int64_t(starts.size()) >= g.Intervals)
      return TVXJpegBands::Failed;
    end += 2;
    starts.push_back(end);
  }
  if (Data[end + 1] != 0xD9 || int64_t(starts.size()) != g.Intervals) return TVXJpegBands::Failed;
  auto intervalEnd = [&](int64_t j) { return j + 1 < g.Intervals ? starts[size_t(j + 1)] - 2 : end; };

  const int64_t h = Info.image_height, intervalPixels = g.IntervalRows * g.RowPixels;
  const size_t rowBytes = size_t(Info.output_width) * size_t(Info.output_components);
  std::vector<char> failed(size_t(Bands), 0);
  std::atomic<bool> stop{false};
  std::atomic<int> next{0};
  std::atomic<int64_t> rowsDone{0};
  bool stopped = false;
  // The caller's thread reports the progress of the rows every thread has decoded, reads the abort
  // flag, and tells the others to stop.
  TVXRowProgress progress(Progress, h);
  auto decodeBand = [&](int b, bool Caller) {
    const int64_t a = g.Intervals * b / Bands, e = g.Intervals * (b + 1) / Bands;
    // The rows kept, and those decoded around them for the upsampling's context.
    const int64_t y0 = a * intervalPixels, y1 = std::min(h, e * intervalPixels);
    const int64_t ta = g.Context && a > 0 ? a - 1 : a, te = g.Context && e < g.Intervals ? e + 1 : e;
    const int64_t top = ta * intervalPixels, bottom = g.Context ? std::min(h, y1 + g.RowPixels) : y1;
    auto fail = [&] {
      failed[size_t(b)] = 1;
      stop = true;
    };
    // The band's datastream, read in place but for its marker segments: those of the file with
    // the band's height, then its intervals' data with restart markers numbered from RST0, an EOI.
    std::vector<uint8_t> header(Data, Data + layout.DataAt);
    header[layout.HeightAt] = uint8_t((bottom - top) >> 8);
    header[layout.HeightAt + 1] = uint8_t((bottom - top) & 0xFF);
    std::vector<TVXJpegChunk> chunks{{header.data(), header.size()}};
    for (int64_t j = ta; j < te; ++j) {
      if (j > ta) chunks.push_back({kRestart[(j - ta - 1) % 8], 2});
      chunks.push_back({Data + starts[size_t(j)], intervalEnd(j) - starts[size_t(j)]});
    }
    chunks.push_back({kEOI, 2});
    std::vector<uint8_t> scratch(rowBytes * kRowsPerCall);
    TDecoderHandle handle;
    TVXJpegDecoder& d = *handle.D;
    int result = 0;
    if (!VXJpegCreate(d, nullptr, MemoryLimit)) return fail();
    VXJpegAttachChunks(d, chunks.data(), chunks.size());
    if (!VXJpegReadHeader(d, true, &result)) return fail();
    d.Warnings = 0;  // the header's warnings are the file's, which the caller's decode has counted
    d.Info.out_color_space = Info.out_color_space;
    d.Info.dct_method = Info.dct_method;
    d.Info.do_fancy_upsampling = Info.do_fancy_upsampling;
    if (!VXJpegStart(d) || d.Info.output_width != Info.output_width ||
        d.Info.output_components != Info.output_components)
      return fail();
    JSAMPROW rows[kRowsPerCall];
    const int64_t keepFrom = y0 - top, keepTo = y1 - top;
    for (int64_t r = 0; r < keepTo;) {
      if (stop.load(std::memory_order_relaxed)) break;
      const int n = int(std::min<int64_t>(kRowsPerCall, (r < keepFrom ? keepFrom : keepTo) - r));
      for (int i = 0; i < n; ++i)
        rows[i] = r + i < keepFrom ? scratch.data() + rowBytes * size_t(i) : Target.Row0 + (top + r + i) * Target.Step;
      JDIMENSION got = 0;
      if (!VXJpegReadRows(d, rows, JDIMENSION(n), &got) || got == 0) return fail();
      const int64_t kept = std::max<int64_t>(0, r + got - std::max(r, keepFrom));
      r += got;
      const int64_t all = rowsDone += kept;
      if (Caller && !progress.Step(all)) {
        stopped = true;
        stop = true;
      }
    }
    // A band decoded to its last row is ended as one decode would end the file: bytes left over
    // before the EOI warn there. (A band that stops short has read the restart marker after its
    // rows for the MCU row below them, where such bytes warn too.)
    if (!stop.load(std::memory_order_relaxed) && d.Info.output_scanline >= d.Info.output_height && !VXJpegFinish(d))
      return fail();
    if (d.Warnings > 0) return fail();
    jpeg_abort_decompress(&d.Info);
  };
  // A band that cannot have its memory, or threads that cannot be started, leave the decode to one
  // thread.
  try {
    VXRunOnThreads(std::min(Threads, Bands), [&](int t) {
      for (int b; !stop.load(std::memory_order_relaxed) && (b = next++) < Bands;) {
        try {
          decodeBand(b, t == 0);
        } catch (...) {
          failed[size_t(b)] = 1;
          stop = true;
        }
      }
    });
  } catch (...) {
    return TVXJpegBands::Failed;
  }
  if (stopped) return TVXJpegBands::Stopped;
  for (char f : failed)
    if (f) return TVXJpegBands::Failed;
  progress.Step(h);  // the rows the other threads decoded last
  return TVXJpegBands::Done;
}

}  // namespace vx
