// The GIF frame reader (see gif_reader.h): the block walk, the chosen frame's parameters, its
// decode through the LZW hook and the index-to-pixel pass.
#include "codecs/gif/gif_reader.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "codecs/common/fields.h"
#include "codecs/common/image_size.h"
#include "settings/global_settings.h"

namespace vx {

namespace {

constexpr uint8_t kExtension = 0x21, kImage = 0x2C, kTrailer = 0x3B;
constexpr uint8_t kGraphicControl = 0xF9, kComment = 0xFE;

// A colour table as the file holds it, in the library's colour order, with 256 entries so that
// any index can be looked up: entries past the table's own count are black.
struct TColorTable {
  bool Present = false;
  int Bits = 0;   // entries = 2^Bits
  int Count = 0;
  TRGB Entries[256] = {};
  TRGB At(int Index) const { return Index >= 0 && Index < 256 ? Entries[Index] : TRGB{0, 0, 0}; }
};

// Reads a table of 2^(SizeField+1) RGB entries; false when the stream ends inside it.
bool ReadColorTable(TVXStream& s, int SizeField, TColorTable& t) {
  t = TColorTable{};
  t.Bits = (SizeField & 7) + 1;
  t.Count = 1 << t.Bits;
  uint8_t rgb[256 * 3];
  if (!VXReadExact(s, rgb, t.Count * 3)) return false;
  for (int i = 0; i < t.Count; ++i) t.Entries[i] = CreateRGB(rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]);
  t.Present = true;
  return true;
}

// A frame with no table at all shows its indexes as grey levels.
TColorTable GreyRamp() {
  TColorTable t;
  t.Bits = 8;
  t.Count = 256;
  for (int i = 0; i < 256; ++i) t.Entries[i] = CreateRGB(uint8_t(i), uint8_t(i), uint8_t(i));
  return t;
}

// Skips data sub-blocks up to the zero-length one or the end of the stream.
void SkipSubBlocks(TVXStream& s) {
  uint8_t len = 0;
  while (VXReadU8(s, len) && len != 0) s.Seek(len, soCurrent);
}

// Skips a frame's image data: the minimum code size byte, then the data sub-blocks.
void SkipImageData(TVXStream& s) {
  uint8_t minCodeSize = 0;
  if (VXReadU8(s, minCodeSize)) SkipSubBlocks(s);
}

// The bytes of the data sub-blocks that follow; the stream is put back.
int64_t SubBlockBytes(TVXStream& s) {
  const int64_t start = s.Position();
  int64_t total = 0;
  uint8_t len = 0;
  while (VXReadU8(s, len) && len != 0) {
    total += std::min<int64_t>(len, VXBytesLeft(s));
    s.Seek(len, soCurrent);
  }
  s.Seek(start, soBeginning);
  return total;
}

// The most pixels Bytes of LZW data with minimum code size M (2..11) can describe: each code is at
// least M + 1 bits, and the i-th code of a run stands for at most i bytes (at most 4096).
int64_t MaxLZWOutput(int64_t Bytes, int M) {
  const int64_t codes = Bytes * 8 / (M + 1) + 1;
  const int64_t ramp = std::min<int64_t>(codes, 4096);
  return ramp * (ramp + 1) / 2 + (codes - ramp) * 4096;
}

void Report(TProgressRec& Progress, int Percent) {
  if (Progress.fOnProgress) Progress.fOnProgress(Progress.Sender, Percent);
}

// The graphic control values that apply to the chosen frame.
struct TGraphicControl {
  uint8_t Packed = 0;
  uint16_t Delay = 0;
  uint8_t Transparent = 0;
};

// Reads a graphic control extension after its label. A block of another size than 4 gives its
// first bytes (missing ones are 0); whatever follows up to the terminator is skipped, so the walk
// stays in step.
void ReadGraphicControl(TVXStream& s, TGraphicControl& gc) {
  uint8_t size = 0;
  if (!VXReadU8(s, size) || size == 0) return;
  uint8_t d[4] = {};
  const int n = std::min<int>(size, 4);
  if (!VXReadExact(s, d, n)) return;
  if (size > 4) s.Seek(size - 4, soCurrent);
  gc.Packed = d[0];
  gc.Delay = VXGetU16LE(d + 1);
  gc.Transparent = d[3];
  SkipSubBlocks(s);
}

void ReadComments(TVXStream& s, TIOParams& Params) {
  uint8_t len = 0;
  char text[256];
  while (VXReadU8(s, len) && len != 0) {
    int64_t got = 0;
    try {
      got = s.Read(text, len);
    } catch (...) {
      got = 0;
    }
    if (got > 0) Params.GIF_Comments().emplace_back(text, ::strnlen(text, size_t(got)));
    if (got < len) return;
  }
}

// ---- pixels -----------------------------------------------------------------------------------

bool IsMonochrome(const TColorTable& t) {
  return t.Count == 2 && t.Entries[0] == TRGB{0, 0, 0} && t.Entries[1] == TRGB{255, 255, 255};
}

// Fills Bitmap (already allocated at W x H) from the index buffer.
void ProducePixels(TVXBitmap& Bitmap, const uint8_t* Index, int W, int H, const TColorTable& t) {
  const TVXPixelFormat pf = Bitmap.PixelFormat();
  if (pf == vx8p) {
    for (int i = 0; i < 256; ++i) Bitmap.SetPalette(i, t.At(i));
    Bitmap.SetPaletteUsed(t.Count);
  }
  for (int y = 0; y < H; ++y) {
    const uint8_t* src = Index + int64_t(y) * W;
    auto* row = static_cast<uint8_t*>(Bitmap.ScanLine(y));
    if (pf == vx1g) {
      std::memset(row, 0, size_t((W + 7) / 8));
      for (int x = 0; x < W; ++x)
        if (src[x] == 1) row[x >> 3] |= uint8_t(0x80 >> (x & 7));
    } else if (pf == vx8p) {
      std::memcpy(row, src, size_t(W));
    } else {
      for (int x = 0; x < W; ++x) std::memcpy(row + 3 * x, &t.Entries[src[x]], 3);
    }
  }
}

// The mask of the transparent index; null when no pixel uses it.
void ProduceMask(std::unique_ptr<TVXMask>& Mask, const uint8_t* Index, int W, int H, uint8_t Transparent) {
  if (!Mask) Mask = std::make_unique<TVXMask>();
  Mask->AllocateBits(W, H, 8);
  bool any = false;
  for (int y = 0; y < H; ++y) {
    const uint8_t* src = Index + int64_t(y) * W;
    uint8_t* row = Mask->GetScanLine(y);
    for (int x = 0; x < W; ++x) {
      const bool clear = src[x] == Transparent;
      row[x] = clear ? 0 : 255;
      any |= clear;
    }
  }
  if (any) Mask->SyncFull();
  else Mask.reset();
}

// ---- the chosen frame ---------------------------------------------------------------------------

struct TFrameContext {
  TVXStream& Stream;
  TVXBitmap& Bitmap;
  bool IgnoreAlpha;
  std::unique_ptr<TVXMask>& Mask;
  bool Preview;
  TProgressRec& Progress;
  TIOParams& Params;
  const TColorTable& Global;
  const TGraphicControl& Control;
};

// Reads the chosen frame from its descriptor's fields on. False when the read is to stop.
bool ReadChosenFrame(TFrameContext& c, int Left, int Top, int W, int H, uint8_t Packed, const TColorTable& Local) {
  Report(c.Progress, 30);
  if (VXAborted(c.Progress)) return false;
  TIOParams& P = c.Params;
  const TColorTable& table = Local.Present ? Local : c.Global.Present ? c.Global : GreyRamp();
  const bool transparent = (c.Control.Packed & 1) != 0;
  const bool interlaced = (Packed & 0x40) != 0;
  P.SetGIF_TranspColor(table.At(c.Control.Transparent));
  P.SetGIF_XPos(Left);
  P.SetGIF_YPos(Top);
  P.SetWidth(W);
  P.SetHeight(H);
  P.SetOriginalWidth(W);
  P.SetOriginalHeight(H);
  P.SetGIF_DelayTime(c.Control.Delay);
  P.SetGIF_FlagTranspColor(transparent);
  P.SetGIF_Interlaced(interlaced);
  P.SetGIF_Action(static_cast<TVXGIFAction>((c.Control.Packed >> 2) & 7));
  const bool mono = IsMonochrome(table);
  auto setColorMap = [&] {
    P.SetBitsPerSample(table.Bits);
    P.SetColorMapCount(table.Count);
    std::copy_n(table.Entries, table.Count, P.ColorMap().begin());
  };
  if (c.Preview || W == 0 || H == 0) {
    // A frame without pixels has nothing to decode; the bitmap is left empty.
    SkipImageData(c.Stream);
    setColorMap();
    if (!c.Preview) c.Bitmap.FreeImage(true);
    return true;
  }
  const TVXPixelFormat pf = mono ? vx1g : P.NativePixelFormat() ? vx8p : vx24RGB;
  if ((W > 65000 || H > 65000) && !mono && VXBytesLeft(c.Stream) < 2000)
    return VXAbort(c.Progress, "the GIF frame of " + std::to_string(W) + " x " + std::to_string(H) +
                                   " pixels is larger than the file's data can hold");
  if (!VXCheckImageSize(W, H, 1, c.Progress)) return false;
  if (!VXCheckImageSize(W, H, pf == vx1g ? 0 : pf == vx8p ? 1 : 3, c.Progress)) return false;
  const int64_t dataStart = c.Stream.Position();
  uint8_t minCodeSize = 0;
  if (VXReadU8(c.Stream, minCodeSize) && minCodeSize >= 2 && minCodeSize <= 11) {  // others fail to decode
    const int64_t bytes = SubBlockBytes(c.Stream);
    if (int64_t(W) * H > MaxLZWOutput(bytes, minCodeSize))
      return VXAbort(c.Progress, "the GIF frame's image data is too short for its size of " + std::to_string(W) +
                                     " x " + std::to_string(H) + " pixels");
  }
  c.Stream.Seek(dataStart, soBeginning);
  TGIFLZWDecompFunc decode = P.GIF_LZWDecompFunc() ? P.GIF_LZWDecompFunc() : VXGlobalSettings().DefGIF_LZWDECOMPFUNC();
  if (!decode) return VXAbort(c.Progress, "no GIF LZW decoder is installed");
  std::vector<uint8_t> index(size_t(int64_t(W) * H), 0);
  decode(c.Stream, H, W, interlaced, index.data());
  if (c.Stream.Position() == dataStart) return VXAbort(c.Progress, "the GIF image data could not be decoded");
  Report(c.Progress, 70);
  if (VXAborted(c.Progress)) return false;
  setColorMap();
  if (!c.Bitmap.Allocate(W, H, pf)) return VXAbort(c.Progress, "not enough memory for the image");
  ProducePixels(c.Bitmap, index.data(), W, H, table);
  if (!c.IgnoreAlpha && transparent) ProduceMask(c.Mask, index.data(), W, H, c.Control.Transparent);
  else if (!c.IgnoreAlpha) c.Mask.reset();
  return true;
}

}  // namespace

