#include "codecs/tiff/tiff_jpeg.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bitmap/fill_value.h"
#include "codecs/common/byte_rows.h"
#include "codecs/common/image_size.h"
#include "codecs/common/row_progress.h"
#include "codecs/jpeg/jpeg_reader.h"

namespace vx {

namespace {

int BytesPerPixel(TVXPixelFormat F) { return F == vx8g ? 1 : F == vxCMYK ? 4 : 3; }

// The pixels a datastream wrote at its place: Width x Height from the place's top-left corner.
struct TWritten {
  int64_t Width = 0, Height = 0;
};

// Copies the first Rows rows of the decoded block into the target at (X, Y), clipped to both and
// to MaxW x MaxH (converted first when the decode gave another pixel format than the target's).
// A target of no size takes the block's size.
TWritten Place(TVXBitmap& Block, int64_t Rows, TVXBitmap& Target, int64_t X, int64_t Y, int64_t MaxW = INT64_MAX,
               int64_t MaxH = INT64_MAX) {
  if ((Target.Width() < 1 || Target.Height() < 1) &&
      !Target.Allocate(Block.Width(), Block.Height(), Target.PixelFormat() == vx1g ? vx24RGB : Target.PixelFormat()))
    return {};
  TVXBitmap converted;
  TVXBitmap* src = &Block;
  if (Block.PixelFormat() != Target.PixelFormat()) {
    if (!converted.Allocate(Block.Width(), Block.Height(), Target.PixelFormat())) return {};
    converted.CopyAndConvertFormat(&Block);
    src = &converted;
  }
  const int64_t w = std::min<int64_t>({src->Width(), Target.Width() - X, MaxW});
  const int64_t h = std::min<int64_t>({src->Height(), Rows, Target.Height() - Y, MaxH});
  if (w <= 0 || h <= 0 || X < 0 || Y < 0) return {};
  const int bpp = BytesPerPixel(Target.PixelFormat());
  for (int64_t r = 0; r < h; ++r)
    std::memcpy(static_cast<uint8_t*>(Target.ScanLine(int(Y + r))) + X * bpp, src->ScanLine(int(r)), size_t(w * bpp));
  return {w, h};
}

void SwapRedBlue(TVXBitmap& B) {
  if (B.PixelFormat() != vx24RGB) return;
  for (int y = 0; y < B.Height(); ++y) VXSwapRedBlue(static_cast<uint8_t*>(B.ScanLine(y)), B.Width());
}

// The TIFF's values of the fields a JPEG read sets, put back afterwards.
class TKeptParams {
public:
  explicit TKeptParams(TIOParams& P)
      : fP(P), fDpiX(P.DpiX()), fDpiY(P.DpiY()), fW(P.Width()), fH(P.Height()), fOW(P.OriginalWidth()),
        fOH(P.OriginalHeight()), fCount(P.ImageCount()), fSpp(P.SamplesPerPixel()), fBps(P.BitsPerSample()) {}
  ~TKeptParams() {
    fP.SetDpiX(fDpiX);
    fP.SetDpiY(fDpiY);
    fP.SetWidth(fW);
    fP.SetHeight(fH);
    fP.SetOriginalWidth(fOW);
    fP.SetOriginalHeight(fOH);
    fP.SetImageCount(fCount);
    fP.SetSamplesPerPixel(fSpp);
    fP.SetBitsPerSample(fBps);
  }

private:
  TIOParams& fP;
  int32_t fDpiX, fDpiY, fW, fH, fOW, fOH, fCount, fSpp, fBps;
};

uint64_t ItemOr0(const std::vector<uint64_t>& v, size_t i) { return i < v.size() ? v[i] : 0; }

// Swaps red and blue in the W x H pixels at the window's (X, Y).
void SwapRedBlue(const TVXJPEGWindow& Win, TWritten Area) {
  for (int64_t y = 0; y < Area.Height; ++y) VXSwapRedBlue(Win.Row0 + (Win.Y + y) * Win.Step + Win.X * 3, Area.Width);
}

// Decodes one datastream at (X, Y) of the target, its pixels clipped to the target and to
// MaxW x MaxH (Keep >= 0: an old-style strip, clipped to the target only). Straight into the
// target's rows when Win is given (its Row0, Step and Format set) and the datastream decodes to
// the target's pixel format, else through the caller's block bitmap (kept so that blocks of one
// size reuse its memory), whose rows are then placed. *Written: the pixels placed. The decode
// claims at most Memory bytes. Returns why the decode failed; empty when it did not. Keep: a
// strip that delivered more rows than this is kept even when the decode failed.
std::string DecodeInto(TTIFFDecodeJob& J, TVXJPEGSequence& Seq, TVXJPEGWindow* Win, TVXBitmap& block,
                       const uint8_t* Data, size_t Size, bool RawColor, TIOParams& P, int64_t X, int64_t Y,
                       int64_t MaxW, int64_t MaxH, int64_t Memory, TWritten* Written, int64_t Keep = -1) {
  bool aborted = false;
  TProgressRec quiet;
  quiet.Aborting = &aborted;
  quiet.MemoryLimit = Memory;
  if (Win) {
    Win->X = X;
    Win->Y = Y;
    Win->Width = std::min(int64_t(J.Bitmap.Width()), X + MaxW);
    Win->Height = std::min(int64_t(J.Bitmap.Height()), Y + MaxH);
  }
  bool inWindow = false;
  const int rows = Seq.Read(Data, Size, Win, block, &inWindow, quiet, P);
  const bool failed = aborted && !(Keep >= 0 && rows > Keep);
  const bool swap = RawColor && P.JPEG_ColorSpace() == ioJPEG_YCbCr;
  TWritten w;
  if (inWindow) {
    w.Width = std::clamp<int64_t>(Win->Width - X, 0, P.Width());
    w.Height = std::clamp<int64_t>(Win->Height - Y, 0, rows);
    if (swap && Win->Format == vx24RGB) SwapRedBlue(*Win, w);
  } else if (block.Width() > 0 && rows > 0) {
    if (swap) SwapRedBlue(block);
    w = Place(block, rows, J.Bitmap, X, Y, MaxW, MaxH);
  }
  if (Written) *Written = w;
  if (!failed) return "";
  return quiet.AbortReason.empty() ? "the TIFF JPEG data cannot be decoded" : quiet.AbortReason;
}

// The same on the caller's thread, within the load's budget; false after VXAbort.
bool DecodeBlock(TTIFFDecodeJob& J, TVXJPEGSequence& Seq, TVXJPEGWindow* Win, TVXBitmap& block, const uint8_t* Data,
                 size_t Size, bool RawColor, TIOParams& P, int64_t X, int64_t Y, int64_t MaxW, int64_t MaxH,
                 TWritten* Written, int64_t Keep = -1) {
  const std::string why =
      DecodeInto(J, Seq, Win, block, Data, Size, RawColor, P, X, Y, MaxW, MaxH, VXMemoryLeft(J.Progress), Written, Keep);
  if (!why.empty()) return VXAbort(J.Progress, why);
  return !VXAborted(J.Progress);
}

// Blackens what datastreams leave, from any of the loop's threads: the rows are written where
// they lie (FillRect would change the bitmap's own state from several threads at once), and what
// FillRect leaves in that state is left once the threads are done (Finish).
class TBlackener {
public:
  explicit TBlackener(TVXBitmap& B) : fB(B), fPixel(VXEncodeFillValue(B.PixelFormat(), 0)) {}

