// The JPEG writer (see jpeg_writer.h): the options, the plan of what is coded, the metadata
// segments, then the rows through libjpeg.
#include "codecs/jpeg/jpeg_writer.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "codecs/common/row_progress.h"
#include "codecs/common/write_source.h"
#include "codecs/jpeg/jpeg_encode_internal.h"
#include "codecs/jpeg/jpeg_restart.h"
#include "codecs/jpeg/jpeg_write_markers.h"
#include "io/writer.h"
#include "base/thread_pool.h"
#include "settings/global_settings.h"

namespace vx {

namespace {

// Rows handed to libjpeg per call.
constexpr int kRowsPerCall = 16;
// The Exif thumbnail's quality and largest side (the reader's bound).
constexpr int kThumbnailQuality = 75;
constexpr int kThumbnailMaxSide = 400;

// The coding options, checked.
struct TSettings {
  int Quality = 80;
  TIOJPEGCromaSubsampling Subsampling = ioJPEG_HIGH;
  TIOJPEGDctMethod Dct = ioJPEG_ISLOW;
  bool Progressive = false;
  bool Optimize = false;
  int Smooth = 0;
  int RestartRows = 0;
  int DpiX = 0, DpiY = 0;
};

// The options of P; false after VXAbort naming the first one out of its range.
bool ReadSettings(const TIOParams& P, TSettings& S, TProgressRec& Progress) {
  auto range = [&](const char* Name, int64_t v, int64_t lo, int64_t hi) {
    if (v >= lo && v <= hi) return true;
    return VXAbort(Progress, std::string(Name) + " must be between " + std::to_string(lo) + " and " + std::to_string(hi) +
                                  " (it is " + std::to_string(v) + ")");
  };
  if (!range("JPEG_Quality", P.JPEG_Quality(), 1, 100) || !range("JPEG_Smooth", P.JPEG_Smooth(), 0, 100) ||
      !range("JPEG_RestartInterval", P.JPEG_RestartInterval(), 0, 65535) ||
      !range("JPEG_CromaSubsampling", int(P.JPEG_CromaSubsampling()), ioJPEG_LOW, ioJPEG_NONE) ||
      !range("JPEG_DCTMethod", int(P.JPEG_DCTMethod()), ioJPEG_ISLOW, ioJPEG_FLOAT))
    return false;
  S.Quality = P.JPEG_Quality();
  S.Subsampling = P.JPEG_CromaSubsampling();
  S.Dct = P.JPEG_DCTMethod();
  S.Progressive = P.JPEG_Progressive();
  S.Optimize = P.JPEG_OptimalHuffman();
  S.Smooth = P.JPEG_Smooth();
  S.RestartRows = P.JPEG_RestartInterval();
  S.DpiX = P.DpiX();
  S.DpiY = P.DpiY();
  return true;
}

enum class TKind { Grey, Colour, CMYK };

// What is coded: the rows' source and how libjpeg takes them.
struct TPlan {
  TKind Kind = TKind::Colour;
  TVXBitmap* Src = nullptr;     // the bitmap or its converted copy
  J_COLOR_SPACE In = JCS_EXT_BGR;
  int Components = 3;
  bool Lookup = false;          // Src is vx8p: each row is looked up in Table
  std::vector<uint8_t> Table;   // 256 grey values or 256 blue-green-red triples
};

// True when every palette entry the image uses is grey.
bool GreyPalette(TVXBitmap& B) {
  const int n = VXPaletteEntriesNeeded(B);
  for (int i = 0; i < n; ++i) {
    const TRGB c = B.GetPalette(i);
    if (c.r != c.g || c.g != c.b) return false;
  }
  return true;
}

// Chooses the coding of the bitmap; false after VXAbort when a conversion cannot be made.
bool MakePlan(TVXBitmap& Bitmap, TIOParams& P, std::unique_ptr<TVXBitmap>& Holder, TPlan& Plan, TProgressRec& Progress) {
  if (VXHasTransparency(Bitmap)) VXAddWarning(P, "the JPEG format cannot hold an alpha channel: it was left out");
  const TVXPixelFormat pf = Bitmap.PixelFormat();
  TVXPixelFormat target = vx24RGB;
  switch (pf) {
    case vx8g: case vx1g: case vx16g: case vx32f:
      Plan.Kind = TKind::Grey;
      target = vx8g;
      break;
    case vxCMYK:
      Plan.Kind = TKind::CMYK;
      target = vxCMYK;
      break;
    case vx32RGB: target = vx32RGB; break;
    case vx8p:
      Plan.Kind = GreyPalette(Bitmap) ? TKind::Grey : TKind::Colour;
      target = vx8p;
      break;
    default: break;  // vx24RGB as it is; vx48RGB and vxCIELab converted to it
  }
  Plan.Src = VXSourceAs(Bitmap, target, Holder, false);
  if (!Plan.Src) return VXAbort(Progress, "not enough memory to convert the image for saving");
  Plan.Lookup = target == vx8p;
  switch (Plan.Kind) {
    case TKind::Grey: Plan.In = JCS_GRAYSCALE; Plan.Components = 1; break;
    case TKind::CMYK: Plan.In = JCS_CMYK; Plan.Components = 4; break;
    case TKind::Colour:
      Plan.In = target == vx32RGB ? JCS_EXT_BGRX : JCS_EXT_BGR;
      Plan.Components = target == vx32RGB ? 4 : 3;
      break;
  }
  if (Plan.Lookup) {
    Plan.In = Plan.Kind == TKind::Grey ? JCS_GRAYSCALE : JCS_EXT_BGR;
    Plan.Components = Plan.Kind == TKind::Grey ? 1 : 3;
    Plan.Table.assign(256 * size_t(Plan.Components), 0);
    for (int i = 0; i < 256; ++i) {
      const TRGB c = Plan.Src->GetPalette(i);
      if (Plan.Components == 1) Plan.Table[size_t(i)] = c.r;
      else std::memcpy(&Plan.Table[3 * size_t(i)], &c, 3);
    }
  }
  return true;
}

J_DCT_METHOD DctOf(TIOJPEGDctMethod m) {
  switch (m) {
    case ioJPEG_IFAST: return JDCT_IFAST;
    case ioJPEG_FLOAT: return JDCT_FLOAT;
    default: return JDCT_ISLOW;
  }
}

// The libjpeg settings of S for an image of the plan's colour space.
bool Configure(TVXJpegEncoder& E, const TPlan& Plan, int W, int H, const TSettings& S) {
  jpeg_compress_struct& c = E.Info;
  c.image_width = JDIMENSION(W);
  c.image_height = JDIMENSION(H);
  c.input_components = Plan.Components;
  c.in_color_space = Plan.In;
  if (!VXJpegEncSetDefaults(E)) return false;
  jpeg_set_quality(&c, S.Quality, TRUE);
  if (Plan.Kind == TKind::Colour) {
    static const int kFactors[4][2] = {{4, 1}, {2, 2}, {2, 1}, {1, 1}};  // LOW, MEDIUM, HIGH, NONE
    c.comp_info[0].h_samp_factor = kFactors[S.Subsampling][0];
    c.comp_info[0].v_samp_factor = kFactors[S.Subsampling][1];
  }
  c.dct_method = DctOf(S.Dct);
  c.optimize_coding = S.Optimize ? TRUE : FALSE;
  c.smoothing_factor = S.Smooth;
  c.restart_in_rows = S.RestartRows;
  if (S.Progressive && !VXJpegEncSimpleProgression(E)) return false;
  if (S.DpiX > 0 && S.DpiY > 0) {
    c.density_unit = 1;
    c.X_density = UINT16(std::min(S.DpiX, 65535));
    c.Y_density = UINT16(std::min(S.DpiY, 65535));
  }
  return true;
}

// Rows Y0 to Y1 - 1 of the plan into the encoder; Step(rows done) after each group answers false
// to stop. Top is the rows' fixed block (Step apart) when they have one, else null. False when the
// save stopped (*Stopped set) or failed (E's failure or message tells which).
template <class TStep>
bool WriteRows(TVXJpegEncoder& E, const TPlan& Plan, uint8_t* Top, std::ptrdiff_t RowStep, int Y0, int Y1,
               const TStep& Step, bool& Stopped) {
  TVXBitmap& src = *Plan.Src;
  const int w = src.Width();
  std::vector<uint8_t> buffer(Plan.Lookup ? size_t(w) * size_t(Plan.Components) * kRowsPerCall : 0);
  JSAMPROW rows[kRowsPerCall];
  for (int y = Y0; y < Y1;) {
    // Rows at fixed addresses go in groups; others one at a time (a ScanLine address may hold
    // only until the next call).
    const int n = Top || Plan.Lookup ? std::min(kRowsPerCall, Y1 - y) : 1;
    for (int i = 0; i < n; ++i) {
      if (Top) {
        rows[i] = Top + std::ptrdiff_t(y + i) * RowStep;
      } else if (Plan.Lookup) {
        const auto* s = static_cast<const uint8_t*>(src.ScanLine(y + i));
        uint8_t* d = buffer.data() + size_t(i) * size_t(w) * size_t(Plan.Components);
        if (Plan.Components == 1)
          for (int x = 0; x < w; ++x) d[x] = Plan.Table[s[x]];
        else
          for (int x = 0; x < w; ++x) std::memcpy(d + 3 * size_t(x), &Plan.Table[3 * size_t(s[x])], 3);
        rows[i] = d;
      } else {
        rows[i] = static_cast<uint8_t*>(src.ScanLine(y + i));
      }
    }
    if (!VXJpegEncWriteRows(E, rows, JDIMENSION(n))) return false;
    y += n;
    if (!Step(y - Y0)) {
      Stopped = true;
      return false;
    }
  }
  return true;
}

// The Exif thumbnail of P as a JPEG datastream, turned back by the orientation; empty when there
// is none or it cannot be made.
std::vector<uint8_t> ThumbnailJpeg(TIOParams& P) {
  if (!P.HasEXIF_Bitmap()) return {};
  TVXBitmap* t = P.EXIF_Bitmap();
  if (t->IsEmpty()) return {};
  if (t->Width() > kThumbnailMaxSide || t->Height() > kThumbnailMaxSide) {
    VXAddWarning(P, "the Exif thumbnail was left out: it passes 400 x 400 pixels");
    return {};
  }
  static const int kInverse[9] = {1, 1, 2, 3, 4, 5, 8, 7, 6};
  const int o = P.EXIF_Orientation();
  TVXBitmap stored;
  stored.Assign(t);
  if (o >= 2 && o <= 8) stored.AdjustOrientation(kInverse[o]);
  TIOParams tp;
  tp.SetJPEG_Quality(kThumbnailQuality);
  tp.SetJPEG_CromaSubsampling(ioJPEG_MEDIUM);
  tp.SetDpiX(0);
  tp.SetDpiY(0);
  tp.ResetInfo({});
  TVXMemoryStream s;
  bool aborting = false;
  TProgressRec pr;
  pr.Aborting = &aborting;
  VXRunWriter(&VXWriteJPEG, s, stored, tp, pr);
  if (aborting) return {};
  return std::vector<uint8_t>(s.Memory(), s.Memory() + s.Size());
}

// The failure of a guarded call: the stream's exception again (the pipeline reports it), else
// libjpeg's message.
void Fail(TVXJpegEncoder& E, TProgressRec& Progress) {
  if (E.Failure) std::rethrow_exception(E.Failure);
  if (VXAborted(Progress)) return;  // a cancel: the pipeline gives the reason
  VXAbort(Progress, std::string("JPEG error: ") + E.Message);
}

struct TEncoderHandle {
  std::unique_ptr<TVXJpegEncoder> E = std::make_unique<TVXJpegEncoder>();
  ~TEncoderHandle() { VXJpegEncDestroy(*E); }
};

// How a save with restart markers is split into bands coded at once: the rows of each band, a
// whole number of restart intervals, and the intervals before each.
struct TBandPlan {
  int Count = 1;
  int Threads = 1;
  std::vector<int> Y;                  // band b's rows are Y[b] to Y[b + 1] - 1
  std::vector<int64_t> FirstInterval;  // the restart intervals above band b
};

// Bands handed out a thread: a few each, so that a thread held up by other work on the machine,
// or given rows that take longer to code, takes fewer.
constexpr int kBandsPerThread = 4;

// The bands of a save with restart markers on Threads threads; Count 1 when the file cannot be
// coded in pieces: no restart markers, a progressive file or optimised Huffman tables (both made
// from the whole image), smoothing (which reads the rows around each), an interval that libjpeg
// would cut short of whole MCU rows, or rows without fixed addresses.
TBandPlan PlanBands(const TPlan& Plan, const TSettings& S, bool FixedRows, int Threads) {
  TBandPlan bands;
  if (Threads < 2 || S.RestartRows <= 0 || S.Progressive || S.Optimize || S.Smooth > 0 || !FixedRows) return bands;
  static const int kFactors[4][2] = {{4, 1}, {2, 2}, {2, 1}, {1, 1}};  // LOW, MEDIUM, HIGH, NONE
  const int hs = Plan.Kind == TKind::Colour ? kFactors[S.Subsampling][0] : 1;
  const int vs = Plan.Kind == TKind::Colour ? kFactors[S.Subsampling][1] : 1;
  const int w = Plan.Src->Width(), h = Plan.Src->Height();
  const int64_t mcuRows = (int64_t(h) + 8 * vs - 1) / (8 * vs);
  const int64_t mcusPerRow = (int64_t(w) + 8 * hs - 1) / (8 * hs);
  if (int64_t(S.RestartRows) * mcusPerRow > 65535) return bands;  // libjpeg caps the interval
  const int64_t intervals = (mcuRows + S.RestartRows - 1) / S.RestartRows;
  const int count = int(std::min<int64_t>(int64_t(Threads) * kBandsPerThread, intervals));
  if (count < 2) return bands;
  bands.Count = count;
  bands.Threads = std::min(Threads, count);
  for (int b = 0; b <= count; ++b) {
    const int64_t first = intervals * b / count;
    bands.FirstInterval.push_back(first);
    bands.Y.push_back(int(std::min<int64_t>(h, first * S.RestartRows * 8 * vs)));
  }
  return bands;
}

// What one band's coding left.
struct TBandResult {
  TVXMemoryStream Out;
  bool Failed = false;
  std::exception_ptr Failure;
  std::string Message;
};

// Codes the bands of B on B.Threads threads, each band a datastream of its own rows in memory (the
// first with the metadata segments), and joins them into Stream at their restart boundaries: the file one
// encoder would write of the whole image. True when the save is done or has failed (through
// Progress, or the stream's exception); false, with nothing written, when the threads could not
// be started.
bool WriteBands(TVXStream& Stream, const TPlan& Plan, const TSettings& S, const TBandPlan& B,
                const std::vector<TVXJpegOutSegment>& Segments, uint8_t* Top, std::ptrdiff_t RowStep,
                TProgressRec& Progress) {
  std::vector<TBandResult> results(size_t(B.Count));
  std::atomic<bool> stop{false};
  std::atomic<int> next{0};
  std::atomic<int64_t> rowsDone{0};
  bool stopped = false;
  const int w = Plan.Src->Width();
  // The caller's thread reports the progress of the rows every thread has coded, and reads the
  // abort flag, and tells the others to stop.
  TVXRowProgress prog(Progress, Plan.Src->Height());
  auto codeBand = [&](int b, bool Caller) {
    TBandResult& r = results[size_t(b)];
    const int y0 = B.Y[size_t(b)], y1 = B.Y[size_t(b) + 1];
    TEncoderHandle handle;
    TVXJpegEncoder& e = *handle.E;
    bool ok = VXJpegEncCreate(e, r.Out, nullptr) && Configure(e, Plan, w, y1 - y0, S) && VXJpegEncStart(e);
    for (size_t i = 0; ok && b == 0 && i < Segments.size(); ++i)
      ok = VXJpegEncWriteMarker(e, Segments[i].Marker, Segments[i].Data.data(), Segments[i].Data.size());
    bool halted = false;
    int counted = 0;
    if (ok) {
      ok = WriteRows(e, Plan, Top, RowStep, y0, y1, [&](int Done) {
        const int64_t all = rowsDone += Done - counted;
        counted = Done;
        if (Caller && !prog.Step(all)) {
          stopped = true;
          stop = true;
        }
        return !stop.load(std::memory_order_relaxed);
      }, halted);
    }
    ok = ok && VXJpegEncFinish(e);
    if (!ok && !halted) {
      r.Failed = true;
      r.Failure = e.Failure;
      r.Message = e.Message;
      stop = true;
    }
  };
  // Threads that cannot be started leave the save to one thread.
  try {
    VXRunOnThreads(B.Threads, [&](int t) {
      for (int b; !stop.load(std::memory_order_relaxed) && (b = next++) < B.Count;) codeBand(b, t == 0);
    });
  } catch (const std::system_error&) {
    return false;
  }
  if (stopped) return true;  // a cancel: the pipeline gives the reason
  for (TBandResult& r : results) {
    if (!r.Failed) continue;
    if (r.Failure) std::rethrow_exception(r.Failure);
    VXAbort(Progress, std::string("JPEG error: ") + r.Message);
    return true;
  }
  std::vector<TVXJpegBand> bands;
  for (int b = 0; b < B.Count; ++b) {
    TBandResult& r = results[size_t(b)];
    bands.push_back({std::span<const uint8_t>(r.Out.Memory(), size_t(r.Out.Size())), B.FirstInterval[size_t(b)]});
  }
  if (!VXJpegJoinBands(Stream, bands, uint16_t(Plan.Src->Height())))
    VXAbort(Progress, "JPEG error: the bands of the image could not be joined");
  else
    prog.Step(Plan.Src->Height());  // the rows the other threads coded last
  return true;
}

void WriteJpeg(TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& P, TProgressRec& Progress) {
  TSettings settings;
  if (!ReadSettings(P, settings, Progress)) return;
  if (Bitmap.Width() > kVXJpegMaxSide || Bitmap.Height() > kVXJpegMaxSide) {
    VXAbort(Progress, "the image is too large for a JPEG file: at most 65500 pixels a side");
    return;
  }
  std::unique_ptr<TVXBitmap> holder;
  TPlan plan;
  if (!MakePlan(Bitmap, P, holder, plan, Progress)) return;
  TVXJpegImageInfo image;
  image.Width = uint32_t(Bitmap.Width());
  image.Height = uint32_t(Bitmap.Height());
  image.Components = plan.Kind == TKind::Grey ? 1 : plan.Kind == TKind::CMYK ? 4 : 3;
  image.JFIF = plan.Kind != TKind::CMYK;
  image.ExifThumbnail = ThumbnailJpeg(P);
  const std::vector<TVXJpegOutSegment> segments = VXJpegMetadataSegments(P, image);

  TVXBitmapAccessGuard guard(*plan.Src, TVXDataAccess{vxdRead});
  std::ptrdiff_t step = 0;
  uint8_t* top = plan.Lookup ? nullptr : plan.Src->RowBlock(step);
  const TBandPlan bands = PlanBands(plan, settings, top != nullptr,
                                    VXGlobalSettings().ThreadsFor(plan.Src->Width(), plan.Src->Height()));
  if (bands.Count > 1 && WriteBands(Stream, plan, settings, bands, segments, top, step, Progress)) return;

  TEncoderHandle handle;
  TVXJpegEncoder& e = *handle.E;
  if (!VXJpegEncCreate(e, Stream, Progress.Aborting)) return Fail(e, Progress);
  if (!Configure(e, plan, plan.Src->Width(), plan.Src->Height(), settings) || !VXJpegEncStart(e)) return Fail(e, Progress);
  for (const TVXJpegOutSegment& s : segments)
    if (!VXJpegEncWriteMarker(e, s.Marker, s.Data.data(), s.Data.size())) return Fail(e, Progress);
  bool stopped = false;
  TVXRowProgress prog(Progress, plan.Src->Height());
  if (!WriteRows(e, plan, top, step, 0, plan.Src->Height(), [&](int Done) { return prog.Step(Done); }, stopped)) {
    if (!stopped) Fail(e, Progress);
    return;
  }
  if (!VXJpegEncFinish(e)) return Fail(e, Progress);
}

}  // namespace

void VXWriteJPEG(TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress) {
  WriteJpeg(Stream, Bitmap, IOParams, Progress);
}

}  // namespace vx