void VXReadGIFFrame(TVXStream& Stream, TVXBitmap& Bitmap, int& FrameCount, bool IgnoreAlpha,
                    std::unique_ptr<TVXMask>& Mask, bool Preview, TProgressRec& Progress, TIOParams& Params) {
  FrameCount = 0;
  Report(Progress, 0);
  uint8_t head[13];
  if (!VXReadExact(Stream, head, 3) || std::memcmp(head, "GIF", 3) != 0) {
    VXAbort(Progress, "not a GIF file (no GIF signature)");
    return;
  }
  if (!VXReadExact(Stream, head + 3, 10)) {
    VXAbort(Progress, "the GIF file ends inside its screen descriptor");
    return;
  }
  Params.SetGIF_Version(std::string(reinterpret_cast<const char*>(head), 6));
  Params.SetGIF_WinWidth(VXGetU16LE(head + 6));
  Params.SetGIF_WinHeight(VXGetU16LE(head + 8));
  Params.SetGIF_Ratio(head[12]);
  Params.SetDpiX(VXGlobalSettings().DefaultDPIX());
  Params.SetDpiY(VXGlobalSettings().DefaultDPIY());
  Params.SetSamplesPerPixel(1);
  // The walk is repeated for every frame a composition replays: comments are those of this file.
  Params.GIF_Comments().clear();
  TColorTable global;
  if (head[10] & 0x80) {
    if (!ReadColorTable(Stream, head[10] & 7, global)) {
      VXAbort(Progress, "the GIF file ends inside its global colour table");
      return;
    }
    Params.SetGIF_Background(global.At(head[11]));
  }
  if (VXBytesLeft(Stream) == 0) {
    VXAbort(Progress, "the GIF file holds nothing after its header");
    return;
  }
  const int chosen = Params.GIF_ImageIndex();
  TGraphicControl control;
  TFrameContext ctx{Stream, Bitmap, IgnoreAlpha, Mask, Preview, Progress, Params, global, control};
  int frames = 0;
  bool found = false;
  uint8_t b = 0;
  while (!VXAborted(Progress) && VXReadU8(Stream, b) && b != kTrailer) {
    if (b == kExtension) {
      uint8_t label = 0;
      if (!VXReadU8(Stream, label)) break;
      if (label == kGraphicControl && frames == chosen) ReadGraphicControl(Stream, control);
      else if (label == kComment) ReadComments(Stream, Params);
      else SkipSubBlocks(Stream);
    } else if (b == kImage) {
      uint8_t d[9];
      if (!VXReadExact(Stream, d, 9)) break;
      TColorTable local;
      if ((d[8] & 0x80) && !ReadColorTable(Stream, d[8] & 7, local)) break;
      if (frames == chosen) {
        if (!ReadChosenFrame(ctx, VXGetU16LE(d), VXGetU16LE(d + 2), VXGetU16LE(d + 4), VXGetU16LE(d + 6), d[8], local))
          break;
        found = true;
      } else {
        SkipImageData(Stream);
      }
      ++frames;
    }
    // any other byte between blocks is ignored
  }
  FrameCount = frames;
  Params.SetImageCount(frames);
  if (VXAborted(Progress)) return;
  if (!found && !Preview) {
    VXAbort(Progress, "the GIF file has no frame " + std::to_string(chosen) + " (it holds " +
                          std::to_string(frames) + (frames == 1 ? " frame)" : " frames)"));
    return;
  }
  Report(Progress, 100);
}

}  // namespace vx