  // Blackens the part of the Width x Height cell at (X, Y) that its datastream left (the cells
  // do not overlap: each datastream is clipped to its own).
  void Rest(int64_t X, int64_t Y, int64_t Width, int64_t Height, TWritten W) {
    Fill(X + W.Width, Y, Width - W.Width, W.Height);
    Fill(X, Y + W.Height, Width, Height - W.Height);
  }
  void Finish() {
    if (fFilled && !fPixel.Full) fB.SetFull(false);
    if (fCalled) fB.SetModified(true);
  }

private:
  void Fill(int64_t X, int64_t Y, int64_t W, int64_t H) {
    if (W <= 0 || H <= 0) return;
    fCalled = true;
    const int64_t x1 = std::max<int64_t>(X, 0), y1 = std::max<int64_t>(Y, 0);
    const int64_t x2 = std::min<int64_t>(X + W, fB.Width()), y2 = std::min<int64_t>(Y + H, fB.Height());
    if (x1 >= x2 || y1 >= y2 || fB.IsEmpty()) return;
    fFilled = true;
    for (int64_t y = y1; y < y2; ++y)
      VXWriteFillPixels(static_cast<uint8_t*>(fB.ScanLine(int(y))), fB.PixelFormat(), int(x1), int(x2 - x1), fPixel);
  }

