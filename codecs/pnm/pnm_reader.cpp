// The PBM/PGM/PPM reader (see pnm_reader.h).
//
// The header is a run of text tokens (io/signatures.h, shared with the content test): the magic
// number, the width, the height and, except for bilevel files, the maximum sample value, with
// comments anywhere among them. The byte that ends the last token is the one separator before a
// binary raster.
#include "codecs/pnm/pnm_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "bitmap/convert_rows.h"
#include "codecs/common/fields.h"
#include "codecs/common/image_size.h"
#include "codecs/common/row_progress.h"
#include "codecs/common/byte_rows.h"
#include "io/signatures.h"
#include "settings/global_settings.h"

namespace vx {

namespace {

// Bytes kept of one comment, and comments kept: a header of endless comments costs no memory.
constexpr size_t kCommentLength = 4096;
constexpr size_t kCommentCount = 1024;
// Bytes kept of a sample token of a plain raster: only its value matters.
constexpr size_t kSampleLength = 16;
// Size of the read-ahead buffer of the header and the plain rasters.
constexpr int64_t kInputBuffer = 16 * 1024;
// Binary rasters are read this many bytes at a time (whole rows) where they are read in blocks:
// few calls on the stream, and a block that stays in the processor's cache while it is converted.
constexpr int64_t kBlockBytes = 256 * 1024;
// A header field no token was found for.
constexpr int64_t kMissing = -2;

// The stream, handed out one byte at a time (header tokens, plain rasters) or in runs (binary
// rasters). Reading runs through a buffer only for what the header read ahead; the rest goes from
// the stream straight into the caller's memory.
class TPxmInput final : public TVXByteSource {
public:
  explicit TPxmInput(TVXStream& Stream) : fStream(Stream), fLeft(VXBytesLeft(Stream)) {}

  bool Next(uint8_t& Byte) override {
    if (fIndex == fCount && !Refill()) return false;
    Byte = fBuffer[static_cast<size_t>(fIndex++)];
    ++fDelivered;
    return true;
  }
  // Reads exactly Count bytes; false when the data ends first.
  bool Read(void* Buffer, int64_t Count) {
    auto* out = static_cast<uint8_t*>(Buffer);
    const int64_t buffered = std::min(Count, fCount - fIndex);
    if (buffered > 0) {
      std::memcpy(out, fBuffer.data() + fIndex, static_cast<size_t>(buffered));
      fIndex += buffered;
      fDelivered += buffered;
    }
    const int64_t rest = Count - buffered;
    if (rest <= 0) return true;
    if (!VXReadExact(fStream, out + buffered, rest)) return false;
    fDelivered += rest;
    return true;
  }
  // Bytes of the stream not handed out yet.
  int64_t Remaining() const { return std::max<int64_t>(fLeft - fDelivered, 0); }

private:
  bool Refill() {
    if (fBuffer.empty()) fBuffer.resize(static_cast<size_t>(kInputBuffer));
    int64_t got = 0;
    try {
      got = fStream.Read(fBuffer.data(), kInputBuffer);
    } catch (...) {
      got = 0;
    }
    fIndex = 0;
    fCount = std::max<int64_t>(got, 0);
    return fCount > 0;
  }

