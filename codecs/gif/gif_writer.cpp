// The GIF writer (see gif_writer.h): each frame's pixels as indexes or colours with their
// transparency, the rectangle of a frame that differs from the picture before it, the palette
// and indexes of that rectangle, then the blocks of the file.
#include "codecs/gif/gif_writer.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "bitmap/histogram_quantize.h"
#include "bitmap/nearest_color.h"
#include "bitmap/quantize.h"
#include "codecs/common/fields.h"
#include "codecs/common/row_progress.h"
#include "codecs/common/write_color.h"
#include "codecs/common/write_source.h"
#include "io/file_formats.h"
#include "io/writer.h"
#include "proc/color_reduce.h"
#include "settings/global_settings.h"

namespace vx {

namespace {

constexpr uint8_t kExtension = 0x21, kImage = 0x2C, kTrailer = 0x3B;
constexpr uint8_t kGraphicControl = 0xF9, kComment = 0xFE, kApplication = 0xFF;
constexpr int kMaxSide = 65535;
constexpr int kFitRounds = 2;  // rounds of fitting a reduced palette to the pixels

struct TRect {
  int X = 0, Y = 0, W = 0, H = 0;
};

// A frame's pixels as the writer sees them, W x H: palette indexes with their palette (the
// images that have one) or colours, and which pixels are transparent.
struct TSource {
  int W = 0, H = 0;
  bool Indexed = false;
  std::vector<uint8_t> Index;  // Indexed: a byte a pixel
  std::vector<TRGB> Palette;   // Indexed: the entries the pixels use
  std::vector<TRGB> Color;     // not Indexed: a colour a pixel
  std::vector<uint8_t> Clear;  // 1 for a transparent pixel; empty when none is
  TRGB At(size_t i) const { return Indexed ? Palette[Index[i]] : Color[i]; }
  bool IsClear(size_t i) const { return !Clear.empty() && Clear[i] != 0; }
  // Pixel i shows the same as pixel j of Other: both transparent, or both opaque of one colour.
  bool Same(size_t i, const TSource& Other, size_t j) const {
    const bool c = IsClear(i);
    if (c != Other.IsClear(j)) return false;
    return c || At(i) == Other.At(j);
  }
};

// The writer's progress: a step per row of each frame's pixels taken, and one per frame written.
class TUnits {
public:
  TUnits(TProgressRec& Progress, int64_t Total) : fProgress(Progress, Total) {}
  bool Step() { return fProgress.Step(++fDone); }

private:
  TVXRowProgress fProgress;
  int64_t fDone = 0;
};

bool MakeSource(TVXBitmap& Bitmap, TIOParams& P, TSource& S, TUnits& Units, TProgressRec& Progress) {
  S = TSource{};
  S.W = Bitmap.Width();
  S.H = Bitmap.Height();
  const size_t w = size_t(S.W), n = size_t(S.W) * size_t(S.H);
  const TVXPixelFormat pf = Bitmap.PixelFormat();
  if (pf == vx1g || pf == vx8p) {
    S.Indexed = true;
    if (pf == vx1g) {
      S.Palette = {TRGB{0, 0, 0}, TRGB{255, 255, 255}};
    } else {
      S.Palette.resize(size_t(VXPaletteEntriesNeeded(Bitmap)));
      for (size_t i = 0; i < S.Palette.size(); ++i) S.Palette[i] = Bitmap.GetPalette(int(i));
    }
    S.Index.resize(n);
    for (int y = 0; y < S.H; ++y) {
      const auto* row = static_cast<const uint8_t*>(Bitmap.ScanLine(y));
      uint8_t* d = S.Index.data() + size_t(y) * w;
      if (pf == vx8p) std::memcpy(d, row, w);
      else
        for (size_t x = 0; x < w; ++x) d[x] = (row[x >> 3] >> (7 - (x & 7))) & 1;
      if (!Units.Step()) return false;
    }
  } else {
    std::unique_ptr<TVXBitmap> holder;
    TVXBitmap* rgb = pf == vx24RGB ? &Bitmap : VXColorSourceRGB24(Bitmap, P, holder);
    if (!rgb) return VXAbort(Progress, "not enough memory to convert the image for saving");
    S.Color.resize(n);
    for (int y = 0; y < S.H; ++y) {
      std::memcpy(S.Color.data() + size_t(y) * w, rgb->ScanLine(y), w * 3);
      if (!Units.Step()) return false;
    }
  }
  bool any = false;
  if (VXHasTransparency(Bitmap)) {
    TVXBitmap* a = Bitmap.AlphaChannelOpt();
    S.Clear.resize(n);
    for (int y = 0; y < S.H; ++y) {
      const auto* row = static_cast<const uint8_t*>(a->ScanLine(y));
      for (size_t x = 0; x < w; ++x) any |= (S.Clear[size_t(y) * w + x] = row[x] < 128) != 0;
    }
  } else if (P.GIF_FlagTranspColor()) {
    const TRGB c = P.GIF_TranspColor();
    S.Clear.resize(n);
    for (size_t i = 0; i < n; ++i) any |= (S.Clear[i] = S.At(i) == c) != 0;
  }
  if (!any) S.Clear.clear();
  return true;
}

// One frame ready to be written: its rectangle on the screen, its palette (the transparent entry
// included) and an index per pixel of the rectangle; Alternative, when not empty, the same
// indexes with the pixels that did not change made transparent.
struct TCoded {
  TRect Rect;
  std::vector<TRGB> Palette;
  std::vector<uint8_t> Index, Alternative;
  int Transparent = -1;
  int Bits = 1;
};

int BitsFor(size_t Entries) {
  int b = 1;
  while ((size_t(1) << b) < Entries) ++b;
  return b;
}

uint32_t Key(TRGB c) { return uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b; }

// The colours of Rgb (vx24RGB) as Palette and each pixel's index into Index, when it has at most
// Colors of them.
bool ExactPalette(TVXBitmap& Rgb, int Colors, std::vector<TRGB>& Palette, std::vector<uint8_t>& Index) {
  std::unordered_map<uint32_t, uint8_t> known;
  Palette.clear();
  const int w = Rgb.Width();
  for (int y = 0; y < Rgb.Height(); ++y) {
    const auto* row = static_cast<const TRGB*>(Rgb.ScanLine(y));
    for (int x = 0; x < w; ++x) {
      const TRGB c = row[x];
      const uint32_t key = Key(c);
      auto it = known.find(key);
      if (it == known.end()) {
        if (int(Palette.size()) == Colors) return false;
        it = known.emplace(key, uint8_t(Palette.size())).first;
        Palette.push_back(c);
      }
      Index[size_t(y) * size_t(w) + size_t(x)] = it->second;
    }
  }
  return true;
}

// The histogram reduction's palette of at most Colors entries (its median cut), each pixel's
// index handed to Row: what the quantiser does with that reduction chosen. The writer's choice
// unless the settings ask for the neural network: with the fitting below it comes nearer to the
// pixels, and sooner.
int HistogramPalette(TVXBitmap& Rgb, int Colors, std::vector<TRGB>& Palette, const TVXIndexRowSink& Row) {
  TVXColorHistogram histogram;
  for (int y = 0; y < Rgb.Height(); ++y) histogram.Add(static_cast<const TRGB*>(Rgb.ScanLine(y)), Rgb.Width());
  histogram.Reduce(Colors);
  Palette = histogram.Palette();
  std::vector<uint16_t> idx(size_t(Rgb.Width()));
  for (int y = 0; y < Rgb.Height(); ++y) {
    const auto* row = static_cast<const TRGB*>(Rgb.ScanLine(y));
    for (int x = 0; x < Rgb.Width(); ++x) idx[size_t(x)] = histogram.IndexOf(row[x]);
    Row(y, idx.data());
  }
  return int(Palette.size());
}

// Moves each palette entry to the mean of the pixels that took it and maps every pixel to its
// nearest entry again, Rounds times: the reduction's palette fitted to the image's own pixels
// (the histogram reduces colours in cells of 8 levels, the network learns from samples).
void FitPalette(TVXBitmap& Rgb, std::vector<TRGB>& Palette, std::vector<uint8_t>& Index, int Rounds) {
  const int w = Rgb.Width(), h = Rgb.Height();
  const size_t n = Palette.size();
  for (int round = 0; round < Rounds; ++round) {
    std::vector<uint64_t> sum(n * 3, 0), count(n, 0);
    for (int y = 0; y < h; ++y) {
      const auto* row = static_cast<const TRGB*>(Rgb.ScanLine(y));
      const uint8_t* idx = Index.data() + size_t(y) * size_t(w);
      for (int x = 0; x < w; ++x) {
        uint64_t* s = &sum[size_t(idx[x]) * 3];
        s[0] += row[x].r;
        s[1] += row[x].g;
        s[2] += row[x].b;
        ++count[idx[x]];
      }
    }
    for (size_t k = 0; k < n; ++k)
      if (count[k])
        Palette[k] = CreateRGB(uint8_t((sum[k * 3] + count[k] / 2) / count[k]), uint8_t((sum[k * 3 + 1] + count[k] / 2) / count[k]),
                               uint8_t((sum[k * 3 + 2] + count[k] / 2) / count[k]));
    TVXNearestColor nearest(Palette.data(), int(n), true);
    for (int y = 0; y < h; ++y) {
      const auto* row = static_cast<const TRGB*>(Rgb.ScanLine(y));
      uint8_t* idx = Index.data() + size_t(y) * size_t(w);
      for (int x = 0; x < w; ++x) idx[x] = uint8_t(nearest.Nearest(row[x]));
    }
  }
}

// The rectangle R of S (in the frame's own coordinates) as indexes. Unchanged (R's size, or
// empty) marks the pixels that show the same as the picture before; they are made transparent in
// the alternative when an entry is free for it.
//
// Shared, when not null, is the palette every colour frame of the animation takes (it holds each
// of their colours, and last an entry for transparency).
bool CodeRect(const TSource& S, const TRect& R, const std::vector<uint8_t>& Unchanged, TRGB ClearColor,
              bool Dithering, const std::vector<TRGB>* Shared, TCoded& C, TProgressRec& Progress) {
  const size_t rw = size_t(R.W), n = size_t(R.W) * size_t(R.H);
  auto src = [&](size_t i) { return (size_t(R.Y) + i / rw) * size_t(S.W) + size_t(R.X) + i % rw; };
  bool anyClear = false;
  for (size_t i = 0; i < n && !S.Clear.empty() && !anyClear; ++i) anyClear = S.IsClear(src(i));
  const bool wantAlternative = !Unchanged.empty();
  C.Index.assign(n, 0);
  C.Transparent = -1;
  bool done = false;
  if (S.Indexed) {
    C.Palette = S.Palette;
    if (anyClear || wantAlternative) {
      if (C.Palette.size() < 256) {
        C.Transparent = int(C.Palette.size());
        C.Palette.push_back(ClearColor);
      } else {  // an entry no visible pixel of the rectangle uses
        bool used[256] = {};
        for (size_t i = 0; i < n; ++i)
          if (!S.IsClear(src(i))) used[S.Index[src(i)]] = true;
        for (int k = 0; k < 256 && C.Transparent < 0; ++k)
          if (!used[k]) C.Transparent = k;
      }
    }
    if (C.Transparent >= 0 || !anyClear) {
      for (size_t i = 0; i < n; ++i) C.Index[i] = S.IsClear(src(i)) ? uint8_t(C.Transparent) : S.Index[src(i)];
      done = true;
    }
  }
  if (!done && Shared) {
    std::unordered_map<uint32_t, uint8_t> index;
    for (size_t k = 0; k + 1 < Shared->size(); ++k) index.emplace(Key((*Shared)[k]), uint8_t(k));
    C.Palette = *Shared;
    C.Transparent = int(Shared->size()) - 1;
    for (size_t i = 0; i < n; ++i) {
      const size_t at = src(i);
      C.Index[i] = S.IsClear(at) ? uint8_t(C.Transparent) : index.at(Key(S.At(at)));
    }
    done = true;
  }
  if (!done) {
    // Colours, reduced to the palette: transparent pixels take the colour of the opaque pixel
    // before them so that they add none.
    TVXBitmap rgb;
    if (!rgb.Allocate(R.W, R.H, vx24RGB)) return VXAbort(Progress, "not enough memory to save the image");
    TRGB last{0, 0, 0};
    bool seen = false;
    for (size_t i = 0; i < n && anyClear && !seen; ++i)
      if (!S.IsClear(src(i))) last = S.At(src(i)), seen = true;
    for (int y = 0; y < R.H; ++y) {
      auto* row = static_cast<TRGB*>(rgb.ScanLine(y));
      for (int x = 0; x < R.W; ++x) {
        const size_t i = size_t(y) * rw + size_t(x);
        if (!S.IsClear(src(i))) last = S.At(src(i));
        row[x] = last;
      }
    }
    const bool reserve = anyClear || wantAlternative;
    std::vector<TRGB> pal;
    // At most the colours asked for: those exactly, in the order met (the quantiser would give a
    // grey image evenly spaced greys instead).
    const bool exact = ExactPalette(rgb, reserve ? 255 : 256, pal, C.Index);
    const TVXIndexRowSink keep = [&](int y, const uint16_t* idx) {
      if (!Dithering)  // error diffusion maps the pixels itself, below
        for (int x = 0; x < R.W; ++x) C.Index[size_t(y) * rw + size_t(x)] = uint8_t(idx[x]);
    };
    int count = int(pal.size());
    if (!exact) count = VXColorReduction().ColorReductionAlgorithm == 0 ? VXQuantize(rgb, reserve ? 255 : 256, pal, keep)
                                                                       : HistogramPalette(rgb, reserve ? 255 : 256, pal, keep);
    if (count < 1) return VXAbort(Progress, "the image's colours could not be reduced to a palette");
    pal.resize(size_t(count));
    if (!Dithering && !exact) FitPalette(rgb, pal, C.Index, kFitRounds);
    if (Dithering && !exact) {
      TVXBitmap dithered;
      if (!VXDitherToPalette(rgb, dithered, pal)) return VXAbort(Progress, "not enough memory to save the image");
      for (int y = 0; y < R.H; ++y)
        std::memcpy(C.Index.data() + size_t(y) * rw, dithered.ScanLine(y), rw);
    }
    C.Palette = std::move(pal);
    if (reserve) {
      C.Transparent = int(C.Palette.size());
      C.Palette.push_back(ClearColor);
      for (size_t i = 0; i < n; ++i)
        if (S.IsClear(src(i))) C.Index[i] = uint8_t(C.Transparent);
    }
  }
  C.Alternative.clear();
  if (wantAlternative && C.Transparent >= 0) {
    C.Alternative = C.Index;
    for (size_t i = 0; i < n; ++i)
      if (Unchanged[i]) C.Alternative[i] = uint8_t(C.Transparent);
  }
  C.Bits = BitsFor(C.Palette.size());
  return true;
}

// ---- the file's blocks -------------------------------------------------------------------------

void PutTable(std::vector<uint8_t>& Out, const std::vector<TRGB>& Palette, int Bits) {
  const size_t entries = size_t(1) << Bits;
  for (size_t i = 0; i < entries; ++i) {
    const TRGB c = i < Palette.size() ? Palette[i] : TRGB{0, 0, 0};
    Out.push_back(c.r);
    Out.push_back(c.g);
    Out.push_back(c.b);
  }
}

void PutU16(std::vector<uint8_t>& Out, int v) {
  Out.push_back(uint8_t(v & 0xFF));
  Out.push_back(uint8_t((v >> 8) & 0xFF));
}

void PutComments(std::vector<uint8_t>& Out, const TVXStringList& Comments) {
  bool open = false;
  for (const std::string& c : Comments) {
    if (c.empty()) continue;
    if (!open) {
      Out.push_back(kExtension);
      Out.push_back(kComment);
      open = true;
    }
    for (size_t at = 0; at < c.size(); at += 255) {
      const size_t len = std::min<size_t>(255, c.size() - at);
      Out.push_back(uint8_t(len));
      Out.insert(Out.end(), c.begin() + std::ptrdiff_t(at), c.begin() + std::ptrdiff_t(at + len));
    }
  }
  if (open) Out.push_back(0);
}

// The table a frame is written with: the global one when its entries begin with the frame's.
bool UsesGlobal(const TCoded& C, const std::vector<TRGB>& Global) {
  return C.Palette.size() <= Global.size() && std::equal(C.Palette.begin(), C.Palette.end(), Global.begin());
}

// ---- the animation -------------------------------------------------------------------------

struct TFrameInfo {
  TVXBitmap* Bitmap = nullptr;
  TIOParams* Params = nullptr;
  bool Picture = false;  // one of the pictures shown one after another (see gif_writer.h)
};

// The palette the colour frames of an animation share when all of them together hold at most 255
// colours (opaque pixels only): those colours, and last an entry of colour Clear for transparency.
// Every frame then takes the global table, none a local one, and no colour is lost. Empty when the
// frames hold more colours, or a frame has its own palette (vx1g, vx8p: kept as it is). False
// after VXAbort.
bool SharedPalette(const std::vector<TFrameInfo>& Frames, TRGB Clear, std::vector<TRGB>& Shared, TProgressRec& Progress) {
  Shared.clear();
  if (Frames.size() < 2) return true;
  for (const TFrameInfo& f : Frames)
    if (f.Bitmap->PixelFormat() == vx1g || f.Bitmap->PixelFormat() == vx8p) return true;
  std::unordered_map<uint32_t, uint8_t> seen;
  std::vector<TRGB> colours;
  for (const TFrameInfo& f : Frames) {
    std::unique_ptr<TVXBitmap> holder;
    TVXBitmap* rgb = f.Bitmap->PixelFormat() == vx24RGB ? f.Bitmap : VXColorSourceRGB24(*f.Bitmap, *f.Params, holder);
    if (!rgb) return VXAbort(Progress, "not enough memory to convert the image for saving");
    TVXBitmap* alpha = VXHasTransparency(*f.Bitmap) ? f.Bitmap->AlphaChannelOpt() : nullptr;
    const bool keyed = !alpha && f.Params->GIF_FlagTranspColor();
    const uint32_t clearKey = Key(f.Params->GIF_TranspColor());
    uint32_t last = 0xFFFFFFFF;
    for (int y = 0; y < rgb->Height(); ++y) {
      const auto* row = static_cast<const TRGB*>(rgb->ScanLine(y));
      const auto* a = alpha ? static_cast<const uint8_t*>(alpha->ScanLine(y)) : nullptr;
      for (int x = 0; x < rgb->Width(); ++x) {
        const uint32_t k = Key(row[x]);
        if (k == last || (a && a[x] < 128) || (keyed && k == clearKey)) continue;
        last = k;
        if (seen.emplace(k, 0).second) {
          if (colours.size() == 255) return true;
          colours.push_back(row[x]);
        }
      }
    }
  }
  Shared = std::move(colours);
  Shared.push_back(Clear);
  return true;
}

class TGifWriter {
public:
  TGifWriter(TVXStream& Stream, TIOParams& P, TProgressRec& Progress) : fStream(Stream), fP(P), fProgress(Progress) {}