  TVXBitmap& fB;
  const TVXFillPixel fPixel;
  std::atomic<bool> fCalled{false}, fFilled{false};
};

// The frame a datastream declares: the size in its first start-of-frame segment, found by its
// markers before its first scan (as the JPEG decoder finds it). False when it has none there.
bool DeclaredFrame(const uint8_t* Data, size_t Size, int64_t& Width, int64_t& Height) {
  size_t i = 0;
  while (i + 1 < Size) {
    if (Data[i] != 0xFF || Data[i + 1] == 0xFF) {  // bytes between segments, fill bytes
      ++i;
      continue;
    }
    const uint8_t m = Data[i + 1];
    i += 2;
    if (m == 0xD8 || m == 0x01 || (m >= 0xD0 && m <= 0xD7)) continue;  // no length
    if (m == 0xD9 || m == 0xDA || i + 2 > Size) return false;        // the end, the first scan
    const size_t length = size_t(Data[i]) << 8 | Data[i + 1];
    if (length < 2) return false;
    if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) {
      if (i + 7 > Size) return false;
      Height = int64_t(Data[i + 3]) << 8 | Data[i + 4];
      Width = int64_t(Data[i + 5]) << 8 | Data[i + 6];
      return true;
    }
    i += length;
  }
  return false;
}

// A datastream is decoded at the size it declares, whatever part of it the image keeps: one that
// declares more than its tile, strip or image (What, MaxW x MaxH) is refused before it is decoded.
// Why the datastream is refused; empty when it fits.
std::string FrameTooLarge(const uint8_t* Data, size_t Size, int64_t MaxW, int64_t MaxH, const std::string& What) {
  int64_t w = 0, h = 0;
  if (!DeclaredFrame(Data, Size, w, h) || (w <= MaxW && h <= MaxH)) return "";
  return "the JPEG data of the TIFF " + What + " declares " + std::to_string(w) + " x " + std::to_string(h) +
         " pixels, more than its " + std::to_string(MaxW) + " x " + std::to_string(MaxH);
}
bool FrameFits(TTIFFDecodeJob& J, const uint8_t* Data, size_t Size, int64_t MaxW, int64_t MaxH, const std::string& What) {
  const std::string why = FrameTooLarge(Data, Size, MaxW, MaxH, What);
  return why.empty() || VXAbort(J.Progress, why);
}

// The tallest MCU a JPEG frame makes: 8 rows times the largest vertical sampling factor, 4.
constexpr int64_t kMaxMCURows = 32;

// Tables and headers are read again before every datastream. With many datastreams a long one
// would keep the decoder reading far more than the file holds: refused when all its reads come
// to more than kPrefixReads times the file's bytes (at least kPrefixFloor).
constexpr uint64_t kPrefixReads = 16;
constexpr uint64_t kPrefixFloor = uint64_t(1) << 20;

bool PrefixFits(TTIFFDecodeJob& J, uint64_t Prefix, uint64_t Streams, const char* What) {
  const uint64_t file = uint64_t(J.Ctx.MainIFD.BytesAfterBase());
  const uint64_t allowed = std::max(kPrefixFloor, file > UINT64_MAX / kPrefixReads ? UINT64_MAX : kPrefixReads * file);
  if (Streams <= 1 || Prefix <= allowed / Streams) return true;
  return VXAbort(J.Progress, std::string(What) + " of the TIFF image (" + std::to_string(Prefix) +
                                 " bytes), read before each of its " + std::to_string(Streams) +
                                 " datastreams, would be read more often than the file's size allows");
}

}  // namespace

bool VXTIFFIsOldJPEG(const TTIFFReaderContext& C) {
  return (C.Compression == 6 || (C.JPEGInterchangeFormat != 0 && C.Compression != 5 && C.Compression != 7)) &&
         C.JPEGProc < 2;
}

TVXPixelFormat VXTIFFJPEGTargetFormat(const TTIFFReaderContext& C, bool Native) {
  if (!Native || C.Compression != 7) return vx24RGB;
  if (C.SamplesPerPixel == 1 && (C.PhotometricInterpretation == 0 || C.PhotometricInterpretation == 1)) return vx8g;
  if (C.SamplesPerPixel >= 4 && C.PhotometricInterpretation == 5) return vxCMYK;
  return vx24RGB;
}