  TVXStream& fStream;
  int64_t fLeft;
  int64_t fDelivered = 0;
  std::vector<uint8_t> fBuffer;
  int64_t fIndex = 0, fCount = 0;
};

struct THeader {
  int Kind = 0;  // 1 .. 6 for "P1" .. "P6"; 0 for anything else
  bool HaveMagic = false;
  int64_t Width = kMissing, Height = kMissing, MaxValue = kMissing;
  std::string MaxValueText;
};

int KindOf(const std::string& Magic) {
  return Magic.size() == 2 && Magic[0] == 'P' && Magic[1] >= '1' && Magic[1] <= '6' ? Magic[1] - '0' : 0;
}

void ReadHeader(TPxmInput& In, TIOParams& IOParams, THeader& H) {
  TVXPXMToken t;
  int field = 0;  // 0 magic, 1 width, 2 height, 3 maximum value
  bool maxSet = false;
  while (field < 4) {
    VXReadPXMToken(In, t, kCommentLength);
    if (t.Kind == TVXPXMTokenKind::End) break;
    if (t.Kind == TVXPXMTokenKind::Comment) {
      if (IOParams.PXM_Comments().size() < kCommentCount) IOParams.PXM_Comments().push_back(t.Text);
      continue;
    }
    switch (field++) {
      case 0:
        H.HaveMagic = true;
        H.Kind = KindOf(t.Text);
        if (H.Kind == 1 || H.Kind == 4) {
          H.MaxValue = 1;
          maxSet = true;
        }
        break;
      case 1: H.Width = t.Number; break;
      case 2: H.Height = t.Number; break;
      default:
        H.MaxValue = t.Number;
        H.MaxValueText = t.Text;
        break;
    }
    if (field == 3 && maxSet) break;
  }
}

// Why a width or height field is unusable, or empty when it is usable.
std::string SizeFault(const char* Name, int64_t Value) {
  const std::string name = std::string("image ") + Name;
  if (Value == kMissing) return name + " is missing";
  if (Value < 0) return name + " is not a number";
  if (Value == 0) return name + " 0 is invalid";
  return std::string();
}

std::string MaxValueFault(const THeader& H) {
  if (H.MaxValue == kMissing) return "maximum sample value is missing";
  if (H.MaxValue < 0) return "maximum sample value is not a number";
  if (H.MaxValue == 0) return "maximum sample value 0 is invalid";
  if ((H.Kind == 5 || H.Kind == 6) && H.MaxValue > 65535)
    return "maximum sample value " + H.MaxValueText + " exceeds 65535";
  return std::string();
}

int32_t ToField(int64_t v) { return static_cast<int32_t>(std::min<int64_t>(v, std::numeric_limits<int32_t>::max())); }

// v / m x Range truncated, exactly, with v first limited to m.
inline uint32_t Scale(int64_t v, int64_t m, int64_t Range) {
  return static_cast<uint32_t>(std::min(v, m) * Range / m);
}

// The scaled value of every stored sample from 0 to the largest the sample size can hold.
template <typename T>
std::vector<T> ScaleTable(int64_t Samples, int64_t m, int64_t Range) {
  std::vector<T> t(static_cast<size_t>(Samples));
  for (int64_t v = 0; v < Samples; ++v) t[static_cast<size_t>(v)] = static_cast<T>(Scale(v, m, Range));
  return t;
}

class TPxmDecoder {
public:
  TPxmDecoder(TPxmInput& In, TVXBitmap& Bitmap, TProgressRec& Progress, const THeader& H, bool Native)
      : fIn(In), fBitmap(Bitmap), fProgress(Progress), fRows(Progress, H.Height), fW(static_cast<int>(H.Width)),
        fH(static_cast<int>(H.Height)), fMax(H.MaxValue), fKind(H.Kind), fNative(Native) {}

  // The pixel format of the table of types, and the bytes the raster needs at least.
  TVXPixelFormat Format() const {
    if (fKind == 1 || fKind == 4) return vx1g;
    if (fNative && fMax > 255 && fKind == 5) return vx16g;
    if (fNative && fMax > 255 && fKind == 6) return vx48RGB;
    return vx24RGB;
  }
  int64_t MinimumBytes() const {
    const int64_t pixels = int64_t(fW) * fH;
    const int64_t sampleBytes = fMax > 255 ? 2 : 1;
    switch (fKind) {
      case 1: return pixels;                     // one character per pixel
      case 2: return 2 * pixels - 1;             // a digit and a separator per sample
      case 3: return 6 * pixels - 1;
      case 4: return (int64_t(fW) + 7) / 8 * fH;
      case 5: return pixels * sampleBytes;
      default: return pixels * 3 * sampleBytes;
    }
  }

  void Decode() {
    switch (fKind) {
      case 1: DecodePlainBilevel(); break;
      case 2:
      case 3: DecodePlainSamples(); break;
      case 4: DecodeBinaryBilevel(); break;
      case 5: DecodeBinaryGrey(); break;
      default: DecodeBinaryColour(); break;
    }
  }

private:
  bool Truncated() { return VXAbort(fProgress, "the image data ends before the last row"); }
  uint8_t* Row(int y) { return static_cast<uint8_t*>(fBitmap.ScanLine(y)); }

  // "0" is white (a set bit), "1" black; every other byte is skipped.
  void DecodePlainBilevel() {
    int x = 0, y = 0;
    uint8_t* row = Row(0);
    while (y < fH) {
      uint8_t c = 0;
      if (!fIn.Next(c)) return void(Truncated());
      if (c != '0' && c != '1') continue;
      const uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
      if (c == '0') row[x >> 3] |= bit;
      else row[x >> 3] &= static_cast<uint8_t>(~bit);
      if (++x < fW) continue;
      x = 0;
      if (++y < fH) {
        if (!fRows.Step(y)) return;
        row = Row(y);
      }
    }
  }