  void Write(std::vector<TFrameInfo>& Frames) {
    const int n = int(Frames.size());
    fEncode = fP.GIF_LZWCompFunc() ? fP.GIF_LZWCompFunc() : VXGlobalSettings().DefGIF_LZWCOMPFUNC();
    if (!fEncode) {
      VXAbort(fProgress, "no GIF LZW encoder is installed");
      return;
    }
    if (n == 0) {
      VXAbort(fProgress, "no image to save");
      return;
    }
    int screenW = std::max(fP.GIF_WinWidth(), 0), screenH = std::max(fP.GIF_WinHeight(), 0);
    for (int k = 0; k < n; ++k) {
      TVXBitmap& b = *Frames[size_t(k)].Bitmap;
      TIOParams& fp = *Frames[size_t(k)].Params;
      if (b.IsEmpty()) {
        VXAbort(fProgress, n == 1 ? std::string("no image to save") : "frame " + std::to_string(k) + " has no pixels");
        return;
      }
      const int64_t right = int64_t(std::max(fp.GIF_XPos(), 0)) + b.Width();
      const int64_t bottom = int64_t(std::max(fp.GIF_YPos(), 0)) + b.Height();
      if (right > kMaxSide || bottom > kMaxSide) {
        VXAbort(fProgress, "the image is too large for a GIF file: a frame and its position may reach at most 65535 "
                           "pixels across and down");
        return;
      }
      screenW = std::max<int>(screenW, int(right));
      screenH = std::max<int>(screenH, int(bottom));
      Frames[size_t(k)].Picture = n > 1 && fp.GIF_XPos() == 0 && fp.GIF_YPos() == 0 &&
                                  b.Width() == Frames[0].Bitmap->Width() && b.Height() == Frames[0].Bitmap->Height();
    }
    screenW = std::min(screenW, kMaxSide);
    screenH = std::min(screenH, kMaxSide);
    int64_t units = n;
    for (const TFrameInfo& f : Frames) units += f.Bitmap->Height();
    TUnits prog(fProgress, units);
    std::vector<TRGB> shared;
    const TRGB fileClear = fP.GIF_FlagTranspColor() ? fP.GIF_TranspColor() : TRGB{0, 0, 0};
    if (!SharedPalette(Frames, fileClear, shared, fProgress)) return;
    // Three frames' pixels at a time: the one before (what is shown under the current one), the
    // current one, and the next (whether it clears pixels the current one shows).
    TSource prev, cur, next;
    if (!MakeSource(*Frames[0].Bitmap, *Frames[0].Params, cur, prog, fProgress)) return;
    bool prevClears = false, havePrev = false;
    for (int k = 0; k < n; ++k) {
      TFrameInfo& f = Frames[size_t(k)];
      TIOParams& fp = *f.Params;
      const bool nextPicture = k + 1 < n && f.Picture && Frames[size_t(k) + 1].Picture;
      if (k + 1 < n && !MakeSource(*Frames[size_t(k) + 1].Bitmap, *Frames[size_t(k) + 1].Params, next, prog, fProgress))
        return;
      bool clears = false;  // the next picture makes transparent a pixel this one shows
      if (nextPicture && !next.Clear.empty()) {
        const size_t count = cur.Index.size() + cur.Color.size();
        for (size_t i = 0; i < count && !clears; ++i) clears = next.IsClear(i) && !cur.IsClear(i);
      }
      const bool overPrev = f.Picture && havePrev && !prevClears;
      TRect rect{0, 0, cur.W, cur.H};
      std::vector<uint8_t> unchanged;
      if (overPrev) {
        rect = clears ? TRect{0, 0, cur.W, cur.H} : ChangedRect(cur, prev);
        unchanged.resize(size_t(rect.W) * size_t(rect.H));
        bool any = false;
        for (int y = 0; y < rect.H; ++y)
          for (int x = 0; x < rect.W; ++x) {
            const size_t i = size_t(rect.Y + y) * size_t(cur.W) + size_t(rect.X + x);
            any |= (unchanged[size_t(y) * size_t(rect.W) + size_t(x)] = cur.Same(i, prev, i) && !cur.IsClear(i)) != 0;
          }
        if (!any) unchanged.clear();
      }
      TCoded coded;
      const TRGB clearColor = fp.GIF_FlagTranspColor() ? fp.GIF_TranspColor() : TRGB{0, 0, 0};
      if (!CodeRect(cur, rect, unchanged, clearColor, fP.GIF_Dithering(), shared.empty() ? nullptr : &shared, coded,
                    fProgress))
        return;
      if (VXAborted(fProgress)) return;
      coded.Rect = {rect.X + (f.Picture ? 0 : std::max(fp.GIF_XPos(), 0)), rect.Y + (f.Picture ? 0 : std::max(fp.GIF_YPos(), 0)),
                    rect.W, rect.H};
      const int disposal = f.Picture ? (clears ? ioGIF_DrawBackground : ioGIF_DontRemove) : int(fp.GIF_Action()) & 7;
      if (k == 0) WriteHead(screenW, screenH, coded, n);
      WriteFrame(coded, fp, disposal);
      if (!prog.Step()) return;
      prevClears = clears;
      havePrev = f.Picture;
      std::swap(prev, cur);
      std::swap(cur, next);
    }
    const uint8_t trailer = kTrailer;
    fStream.WriteBuffer(&trailer, 1);
  }

private:
  // The smallest rectangle holding every pixel of Cur that shows otherwise than in Prev; a pixel
  // when none does (a frame has at least one).
  static TRect ChangedRect(const TSource& Cur, const TSource& Prev) {
    int x0 = Cur.W, y0 = Cur.H, x1 = -1, y1 = -1;
    for (int y = 0; y < Cur.H; ++y) {
      const size_t row = size_t(y) * size_t(Cur.W);
      int a = 0;
      while (a < Cur.W && Cur.Same(row + size_t(a), Prev, row + size_t(a))) ++a;
      if (a == Cur.W) continue;
      int b = Cur.W - 1;
      while (b > a && Cur.Same(row + size_t(b), Prev, row + size_t(b))) --b;
      x0 = std::min(x0, a);
      x1 = std::max(x1, b);
      y0 = std::min(y0, y);
      y1 = y;
    }
    if (x1 < 0) return {0, 0, 1, 1};
    return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
  }

