// The GIF frame reader (see gif_reader.h) and the block walk it shares with the composition (see
// gif_walk.h): the frames' parameters, a frame's decode through the LZW hook and the
// index-to-pixel pass.
#include "codecs/gif/gif_reader.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "codecs/common/fields.h"
#include "codecs/common/image_size.h"
#include "codecs/gif/gif_walk.h"
#include "settings/global_settings.h"

namespace vx {

namespace gifdetail {

namespace {

constexpr uint8_t kExtension = 0x21, kImage = 0x2C, kTrailer = 0x3B;
constexpr uint8_t kGraphicControl = 0xF9, kComment = 0xFE, kApplication = 0xFF;

// Reads a table of 2^(SizeField+1) RGB entries; false when the stream ends inside it.
bool ReadColorTable(TVXStream& s, int SizeField, TGifColorTable& t) {
  t = TGifColorTable{};
  t.Bits = (SizeField & 7) + 1;
  t.Count = 1 << t.Bits;
  uint8_t rgb[256 * 3];
  if (!VXReadExact(s, rgb, t.Count * 3)) return false;
  for (int i = 0; i < t.Count; ++i) t.Entries[i] = CreateRGB(rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]);
  t.Present = true;
  return true;
}

// A frame with no table at all shows its indexes as grey levels.
const TGifColorTable& GreyRamp() {
  static const TGifColorTable ramp = [] {
    TGifColorTable t;
    t.Bits = 8;
    t.Count = 256;
    for (int i = 0; i < 256; ++i) t.Entries[i] = CreateRGB(uint8_t(i), uint8_t(i), uint8_t(i));
    return t;
  }();
  return ramp;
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

// A frame's image data as the file holds it: the minimum code size byte, then the data
// sub-blocks with their length bytes up to the zero-length one (or the end of the stream).
// Payload receives the bytes of the sub-blocks alone.
std::vector<uint8_t> ReadImageData(TVXStream& s, int64_t& Payload) {
  std::vector<uint8_t> d;
  Payload = 0;
  uint8_t b = 0;
  if (!VXReadU8(s, b)) return d;
  d.push_back(b);
  while (VXReadU8(s, b)) {
    d.push_back(b);
    if (b == 0) break;
    const size_t at = d.size();
    d.resize(at + b);
    int64_t got = 0;
    try {
      got = s.Read(d.data() + at, b);
    } catch (...) {
      got = 0;
    }
    got = std::max<int64_t>(got, 0);
    Payload += got;
    if (got < b) {
      d.resize(at + size_t(got));
      break;
    }
  }
  return d;
}

// Reads a graphic control extension after its label. A block of another size than 4 gives its
// first bytes (missing ones are 0); whatever follows up to the terminator is skipped, so the walk
// stays in step.
void ReadGraphicControl(TVXStream& s, TGifGraphicControl& gc) {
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

// Reads an application extension after its label: the loop count of a NETSCAPE2.0 (or
// ANIMEXTS1.0) block, its sub-block 1; any other block is skipped.
void ReadApplication(TVXStream& s, TIOParams& Params) {
  uint8_t len = 0;
  if (!VXReadU8(s, len) || len == 0) return;
  uint8_t id[255];
  if (!VXReadExact(s, id, len)) return;
  const bool looping = len == 11 && (std::memcmp(id, "NETSCAPE2.0", 11) == 0 || std::memcmp(id, "ANIMEXTS1.0", 11) == 0);
  uint8_t sub[255];
  while (VXReadU8(s, len) && len != 0) {
    if (!VXReadExact(s, sub, len)) return;
    if (looping && len >= 3 && sub[0] == 1) Params.SetGIF_LoopCount(VXGetU16LE(sub + 1));
  }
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

bool IsMonochrome(const TGifColorTable& t) {
  return t.Count == 2 && t.Entries[0] == TRGB{0, 0, 0} && t.Entries[1] == TRGB{255, 255, 255};
}

// Fills Bitmap (already allocated at W x H) from the index buffer.
void ProducePixels(TVXBitmap& Bitmap, const uint8_t* Index, int W, int H, const TGifColorTable& t) {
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

}  // namespace

// ---- the walk -----------------------------------------------------------------------------------

void TGifWalk::Report(int Percent) {
  if (Reporting && fProgress.fOnProgress) fProgress.fOnProgress(fProgress.Sender, Percent);
}

bool TGifWalk::Open() {
  uint8_t head[13];
  if (!VXReadExact(fStream, head, 3) || std::memcmp(head, "GIF", 3) != 0)
    return VXAbort(fProgress, "not a GIF file (no GIF signature)");
  if (!VXReadExact(fStream, head + 3, 10)) return VXAbort(fProgress, "the GIF file ends inside its screen descriptor");
  TIOParams& P = fParams;
  P.SetGIF_Version(std::string(reinterpret_cast<const char*>(head), 6));
  P.SetGIF_WinWidth(VXGetU16LE(head + 6));
  P.SetGIF_WinHeight(VXGetU16LE(head + 8));
  P.SetGIF_Ratio(head[12]);
  P.SetDpiX(VXGlobalSettings().DefaultDPIX());
  P.SetDpiY(VXGlobalSettings().DefaultDPIY());
  P.SetSamplesPerPixel(1);
  P.GIF_Comments().clear();
  P.SetGIF_LoopCount(-1);
  if (head[10] & 0x80) {
    if (!ReadColorTable(fStream, head[10] & 7, fGlobal))
      return VXAbort(fProgress, "the GIF file ends inside its global colour table");
    P.SetGIF_Background(fGlobal.At(head[11]));
  }
  if (VXBytesLeft(fStream) == 0) return VXAbort(fProgress, "the GIF file holds nothing after its header");
  return true;
}

void TGifWalk::Resume(int64_t At, int Frames) {
  fStream.Seek(At, soBeginning);
  fFrames = Frames;
  fControl = {};
  fPending = false;
}

bool TGifWalk::Next() {
  if (fPending) Skip();
  uint8_t b = 0;
  while (!VXAborted(fProgress) && VXReadU8(fStream, b) && b != kTrailer) {
    if (b == kExtension) {
      uint8_t label = 0;
      if (!VXReadU8(fStream, label)) return false;
      if (label == kGraphicControl) ReadGraphicControl(fStream, fControl);
      else if (label == kComment) ReadComments(fStream, fParams);
      else if (label == kApplication) ReadApplication(fStream, fParams);
      else SkipSubBlocks(fStream);
    } else if (b == kImage) {
      uint8_t d[9];
      if (!VXReadExact(fStream, d, 9)) return false;
      if (d[8] & 0x80) {
        if (!ReadColorTable(fStream, d[8] & 7, fLocal)) return false;
      } else {
        fLocal = TGifColorTable{};
      }
      fRect = {VXGetU16LE(d), VXGetU16LE(d + 2), VXGetU16LE(d + 4), VXGetU16LE(d + 6)};
      fPacked = d[8];
      ++fFrames;
      fPending = true;
      return true;
    }
    // any other byte between blocks is ignored
  }
  return false;
}

void TGifWalk::Skip() {
  SkipImageData(fStream);
  fControl = {};
  fPending = false;
}

bool TGifWalk::Decode(TVXBitmap& Bitmap, std::unique_ptr<TVXMask>& Mask, bool IgnoreAlpha, bool Preview) {
  Report(30);
  if (VXAborted(fProgress)) return false;
  TIOParams& P = fParams;
  const TGifColorTable& table = fLocal.Present ? fLocal : fGlobal.Present ? fGlobal : GreyRamp();
  const TGifGraphicControl control = fControl;
  const int W = fRect.W, H = fRect.H;
  const bool transparent = (control.Packed & 1) != 0;
  const bool interlaced = (fPacked & 0x40) != 0;
  P.SetGIF_TranspColor(table.At(control.Transparent));
  P.SetGIF_XPos(fRect.X);
  P.SetGIF_YPos(fRect.Y);
  P.SetWidth(W);
  P.SetHeight(H);
  P.SetOriginalWidth(W);
  P.SetOriginalHeight(H);
  P.SetGIF_DelayTime(control.Delay);
  P.SetGIF_FlagTranspColor(transparent);
  P.SetGIF_Interlaced(interlaced);
  P.SetGIF_Action(static_cast<TVXGIFAction>((control.Packed >> 2) & 7));
  const bool mono = IsMonochrome(table);
  auto setColorMap = [&] {
    P.SetBitsPerSample(table.Bits);
    P.SetColorMapCount(table.Count);
    std::copy_n(table.Entries, table.Count, P.ColorMap().begin());
  };
  if (Preview || W == 0 || H == 0) {
    // A frame without pixels has nothing to decode; the bitmap is left empty.
    Skip();
    setColorMap();
    if (!Preview) Bitmap.FreeImage(true);
    return true;
  }
  const TVXPixelFormat pf = mono ? vx1g : P.NativePixelFormat() ? vx8p : vx24RGB;
  if ((W > 65000 || H > 65000) && !mono && VXBytesLeft(fStream) < 2000)
    return VXAbort(fProgress, "the GIF frame of " + std::to_string(W) + " x " + std::to_string(H) +
                                  " pixels is larger than the file's data can hold");
  if (!VXCheckImageSize(W, H, 1, fProgress)) return false;
  if (!VXCheckImageSize(W, H, pf == vx1g ? 0 : pf == vx8p ? 1 : 3, fProgress)) return false;
  // The frame's data is read once; before anything is allocated for the frame it must, at LZW's
  // longest string per code, reach the frame's last pixel. The decoder reads it from memory.
  int64_t payload = 0;
  const std::vector<uint8_t> data = ReadImageData(fStream, payload);
  fControl = {};
  fPending = false;
  if (!VXCheckDataCanFill(payload, kExpandLZW, W, H, 8, fProgress)) return false;
  TGIFLZWDecompFunc decode = P.GIF_LZWDecompFunc() ? P.GIF_LZWDecompFunc() : VXGlobalSettings().DefGIF_LZWDECOMPFUNC();
  if (!decode) return VXAbort(fProgress, "no GIF LZW decoder is installed");
  const int64_t pixels = int64_t(W) * H;
  TVXMemoryClaim indexClaim;
  if (!indexClaim.Add(fProgress, pixels, "the GIF frame's index buffer")) return false;
  std::vector<uint8_t> index(size_t(pixels), 0);
  TVXMemoryStream coded(data.data(), data.size());
  decode(coded, H, W, interlaced, index.data());
  if (coded.Position() == 0) return VXAbort(fProgress, "the GIF image data could not be decoded");
  Report(70);
  if (VXAborted(fProgress)) return false;
  setColorMap();
  const int64_t rowBytes = pf == vx1g ? (W + 7) / 8 : pf == vx8p ? W : int64_t(W) * 3;
  if (!ImageClaim.Add(fProgress, rowBytes * H, "the GIF frame")) return false;
  if (!Bitmap.Allocate(W, H, pf)) return VXAbort(fProgress, "not enough memory for the image");
  ProducePixels(Bitmap, index.data(), W, H, table);
  if (!IgnoreAlpha && transparent) {
    if (!ImageClaim.Add(fProgress, pixels, "the GIF frame's transparency")) return false;
    ProduceMask(Mask, index.data(), W, H, control.Transparent);
  } else if (!IgnoreAlpha) {
    Mask.reset();
  }
  return true;
}

}  // namespace gifdetail

void VXReadGIFFrame(TVXStream& Stream, TVXBitmap& Bitmap, int& FrameCount, bool IgnoreAlpha,
                    std::unique_ptr<TVXMask>& Mask, bool Preview, TProgressRec& Progress, TIOParams& Params) {
  FrameCount = 0;
  gifdetail::TGifWalk walk(Stream, Params, Progress);
  walk.Report(0);
  if (!walk.Open()) return;
  const int chosen = Params.GIF_ImageIndex();
  bool found = false;
  while (walk.Next()) {
    if (walk.Index() != chosen) continue;  // Next skips the frame's data
    if (!walk.Decode(Bitmap, Mask, IgnoreAlpha, Preview)) break;
    found = true;
  }
  FrameCount = walk.Frames();
  Params.SetImageCount(FrameCount);
  if (VXAborted(Progress)) return;
  if (!found && !Preview) {
    VXAbort(Progress, "the GIF file has no frame " + std::to_string(chosen) + " (it holds " +
                          std::to_string(FrameCount) + (FrameCount == 1 ? " frame)" : " frames)"));
    return;
  }
  walk.Report(100);
}

}  // namespace vx