  // One decimal token per sample, scaled to 0 .. 255; a token that is not a number reads as 0.
  bool Sample(TVXPXMToken& t, uint8_t& v) {
    VXReadPXMToken(fIn, t, kSampleLength);
    if (t.Kind == TVXPXMTokenKind::End) return Truncated();
    v = static_cast<uint8_t>(Scale(std::max<int64_t>(t.Number, 0), fMax, 255));
    return true;
  }
  void DecodePlainSamples() {
    TVXPXMToken t;
    for (int y = 0; y < fH; ++y) {
      uint8_t* p = Row(y);
      for (int x = 0; x < fW; ++x, p += 3) {
        uint8_t r = 0, g = 0, b = 0;
        if (!Sample(t, r)) return;
        if (fKind == 2) {
          g = b = r;
        } else if (!Sample(t, g) || !Sample(t, b)) {
          return;
        }
        p[0] = b;
        p[1] = g;
        p[2] = r;
      }
      if (!fRows.Step(y + 1)) return;
    }
  }

  // Stored 1 = black; the bitmap's set bit is white.
  void DecodeBinaryBilevel() {
    const int64_t rowBytes = (int64_t(fW) + 7) / 8;
    for (int y = 0; y < fH; ++y) {
      uint8_t* p = Row(y);
      if (!fIn.Read(p, rowBytes)) return void(Truncated());
      for (int64_t i = 0; i < rowBytes; ++i) p[i] = static_cast<uint8_t>(~p[i]);
      if (!fRows.Step(y + 1)) return;
    }
  }

  // Rows that need converting are read in blocks of whole rows and converted by Convert(source
  // row, bitmap row).
  template <typename F>
  void DecodeBlocks(int64_t RowBytes, F Convert) {
    const int blockRows = static_cast<int>(std::clamp<int64_t>(kBlockBytes / RowBytes, 1, fH));
    std::vector<uint8_t> block(static_cast<size_t>(RowBytes * blockRows));
    for (int y = 0; y < fH;) {
      const int n = std::min(blockRows, fH - y);
      if (!fIn.Read(block.data(), RowBytes * n)) return void(Truncated());
      for (int k = 0; k < n; ++k, ++y) {
        Convert(block.data() + RowBytes * k, Row(y));
        if (!fRows.Step(y + 1)) return;
      }
    }
  }

  void DecodeBinaryGrey() {
    const int64_t w = fW;
    if (fMax <= 255) {
      const std::vector<uint8_t> table = ScaleTable<uint8_t>(256, fMax, 255);
      DecodeBlocks(w, [&](uint8_t* s, uint8_t* d) {
        if (fMax != 255)
          for (int64_t x = 0; x < w; ++x) s[x] = table[s[x]];
        VXGreyRowToRGB24(s, d, w);
      });
    } else if (fNative) {
      const std::vector<uint16_t> table = ScaleTable<uint16_t>(65536, fMax, 65535);
      DecodeBlocks(2 * w, [&](uint8_t* s, uint8_t* d) {
        for (int64_t x = 0; x < w; ++x) {
          const uint16_t v = table[VXGetU16BE(s + 2 * x)];
          std::memcpy(d + 2 * x, &v, 2);
        }
      });
    } else {
      const std::vector<uint8_t> table = ScaleTable<uint8_t>(65536, fMax, 255);
      DecodeBlocks(2 * w, [&](uint8_t* s, uint8_t* d) {
        for (int64_t x = 0; x < w; ++x, d += 3) d[0] = d[1] = d[2] = table[VXGetU16BE(s + 2 * x)];
      });
    }
  }

  // Colour samples are taken as stored, whatever the maximum value.
  void DecodeBinaryColour() {
    const int64_t w = fW;
    if (fMax <= 255) return DecodeBinaryColour8();
    if (fNative) {
      // Straight into the bitmap row, then each sample into the bitmap's byte order.
      for (int y = 0; y < fH; ++y) {
        uint8_t* p = Row(y);
        if (!fIn.Read(p, 6 * w)) return void(Truncated());
        VXSwapBytes16(p, 3 * w);
        if (!fRows.Step(y + 1)) return;
      }
      return;
    }
    DecodeBlocks(6 * w, [&](uint8_t* s, uint8_t* d) {
      for (int64_t x = 0; x < w; ++x, s += 6, d += 3) {
        d[0] = s[4];
        d[1] = s[2];
        d[2] = s[0];
      }
    });
  }