  void WriteHead(int ScreenW, int ScreenH, const TCoded& First, int Frames) {
    std::vector<uint8_t> h;
    const char* sig = "GIF89a";
    h.insert(h.end(), sig, sig + 6);
    PutU16(h, ScreenW);
    PutU16(h, ScreenH);
    fGlobal = First.Palette;
    fGlobalBits = First.Bits;
    h.push_back(uint8_t(0x80 | ((fGlobalBits - 1) << 4) | (fGlobalBits - 1)));
    const auto bg = std::find(fGlobal.begin(), fGlobal.end(), fP.GIF_Background());
    h.push_back(bg == fGlobal.end() ? 0 : uint8_t(bg - fGlobal.begin()));
    h.push_back(0);  // no aspect ratio
    PutTable(h, fGlobal, fGlobalBits);
    if (Frames > 1 && fP.LoopCountFor(fftGIF) >= 0) {
      const uint8_t app[] = {kExtension, kApplication, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1};
      h.insert(h.end(), app, app + sizeof app);
      PutU16(h, std::min(fP.LoopCountFor(fftGIF), 65535));
      h.push_back(0);
    }
    PutComments(h, fP.GIF_Comments());
    fStream.WriteBuffer(h.data(), int64_t(h.size()));
  }

  void WriteFrame(const TCoded& C, TIOParams& fp, int Disposal) {
    std::vector<uint8_t> h = {kExtension, kGraphicControl, 4,
                              uint8_t((Disposal << 2) | (C.Transparent >= 0 ? 1 : 0))};
    PutU16(h, std::clamp(fp.DelayTimeFor(fftGIF) / 10, 0, 65535));
    h.push_back(uint8_t(C.Transparent >= 0 ? C.Transparent : 0));
    h.push_back(0);
    h.push_back(kImage);
    PutU16(h, C.Rect.X);
    PutU16(h, C.Rect.Y);
    PutU16(h, C.Rect.W);
    PutU16(h, C.Rect.H);
    const bool global = UsesGlobal(C, fGlobal);
    const bool interlaced = fp.GIF_Interlaced();
    h.push_back(uint8_t((global ? 0 : 0x80 | (C.Bits - 1)) | (interlaced ? 0x40 : 0)));
    if (!global) PutTable(h, C.Palette, C.Bits);
    fStream.WriteBuffer(h.data(), int64_t(h.size()));
    const int bits = C.Bits;
    if (C.Alternative.empty()) {
      fEncode(fStream, C.Rect.H, C.Rect.W, interlaced, C.Index.data(), bits);
      return;
    }
    // Both ways into memory; the shorter goes to the file.
    TVXMemoryStream plain, holes;
    fEncode(plain, C.Rect.H, C.Rect.W, interlaced, C.Index.data(), bits);
    fEncode(holes, C.Rect.H, C.Rect.W, interlaced, C.Alternative.data(), bits);
    TVXMemoryStream& best = holes.Size() < plain.Size() ? holes : plain;
    fStream.WriteBuffer(best.Memory(), best.Size());
  }

  TVXStream& fStream;
  TIOParams& fP;
  TProgressRec& fProgress;
  TGIFLZWCompFunc fEncode = nullptr;
  std::vector<TRGB> fGlobal;
  int fGlobalBits = 1;
};

}  // namespace

void VXWriteGIFImages(TVXStream& Stream, TVXImageList& Images, TIOParams& IOParams, TProgressRec& Progress) {
  std::vector<TFrameInfo> frames;
  for (int k = 0; k < Images.Count(); ++k) {
    if (!Images[k].Bitmap) {
      VXAbort(Progress, "frame " + std::to_string(k) + " has no pixels");
      return;
    }
    frames.push_back({Images[k].Bitmap.get(), &Images.ParamsOf(k, IOParams)});
  }
  TGifWriter(Stream, IOParams, Progress).Write(frames);
}

void VXWriteGIF(TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress) {
  std::vector<TFrameInfo> frames{{&Bitmap, &IOParams}};
  TGifWriter(Stream, IOParams, Progress).Write(frames);
}

}  // namespace vx