bool VXTIFFDecodeJPEG(TTIFFDecodeJob& J, TIOParams& P) {
  TTIFFReaderContext& C = J.Ctx;
  if (C.PlanarConfiguration == 2 && C.SamplesPerPixel > 1)
    return VXAbort(J.Progress, "planar JPEG-compressed TIFF images are not supported");
  const bool tiled = C.TileWidth > 0 && C.TileLength > 0;
  const std::vector<uint64_t>& offsets = tiled ? C.TileOffsets : C.StripOffsets;
  const std::vector<uint64_t>& counts = tiled ? C.TileByteCounts : C.StripByteCounts;
  const int64_t bw = tiled ? C.TileWidth : C.ImageWidth, bh = tiled ? C.TileLength : C.RowsPerStrip;
  // A strip's datastream may run past the image's last row up to the rows per strip the file
  // states, within the 32 rows of the tallest MCU a frame's sampling makes.
  const int64_t declaredRows =
      tiled ? bh : std::max(bh, std::min(C.StatedRowsPerStrip, (bh + kMaxMCURows - 1) / kMaxMCURows * kMaxMCURows));
  const bool single = tiled && J.GetTile >= 0;
  const int64_t across = single ? 1 : (C.ImageWidth + bw - 1) / bw;
  const size_t first = single ? size_t(J.GetTile) : 0;
  if (single && first >= offsets.size()) return VXAbort(J.Progress, "TIFF tile " + std::to_string(J.GetTile) + " does not exist");
  const int64_t down = single ? 1 : (C.ImageHeight + bh - 1) / bh;
  const size_t last = single ? first + 1 : std::min<size_t>(offsets.size(), size_t(across * down));
  const TVXJPEGReadOptions o = TVXJPEGReadOptions::TIFFStrip(nullptr, P.NativePixelFormat(),
                                                             !C.JPEGTables.empty() && C.PhotometricInterpretation == 2);
  TKeptParams kept(P);
  if (!PrefixFits(J, C.JPEGTables.size(), uint64_t(last - first), "the JPEG tables")) return false;
  // Every cell of the grid is written by its datastream or blackened (the target is not cleared
  // beforehand), also when the read stops early.
  const int64_t W = C.ImageWidth, H = C.ImageHeight;
  const size_t cells = last - first;
  const auto cellAt = [&](size_t K, int64_t& X, int64_t& Y) {
    X = (int64_t(K) % across) * bw;
    Y = (int64_t(K) / across) * bh;
    return Y < H;
  };
  TBlackener blacken(J.Bitmap);
  // From cell K on, all that follows.
  const auto blackenFrom = [&](size_t K) {
    int64_t x = 0, y = 0;
    if (!cellAt(K, x, y)) return;
    blacken.Rest(x, y, W - x, std::min(bh, H - y), {});
    blacken.Rest(0, y + bh, W, H - y - bh, {});
  };
  // Each thread decodes with a decompressor, a window, a block and a parameters record of its own
  // (the first thread with the caller's record), within an equal part of the load's budget; more
  // than one only where that part is ample for a cell's datastream.
  int threads = VXTIFFBlockThreads(J, cells);
  const int64_t left = VXMemoryLeft(J.Progress);
  if (threads > 1 && left / threads < 64 * bw * declaredRows) threads = 1;
  struct TWorker {
    std::unique_ptr<TVXJPEGSequence> Seq;
    std::unique_ptr<TIOParams> Own;
    TIOParams* P = nullptr;
    TVXJPEGWindow Window;
    TVXBitmap Block;
    std::vector<uint8_t> Data;
  };
  std::vector<TWorker> workers(size_t(std::max(1, threads)));
  for (size_t t = 0; t < workers.size(); ++t) {
    TWorker& w = workers[t];
    w.Seq = std::make_unique<TVXJPEGSequence>(C.JPEGTables.data(), C.JPEGTables.size(), o);
    if (t > 0) {
      w.Own = std::make_unique<TIOParams>();
      w.Own->Assign(P);
    }
    w.P = t > 0 ? w.Own.get() : &P;
    // The target's rows in one block of memory take the decoded rows in place.
    w.Window.Row0 = J.Bitmap.RowBlock(w.Window.Step);
    w.Window.Width = J.Bitmap.Width();
    w.Window.Height = J.Bitmap.Height();
    w.Window.Format = J.Bitmap.PixelFormat();
  }
  const int64_t memory = left / int64_t(workers.size());
  std::vector<uint8_t> decoded(cells, 0);
  TTIFFBlockLoop loop(J.Progress, cells, int64_t(cells));
  const bool ok = loop.Run(int(workers.size()), [&](int Thread, size_t K) {
    TWorker& w = workers[size_t(Thread)];
    const size_t i = first + K;
    int64_t x = 0, y = 0;
    if (!cellAt(K, x, y)) return true;
    const int64_t cw = std::min(bw, W - x), ch = std::min(bh, H - y);
    const int64_t got = VXTIFFReadBlock(J, offsets[i], ItemOr0(counts, i), w.Data, &loop.StreamLock);
    TWritten written;
    std::string why;
    if (got > 0) {
      why = FrameTooLarge(w.Data.data(), size_t(got), bw, declaredRows, (tiled ? "tile " : "strip ") + std::to_string(i));
      if (why.empty())
        why = DecodeInto(J, *w.Seq, w.Window.Row0 ? &w.Window : nullptr, w.Block, w.Data.data(), size_t(got),
                         o.RawColor, *w.P, x, y, cw, ch, memory, &written);
    }
    blacken.Rest(x, y, cw, ch, written);
    decoded[K] = 1;
    if (!why.empty()) return loop.Fail(K, why);
    return loop.Step(Thread, K, 1);
  });
  if (!ok) {
    // As one thread leaves it: everything after the cell that failed black, and so every cell
    // not decoded when the read was cancelled.
    if (loop.FailedAt() < cells) blackenFrom(loop.FailedAt() + 1);
    for (size_t k = 0; k < cells; ++k) {
      int64_t x = 0, y = 0;
      if (!decoded[k] && cellAt(k, x, y)) blacken.Rest(x, y, std::min(bw, W - x), std::min(bh, H - y), {});
    }
    blackenFrom(cells);
    blacken.Finish();
    return false;
  }
  blackenFrom(cells);
  blacken.Finish();
  return true;
}