  // 8-bit colour rows are read straight into the bitmap, then red and blue are exchanged in
  // place. When the bitmap's rows lie back to back in one block, a run of rows comes with one
  // read into the run's place: in order when the rows are stored top-down; in reverse order when
  // they are stored bottom-up, and then the exchange puts each row back in its own place.
  void DecodeBinaryColour8() {
    const int64_t w = fW, rowBytes = 3 * w;
    std::ptrdiff_t step = 0;
    uint8_t* const block = fBitmap.RowBlock(step);
    if (!block || (step != rowBytes && step != -rowBytes)) {
      for (int y = 0; y < fH; ++y) {
        uint8_t* p = Row(y);
        if (!fIn.Read(p, rowBytes)) return void(Truncated());
        VXSwapRedBlue(p, w);
        if (!fRows.Step(y + 1)) return;
      }
      return;
    }
    const int run = static_cast<int>(std::clamp<int64_t>(kBlockBytes / rowBytes, 1, fH));
    for (int y = 0; y < fH; y += run) {
      const int n = std::min(run, fH - y);
      if (step > 0) {
        uint8_t* first = block + y * rowBytes;
        if (!fIn.Read(first, n * rowBytes)) return void(Truncated());
        VXSwapRedBlue(first, n * w);
      } else {
        // Rows y .. y + n - 1 occupy the n row places from the one of row y + n - 1 upwards;
        // the file's rows land there in order, so row y + i sits in the place of y + n - 1 - i.
        uint8_t* low = block + step * (y + n - 1);
        if (!fIn.Read(low, n * rowBytes)) return void(Truncated());
        for (int i = 0, j = n - 1; i <= j; ++i, --j) {
          if (i == j) VXSwapRedBlue(low + i * rowBytes, w);
          else VXSwapRedBlueRows(low + i * rowBytes, low + j * rowBytes, w);
        }
      }
      for (int k = 1; k <= n; ++k)
        if (!fRows.Step(y + k)) return;
    }
  }

  TPxmInput& fIn;
  TVXBitmap& fBitmap;
  TProgressRec& fProgress;
  TVXRowProgress fRows;
  const int fW, fH;
  const int64_t fMax;
  const int fKind;
  const bool fNative;
};

}  // namespace

void VXReadPXM(TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress, bool Preview) {
  IOParams.PXM_Comments().clear();
  TPxmInput in(Stream);
  THeader h;
  ReadHeader(in, IOParams, h);

  if (!h.HaveMagic) return void(VXAbort(Progress, "not a PBM/PGM/PPM file: the magic number is missing"));
  const char* const unknownMagic = "not a PBM/PGM/PPM file: unknown magic number";
  for (const auto& [name, value] : {std::pair{"width", h.Width}, std::pair{"height", h.Height}}) {
    const std::string fault = SizeFault(name, value);
    if (!fault.empty()) return void(VXAbort(Progress, h.Kind == 0 ? std::string(unknownMagic) : fault));
  }

  IOParams.SetOriginalWidth(ToField(h.Width));
  IOParams.SetWidth(IOParams.OriginalWidth());
  IOParams.SetOriginalHeight(ToField(h.Height));
  IOParams.SetHeight(IOParams.OriginalHeight());
  IOParams.SetDpiX(VXGlobalSettings().DefaultDPIX());
  IOParams.SetDpiY(VXGlobalSettings().DefaultDPIY());
  IOParams.SetImageCount(1);
  IOParams.FreeColorMap();

  if (h.Kind == 0) return void(VXAbort(Progress, unknownMagic));
  IOParams.SetPXM_Plain(h.Kind <= 3);  // a save keeps the text form of a plain file
  const std::string maxFault = MaxValueFault(h);
  if (!maxFault.empty()) return void(VXAbort(Progress, maxFault));
  const bool colour = h.Kind == 3 || h.Kind == 6;
  IOParams.SetBitsPerSample(h.Kind == 1 || h.Kind == 4 ? 1 : ((h.Kind == 5 || h.Kind == 6) && h.MaxValue > 255 ? 16 : 8));
  IOParams.SetSamplesPerPixel(colour ? 3 : 1);
  if (Preview) return;

  TPxmDecoder decoder(in, Bitmap, Progress, h, IOParams.NativePixelFormat());
  const TVXPixelFormat pf = decoder.Format();
  const int bytesPerPixel = pf == vx1g ? 0 : pf == vx16g ? 2 : pf == vx48RGB ? 6 : 3;
  if (!VXCheckImageSize(h.Width, h.Height, bytesPerPixel, Progress)) return;
  const int64_t need = decoder.MinimumBytes(), left = in.Remaining();
  if (left < need)
    return void(VXAbort(Progress, "the file is too short for a " + std::to_string(h.Width) + " x " +
                                      std::to_string(h.Height) + " image: " + std::to_string(left) +
                                      " bytes of image data, at least " + std::to_string(need) + " needed"));
  if (!Bitmap.Allocate(static_cast<int>(h.Width), static_cast<int>(h.Height), pf))
    return void(VXAbort(Progress, "not enough memory for the image"));
  decoder.Decode();
}

}  // namespace vx