namespace {

// The length of the JPEG datastream at the start of Data, by its markers: up to EOI, or the end
// of the data. A segment length below 2 ends the scan.
size_t MeasureDatastream(const uint8_t* Data, size_t Size) {
  size_t i = 0;
  while (i < Size) {
    if (Data[i++] != 0xFF || i >= Size) continue;
    const uint8_t m = Data[i++];
    if (m == 0xD9) return i;
    if ((m >= 0xC0 && m <= 0xCF) || (m >= 0xDA && m <= 0xFE)) {
      if (i + 2 > Size) return Size;
      const size_t len = size_t(Data[i]) << 8 | Data[i + 1];
      if (len < 2) return i;
      i += len;
    }
  }
  return std::min(i, Size);
}

void PutSegment(std::vector<uint8_t>& O, uint8_t Marker, const std::vector<uint8_t>& Body) {
  O.insert(O.end(), {0xFF, Marker, uint8_t((Body.size() + 2) >> 8), uint8_t(Body.size() + 2)});
  O.insert(O.end(), Body.begin(), Body.end());
}

// A datastream from the TIFF 6.0 table tags and the first tile; empty when a table cannot be read.
std::vector<uint8_t> Synthesise(TTIFFDecodeJob& J) {
  TTIFFReaderContext& C = J.Ctx;
  std::vector<uint8_t> o = {0xFF, 0xD8}, buf;
  PutSegment(o, 0xE0, {'J', 'F', 'I', 'F', 0, 1, 2, 1, 0, 72, 0, 72, 0, 0});
  int n = 0;
  for (; n < 4 && C.JPEGQTables[n] > 0; ++n) {
    if (VXTIFFReadBlock(J, uint64_t(C.JPEGQTables[n]), 64, buf) < 64) return {};
    std::vector<uint8_t> body = {uint8_t(n)};
    body.insert(body.end(), buf.begin(), buf.begin() + 64);
    PutSegment(o, 0xDB, body);
  }
  if (n == 0) return {};
  std::vector<uint8_t> sof = {8, uint8_t(C.ImageHeight >> 8), uint8_t(C.ImageHeight), uint8_t(C.ImageWidth >> 8),
                              uint8_t(C.ImageWidth), uint8_t(n)};
  for (int i = 0; i < n; ++i) sof.insert(sof.end(), {uint8_t(i + 1), 0x11, uint8_t(i)});
  PutSegment(o, 0xC0, sof);
  for (int cls = 0; cls < 2; ++cls)
    for (int i = 0; i < n; ++i) {
      const int64_t at = cls == 0 ? C.JPEGDCTables[i] : C.JPEGACTables[i];
      if (at <= 0 || VXTIFFReadBlock(J, uint64_t(at), 16, buf) < 16) return {};
      size_t symbols = 0;
      for (int k = 0; k < 16; ++k) symbols += buf[size_t(k)];
      if (VXTIFFReadBlock(J, uint64_t(at), 16 + symbols, buf) < int64_t(16 + symbols)) return {};
      std::vector<uint8_t> body = {uint8_t(cls << 4 | i)};
      body.insert(body.end(), buf.begin(), buf.begin() + long(16 + symbols));
      PutSegment(o, 0xC4, body);
    }
  std::vector<uint8_t> sos = {uint8_t(n)};
  for (int i = 0; i < n; ++i) sos.insert(sos.end(), {uint8_t(i + 1), uint8_t(i << 4 | i)});
  sos.insert(sos.end(), {0, 63, 0});
  PutSegment(o, 0xDA, sos);
  const int64_t got = VXTIFFReadBlock(J, C.TileOffsets[0], ItemOr0(C.TileByteCounts, 0), buf);
  if (got <= 0) return {};
  o.insert(o.end(), buf.begin(), buf.begin() + got);
  o.insert(o.end(), {0xFF, 0xD9});
  return o;
}

}  // namespace

namespace {

bool OldStyleStrips(const TTIFFReaderContext& C) { return !C.StripByteCounts.empty() && !C.StripOffsets.empty(); }

bool OldStyleSynthesised(const TTIFFReaderContext& C) {
  return C.JPEGInterchangeFormat == 0 && !C.TileOffsets.empty() && C.JPEGQTables[0] > 0 && C.JPEGDCTables[0] > 0 &&
         C.JPEGACTables[0] > 0;
}

// The bytes of a block at At of Count bytes (0: up to the end) that the stream holds.
uint64_t HeldAt(uint64_t At, uint64_t Count, uint64_t StreamSize) {
  if (At >= StreamSize) return 0;
  return Count == 0 ? StreamSize - At : std::min(Count, StreamSize - At);
}

}  // namespace

int64_t VXTIFFOldJPEGBytes(const TTIFFReaderContext& C, uint64_t StreamSize) {
  uint64_t sum = 0;
  if (OldStyleStrips(C)) {
    for (size_t i = 0; i < C.StripOffsets.size(); ++i)
      sum = std::min<uint64_t>(sum + HeldAt(C.StripOffsets[i], ItemOr0(C.StripByteCounts, i), StreamSize), INT64_MAX);
    if (C.JPEGInterchangeFormatLength > 0)
      sum += HeldAt(uint64_t(C.JPEGInterchangeFormat), uint64_t(C.JPEGInterchangeFormatLength), StreamSize);
  } else if (OldStyleSynthesised(C)) {
    sum = HeldAt(C.TileOffsets[0], ItemOr0(C.TileByteCounts, 0), StreamSize);
  } else {
    sum = HeldAt(C.JPEGInterchangeFormat != 0 ? uint64_t(C.JPEGInterchangeFormat) : ItemOr0(C.StripOffsets, 0), 0,
                 StreamSize);
  }
  return int64_t(std::min<uint64_t>(sum, INT64_MAX));
}

bool VXTIFFDecodeOldJPEG(TTIFFDecodeJob& J, int64_t MaxSide) {
  TTIFFReaderContext& C = J.Ctx;
  TIOParams fresh;  // the caller's record keeps the TIFF's values
  std::vector<uint8_t> data;
  TVXBitmap block;
  const bool sized = C.ImageWidth > 0 && C.ImageHeight > 0;
  // A datastream of the whole image fits the image the directory states; without one it gives
  // the image its size, which passes the checks of a declared size here (the thumbnail's bound,
  // the size limit, the data that must fill it) before the decoder allocates anything.
  const auto wholeFits = [&](const uint8_t* Data, size_t Size) {
    if (sized) return FrameFits(J, Data, Size, C.ImageWidth, C.ImageHeight, "image");
    int64_t w = 0, h = 0;
    if (!DeclaredFrame(Data, Size, w, h)) return true;
    if (MaxSide >= 0 && (w > MaxSide || h > MaxSide))
      return VXAbort(J.Progress, "Exif thumbnail larger than " + std::to_string(MaxSide) + " x " + std::to_string(MaxSide) + " pixels");
    return VXCheckImageSize(w, h, 3, J.Progress) && VXCheckDataCanFill(int64_t(Size), kExpandJPEG, w, h, 8, J.Progress);
  };
  if (OldStyleStrips(C)) {
    // The interchange format's header, the first marker segment of strip 0 for the strips after
    // it, then the strip's own bytes.
    std::vector<uint8_t> header, segment;
    if (C.JPEGInterchangeFormatLength > 0)
      VXTIFFReadBlock(J, uint64_t(C.JPEGInterchangeFormat), uint64_t(C.JPEGInterchangeFormatLength), header);
    header.resize(size_t(std::min<int64_t>(int64_t(header.size()), C.JPEGInterchangeFormatLength)));
    const int64_t got0 = VXTIFFReadBlock(J, C.StripOffsets[0], ItemOr0(C.StripByteCounts, 0), segment);
    size_t segLen = 0;
    if (got0 >= 4) {
      const size_t l = size_t(segment[2]) << 8 | segment[3];
      if (l >= 2 && l + 2 <= size_t(got0)) segLen = l + 2;
    }
    segment.resize(segLen);
    const int64_t rps = C.RowsPerStrip;
    const uint64_t decoded = rps > 0 ? std::min<uint64_t>(C.StripOffsets.size(), uint64_t((C.ImageHeight + rps - 1) / rps)) : 0;
    if (!PrefixFits(J, header.size() + segment.size(), decoded, "the old-style JPEG header")) return false;
    TVXRowProgress progress(J.Progress, int64_t(C.StripOffsets.size()));
    for (size_t i = 0; i < C.StripOffsets.size(); ++i) {
      const int64_t y = int64_t(i) * rps;
      if (y >= C.ImageHeight) break;
      std::vector<uint8_t> stream(header);
      if (i > 0) stream.insert(stream.end(), segment.begin(), segment.end());
      const int64_t got = VXTIFFReadBlock(J, C.StripOffsets[i], ItemOr0(C.StripByteCounts, i), data);
      stream.insert(stream.end(), data.begin(), data.begin() + std::max<int64_t>(got, 0));
      // The header states the whole image's frame; each strip keeps RowsPerStrip rows of it.
      if (!FrameFits(J, stream.data(), stream.size(), C.ImageWidth, C.ImageHeight, "strip " + std::to_string(i)))
        return false;
      const int64_t rows = std::min(rps, C.ImageHeight - y);
      TVXJPEGSequence seq(nullptr, 0, TVXJPEGReadOptions::OldStyleTIFF(int(rows), false));
      if (!DecodeBlock(J, seq, nullptr, block, stream.data(), stream.size(), false, fresh, 0, y, INT64_MAX, INT64_MAX, nullptr, rows / 2)) return false;
      if (!progress.Step(int64_t(i) + 1)) return false;
    }
    return true;
  }
  TVXJPEGSequence seq(nullptr, 0, TVXJPEGReadOptions::OldStyleTIFF(-1, true));
  if (OldStyleSynthesised(C)) {
    const std::vector<uint8_t> s = Synthesise(J);
    if (s.empty()) return VXAbort(J.Progress, "the old-style JPEG tables of the TIFF image cannot be read");
    if (!wholeFits(s.data(), s.size())) return false;
    return DecodeBlock(J, seq, nullptr, block, s.data(), s.size(), false, fresh, 0, 0, INT64_MAX, INT64_MAX, nullptr);
  }
  const uint64_t start = C.JPEGInterchangeFormat != 0 ? uint64_t(C.JPEGInterchangeFormat) : ItemOr0(C.StripOffsets, 0);
  const int64_t got = VXTIFFReadBlock(J, start, 0, data);
  if (got <= 0) return VXAbort(J.Progress, "the old-style JPEG data of the TIFF image is missing");
  const size_t len = MeasureDatastream(data.data(), size_t(got));
  if (!wholeFits(data.data(), len)) return false;
  return DecodeBlock(J, seq, nullptr, block, data.data(), len, false, fresh, 0, 0, INT64_MAX, INT64_MAX, nullptr);
}

}  // namespace vx
