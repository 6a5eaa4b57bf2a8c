// The JPEG XL adapter (libjxl): the first frame of a bare code stream or a container, grey or
// colour, with alpha, in the image's own orientation, 8-bit or, when the file holds more than 8
// bits and the native pixel format is asked for, 16-bit samples. The decoder writes the whole
// picture into one buffer (its fastest output: its row callback costs it more than a pass over
// the picture). When the bitmap's rows lie at a fixed distance in one block, that buffer is the
// bitmap's own memory, and the alpha channel's memory takes the alpha samples; the rows are then
// put in the bitmap's order in place (bottom-up storage reverses them, 8-bit colour exchanges
// red and blue). Otherwise the picture goes into a buffer of its own whose rows are stored into
// the bitmap. The image the header declares must be one the file's size may describe
// (VXCodecCheckDataCanFill) before any of it is decoded, and what the library allocates counts on
// the load's memory budget: what goes through its memory manager (which this release of the
// library uses for its own records only), and an estimate of its planes. The ICC profile the file
// carries goes into the parameters record, only stored; its Exif box into the EXIF_ fields.
#include <jxl/decode.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codecs/common/byte_rows.h"
#include "codecs/common/image_size.h"
#include "codecs/common/row_progress.h"
#include "codecs/jxl/jxl_codec.h"
#include "codecs/adapters/codec_output.h"
#include "codecs/adapters/codec_text.h"
#include "codecs/exif/exif_container.h"

namespace vx {

namespace {

bool ProbeJXL(const uint8_t* h, size_t n) {
  const JxlSignature s = JxlSignatureCheck(h, n);
  return s == JXL_SIG_CODESTREAM || s == JXL_SIG_CONTAINER;
}

std::string JXLVersion() { return VXCodecVersionText(JxlDecoderVersion(), 1000); }

// The library's memory manager, claimed on the load's budget: each block carries its size in front
// of it. A block past the budget is refused (the library then fails); the first refusal is kept,
// for the reason of that failure.
struct TMemoryBudget {
  TProgressRec* Progress;
  bool Refused = false;
};
constexpr size_t kHeader = 16;  // keeps the blocks 16-byte aligned
void* BudgetAlloc(void* Opaque, size_t Size) {
  auto* b = static_cast<TMemoryBudget*>(Opaque);
  if (Size > size_t(VXMemoryLeft(*b->Progress))) {
    b->Refused = true;
    return nullptr;
  }
  auto* p = static_cast<uint8_t*>(std::malloc(Size + kHeader));
  if (!p) return nullptr;
  std::memcpy(p, &Size, sizeof(Size));
  b->Progress->MemoryUsed += int64_t(Size);
  return p + kHeader;
}
void BudgetFree(void* Opaque, void* Address) {
  if (!Address) return;
  auto* p = static_cast<uint8_t*>(Address) - kHeader;
  size_t size = 0;
  std::memcpy(&size, p, sizeof(size));
  VXReleaseMemory(*static_cast<TMemoryBudget*>(Opaque)->Progress, int64_t(size));
  std::free(p);
}

struct TDecoderFree {
  void operator()(JxlDecoder* d) const { JxlDecoderDestroy(d); }
};

// Where the decoder writes the picture: the bitmap's rows (and the alpha channel's) in place,
// or a buffer of its own.
struct TOutput {
  int Channels = 3;  // of the library's rows, alpha included
  bool Deep = false;
  std::vector<uint8_t> Buffer;  // the picture, rows of width x Channels samples, when not in place
  // In place: the first row's place in the block (the lowest address) and the distance between
  // rows; a negative Step means the rows are stored bottom-up.
  uint8_t* Rows = nullptr;
  std::ptrdiff_t Step = 0;
  uint8_t* AlphaRows = nullptr;
  std::ptrdiff_t AlphaStep = 0;
};

// The place of the top row of a block of Height rows Step apart when the library writes its rows
// downwards from there with a distance of |Step|; null when the block's rows are not Bytes long
// at least.
uint8_t* TopRowPlace(uint8_t* Block, std::ptrdiff_t Step, int Height, size_t Bytes) {
  if (!Block || size_t(Step < 0 ? -Step : Step) < Bytes) return nullptr;
  return Step > 0 ? Block : Block + Step * (Height - 1);
}

// Rows the library wrote top-down from Rows on, |Step| apart, to be put into the order of a block
// whose row distance is Step: reversed when it is negative; with Swap each 3-byte pixel's first
// and third bytes exchanged (RGB to BGR). Bytes: a row's bytes.
struct TPlacedRows {
  uint8_t* Rows;
  std::ptrdiff_t Step;
  size_t Bytes;
  bool Swap;
};

// Puts the rows I and J (I <= J, J = Height - 1 - I) of Part in the bitmap's order.
void OrderRowPair(const TPlacedRows& Part, int I, int J, int64_t Pixels) {
  const size_t stride = size_t(Part.Step < 0 ? -Part.Step : Part.Step);
  uint8_t* a = Part.Rows + size_t(I) * stride;
  uint8_t* b = Part.Rows + size_t(J) * stride;
  if (Part.Step > 0 || I == J) {
    if (!Part.Swap) return;
    VXSwapRedBlue(a, Pixels);
    if (I != J) VXSwapRedBlue(b, Pixels);
  } else if (Part.Swap) {
    VXSwapRedBlueRows(a, b, Pixels);
  } else {
    std::swap_ranges(a, a + Part.Bytes, b);
  }
}

// Puts the picture's rows (Parts: the colour rows, and the alpha rows if any) in the bitmap's
// order, from the outer row pairs inwards. False when the load is to stop.
bool RowsToBitmapOrder(const TPlacedRows* Parts, int Count, int Height, int64_t Pixels, TVXRowProgress& Progress) {
  for (int i = 0, j = Height - 1; i <= j; ++i, --j) {
    for (int k = 0; k < Count; ++k) OrderRowPair(Parts[k], i, j, Pixels);
    if (!Progress.Step(2 * int64_t(i + 1) - (i == j ? 1 : 0))) return false;
  }
  return true;
}

// The layers of the first picture shown, checked before it is decoded: a frame may be a layer of
// any size and place, composed onto the image (a file of 2 KB declaring an 8 x 8 image with a
// layer of 4096 x 4096 costs 200 MB and 1.4 s), and the library stores a layer larger than the
// image whole, in 32-bit samples. The layers' headers come from a pass of a second decoder that
// does not compose them and decodes no pixels; the layers up to the first frame shown on its own
// (one with a duration, or the last) make the picture. Their samples (Channels of Bits bits each)
// must be what the file's size may describe, and those larger than the image are claimed on
// Memory. False (and the load failed) otherwise; headers the pass cannot read are left to the
// decode, which fails with its own reason.
bool CheckLayers(const uint8_t* Data, size_t Size, int64_t ImagePixels, int64_t Channels, int Bits,
                 TVXCodecMemory& Memory, TProgressRec& Progress) {
  std::unique_ptr<JxlDecoder, TDecoderFree> dec(JxlDecoderCreate(nullptr));
  if (!dec || JxlDecoderSetCoalescing(dec.get(), JXL_FALSE) != JXL_DEC_SUCCESS ||
      JxlDecoderSubscribeEvents(dec.get(), JXL_DEC_FRAME) != JXL_DEC_SUCCESS ||
      JxlDecoderSetInput(dec.get(), Data, Size) != JXL_DEC_SUCCESS)
    return true;
  JxlDecoderCloseInput(dec.get());
  int64_t samples = 0, largest = 0, layers = 0;
  JxlFrameHeader frame;
  while (JxlDecoderProcessInput(dec.get()) == JXL_DEC_FRAME) {
    if (JxlDecoderGetFrameHeader(dec.get(), &frame) != JXL_DEC_SUCCESS) break;
    const int64_t area = std::min<int64_t>(int64_t(frame.layer_info.xsize) * frame.layer_info.ysize, int64_t(1) << 40);
    samples += (area * Channels * Bits + 7) / 8;
    largest = std::max(largest, area);
    ++layers;
    if (samples > VXCodecSampleBytesAllowed(int64_t(Size)))
      return VXAbort(Progress, "the file holds " + std::to_string(Size) + " bytes of image data; the " +
                                   std::to_string(layers) +
                                   (layers == 1 ? " layer of its first picture needs" : " layers of its first picture need") +
                                   " at least " + std::to_string(samples / kVXCodecExpandUnbounded));
    if (frame.duration > 0 || frame.is_last) break;
  }
  return largest <= ImagePixels || Memory.Claim(largest * Channels * 4, "libjxl's layer");
}

// The index of the alpha channel among the extra channels; -1 when there is none.
int64_t AlphaIndex(JxlDecoder* Dec, const JxlBasicInfo& Info) {
  for (uint32_t i = 0; i < Info.num_extra_channels; ++i) {
    JxlExtraChannelInfo e;
    if (JxlDecoderGetExtraChannelInfo(Dec, i, &e) == JXL_DEC_SUCCESS && e.type == JXL_CHANNEL_ALPHA) return i;
  }
  return -1;
}

// Whether a buffer of Size bytes, the library's need for H rows of Bytes bytes each starting a
// multiple of Stride after the previous one, is exactly H rows Stride apart in a block of H rows.
bool RowsFit(size_t Size, size_t Stride, int H, size_t Bytes) {
  return Size >= size_t(H - 1) * Stride + Bytes && Size <= size_t(H) * Stride;
}

// Gives the decoder where to write the W x H picture: the bitmap's rows in place when they lie
// in one block far enough apart (and the alpha channel's too, 8-bit alpha only: the 16-bit
// samples' alpha is brought to 8 bits by the row store), else a buffer of its own (claimed on
// Memory). Format holds
// the rows' samples (alpha included) on entry; in place, it is narrowed to the colour samples,
// and a grey picture into a colour bitmap is asked for as RGB. False when the library refuses.
bool SetOutput(JxlDecoder* Dec, const JxlBasicInfo& Info, TVXBitmap& Bitmap, int W, int H, JxlPixelFormat& Format,
               TOutput& Out, TVXCodecMemory& Memory) {
  const size_t sample = Out.Deep ? 2 : 1;
  JxlPixelFormat colour = Format;
  colour.num_channels = Bitmap.PixelFormat() == vx8g || Bitmap.PixelFormat() == vx16g ? 1 : 3;
  const size_t bytes = size_t(W) * colour.num_channels * sample;
  std::ptrdiff_t step = 0, alphaStep = 0;
  uint8_t* const block = Bitmap.RowBlock(step);
  uint8_t* const rows = TopRowPlace(block, step, H, bytes);
  uint8_t* alphaRows = nullptr;
  const int64_t alphaIndex = Info.alpha_bits > 0 ? AlphaIndex(Dec, Info) : -1;
  if (Info.alpha_bits > 0) {
    TVXBitmap* a = Bitmap.AlphaChannelOpt();
    uint8_t* const alphaBlock = !Out.Deep && a && alphaIndex >= 0 ? a->RowBlock(alphaStep) : nullptr;
    alphaRows = TopRowPlace(alphaBlock, alphaStep, H, size_t(W));
  }
  if (rows && (alphaRows || Info.alpha_bits == 0)) {
    // Each row starts a multiple of the row distance after the previous one: exactly the distance.
    colour.align = size_t(step < 0 ? -step : step);
    const JxlPixelFormat alphaFormat = {1, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, size_t(alphaStep < 0 ? -alphaStep : alphaStep)};
    size_t size = 0, alphaSize = 0;
    if (JxlDecoderImageOutBufferSize(Dec, &colour, &size) == JXL_DEC_SUCCESS &&
        RowsFit(size, colour.align, H, bytes) &&
        (!alphaRows || (JxlDecoderExtraChannelBufferSize(Dec, &alphaFormat, &alphaSize, uint32_t(alphaIndex)) ==
                            JXL_DEC_SUCCESS &&
                        RowsFit(alphaSize, alphaFormat.align, H, size_t(W))))) {
      if (JxlDecoderSetImageOutBuffer(Dec, &colour, rows, size) != JXL_DEC_SUCCESS ||
          (alphaRows && JxlDecoderSetExtraChannelBuffer(Dec, &alphaFormat, alphaRows, alphaSize,
                                                        uint32_t(alphaIndex)) != JXL_DEC_SUCCESS))
        return false;
      Format = colour;
      Out.Rows = rows;
      Out.Step = step;
      Out.AlphaRows = alphaRows;
      Out.AlphaStep = alphaStep;
      return true;
    }
  }
  size_t size = 0;
  if (JxlDecoderImageOutBufferSize(Dec, &Format, &size) != JXL_DEC_SUCCESS ||
      size != size_t(W) * size_t(H) * size_t(Out.Channels) * sample)
    return false;
  if (!Memory.Claim(int64_t(size), "the decoded picture")) return false;
  Out.Buffer.resize(size);
  return JxlDecoderSetImageOutBuffer(Dec, &Format, Out.Buffer.data(), size) == JXL_DEC_SUCCESS;
}

// The colour profile, when the file carries one as ICC bytes (a file that describes its colours
// by the format's own encoding carries none: no profile is kept). The profile kept is that of the
// pixels the decoder gives, which is the file's own unless its colours are coded in the format's
// internal space and the file's profile is not one the decoder converts to.
void ReadProfile(JxlDecoder* Dec, TIOParams& IOParams, TProgressRec& Progress) {
  size_t size = 0;
  if (JxlDecoderGetColorAsEncodedProfile(Dec, nullptr, JXL_COLOR_PROFILE_TARGET_ORIGINAL, nullptr) ==
          JXL_DEC_SUCCESS ||
      JxlDecoderGetICCProfileSize(Dec, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &size) != JXL_DEC_SUCCESS)
    return;
  VXCodecReadICCProfile(IOParams, Progress, size, [&](uint8_t* Out) {
    return JxlDecoderGetColorAsICCProfile(Dec, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, Out, size) == JXL_DEC_SUCCESS;
  });
}

// The first Exif box of a container file that loads, stored as it is or compressed, read by a
// decoder of its own that reports the boxes and decodes no picture. A box whose contents pass the
// largest Exif block is left out (VXReadContainerExif warns); a file whose boxes cannot be read
// has none.
void ReadExif(const uint8_t* Data, size_t Size, TIOParams& IOParams, TProgressRec& Progress) {
  if (!IOParams.GetMetaData() || JxlSignatureCheck(Data, Size) != JXL_SIG_CONTAINER) return;
  TMemoryBudget budget{&Progress};
  const JxlMemoryManager memory = {&budget, &BudgetAlloc, &BudgetFree};
  std::unique_ptr<JxlDecoder, TDecoderFree> dec(JxlDecoderCreate(&memory));
  if (!dec || JxlDecoderSubscribeEvents(dec.get(), JXL_DEC_BOX) != JXL_DEC_SUCCESS ||
      JxlDecoderSetDecompressBoxes(dec.get(), JXL_TRUE) != JXL_DEC_SUCCESS ||
      JxlDecoderSetInput(dec.get(), Data, Size) != JXL_DEC_SUCCESS)
    return;
  JxlDecoderCloseInput(dec.get());
  // The box's contents, one byte more than the largest block may have: a box filling it is too large.
  std::vector<uint8_t> box;
  TVXCodecMemory claims(Progress);
  for (;;) {
    const JxlDecoderStatus s = JxlDecoderProcessInput(dec.get());
    if (!box.empty()) {
      // The Exif box ended (the next box or the end of the file), or it is larger than its buffer.
      // One that does not load leaves the next Exif box to be tried.
      const size_t left = JxlDecoderReleaseBoxBuffer(dec.get());
      const size_t bytes = s == JXL_DEC_BOX_NEED_MORE_OUTPUT ? box.size() : box.size() - left;
      const bool ended = s == JXL_DEC_BOX || s == JXL_DEC_SUCCESS || s == JXL_DEC_BOX_NEED_MORE_OUTPUT;
      if (ended && VXReadContainerExif(IOParams, Progress, bytes, TVXExifWrapping::TiffHeaderOffset, [&](uint8_t* Out) {
            std::memcpy(Out, box.data(), bytes);
            return true;
          }))
        return;
      box.clear();
      claims.Release();
      // Without a buffer the decoder passes over the rest of a box too large for it.
      if (s == JXL_DEC_BOX_NEED_MORE_OUTPUT) continue;
    }
    if (s != JXL_DEC_BOX) return;
    JxlBoxType type;
    if (JxlDecoderGetBoxType(dec.get(), type, JXL_TRUE) != JXL_DEC_SUCCESS) return;
    if (std::memcmp(type, "Exif", 4) != 0) continue;
    if (!claims.Claim(int64_t(kVXExifMaxContainerBytes + 1), "the Exif box")) return;
    box.resize(kVXExifMaxContainerBytes + 1);
    if (JxlDecoderSetBoxBuffer(dec.get(), box.data(), box.size()) != JXL_DEC_SUCCESS) return;
  }
}

void DecodeJXL(const uint8_t* Data, size_t Size, TVXBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
               bool Preview) {
  TMemoryBudget budget{&Progress};
  const JxlMemoryManager memory = {&budget, &BudgetAlloc, &BudgetFree};
  std::unique_ptr<JxlDecoder, TDecoderFree> dec(JxlDecoderCreate(&memory));
  if (!dec) {
    VXAbort(Progress, "libjxl could not be initialised");
    return;
  }
  auto fail = [&](const char* what) {
    VXAbort(Progress, std::string("libjxl ") + what +
                          (budget.Refused ? ": the image needs more memory than the budget of " +
                                                std::to_string(Progress.MemoryLimit >> 20) +
                                                " MB per image allows"
                                          : ""));
  };
  const int events = Preview ? JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING
                             : JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING | JXL_DEC_FULL_IMAGE;
  if (JxlDecoderSubscribeEvents(dec.get(), events) != JXL_DEC_SUCCESS ||
      JxlDecoderSetInput(dec.get(), Data, Size) != JXL_DEC_SUCCESS)
    return fail("could not be set up");
  JxlDecoderCloseInput(dec.get());

  JxlBasicInfo info;
  TOutput out;
  TVXCodecMemory claims(Progress);
  JxlPixelFormat format = {3, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
  int w = 0, h = 0;
  for (;;) {
    const JxlDecoderStatus s = JxlDecoderProcessInput(dec.get());
    if (s == JXL_DEC_ERROR) return fail("could not decode the image: the data are invalid");
    if (s == JXL_DEC_NEED_MORE_INPUT) return fail("could not decode the image: the file is truncated");
    if (s == JXL_DEC_SUCCESS) return Preview ? void() : fail("decoded no image");
    if (s == JXL_DEC_BASIC_INFO) {
      if (JxlDecoderGetBasicInfo(dec.get(), &info) != JXL_DEC_SUCCESS) return fail("could not read the header");
      // The size shown: the orientations 5 to 8 exchange width and height.
      const bool turned = info.orientation >= JXL_ORIENT_TRANSPOSE;
      w = int(std::min<uint32_t>(turned ? info.ysize : info.xsize, INT32_MAX));
      h = int(std::min<uint32_t>(turned ? info.xsize : info.ysize, INT32_MAX));
      const bool grey = info.num_color_channels == 1;
      const bool alpha = info.alpha_bits > 0;
      const int bits = int(std::clamp<uint32_t>(info.bits_per_sample, 1, 16));
      VXCodecSetParams(kVXJXLCodec, IOParams, w, h, bits > 8 ? 16 : 8, grey ? 1 : 3);
      IOParams.SetImageCount(1);
      ReadExif(Data, Size, IOParams, Progress);
      if (Preview) continue;
      // The library decodes every channel the file holds (extra channels too): their samples
      // against the data, and its planes against the budget. It allocates them outside its memory
      // manager, group by group: about a byte a sample as measured with its 0.7 release (2048 x
      // 2048 colour pictures, lossless and lossy), claimed as two.
      const int64_t channels = int64_t(info.num_color_channels) + info.num_extra_channels;
      if (!VXCheckImageSize(w, h, 1, Progress) ||
          !VXCodecCheckDataCanFill(int64_t(Size), w, h, int(channels) * bits, Progress) ||
          !claims.Claim(int64_t(w) * h * channels * 2, "libjxl's planes") ||
          !CheckLayers(Data, Size, int64_t(w) * h, channels, bits, claims, Progress))
        return;
      const TVXPixelFormat pf = VXCodecPixelFormat(grey, bits, IOParams.NativePixelFormat());
      out.Deep = pf == vx48RGB || pf == vx16g;
      out.Channels = (grey ? 1 : 3) + (alpha ? 1 : 0);
      format = {uint32_t(out.Channels), out.Deep ? JXL_TYPE_UINT16 : JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
      if (!VXCodecAllocate(Bitmap, w, h, pf, alpha, Progress)) return;
    } else if (s == JXL_DEC_COLOR_ENCODING) {
      ReadProfile(dec.get(), IOParams, Progress);
      if (Preview) return;
    } else if (s == JXL_DEC_NEED_IMAGE_OUT_BUFFER) {
      // Asked once, for the first frame (the image), in the size shown.
      if (!SetOutput(dec.get(), info, Bitmap, w, h, format, out, claims)) return fail("refused the output format");
    } else if (s == JXL_DEC_FULL_IMAGE) {
      // The first frame is the image.
      TVXRowProgress progress(Progress, h);
      if (out.Rows) {
        const TPlacedRows parts[2] = {
            {out.Rows, out.Step, size_t(w) * format.num_channels * (out.Deep ? 2 : 1), format.num_channels == 3 && !out.Deep},
            {out.AlphaRows, out.AlphaStep, size_t(w), false}};
        RowsToBitmapOrder(parts, out.AlphaRows ? 2 : 1, h, w, progress);
        return;
      }
      const size_t stride = size_t(w) * size_t(out.Channels) * (out.Deep ? 2 : 1);
      for (int y = 0; y < h && !out.Buffer.empty(); ++y) {
        const uint8_t* row = out.Buffer.data() + size_t(y) * stride;
        if (out.Deep)
          VXCodecStoreRow16(Bitmap, y, reinterpret_cast<const uint16_t*>(row), out.Channels, 16);
        else
          VXCodecStoreRow8(Bitmap, y, row, out.Channels);
        if (!progress.Step(y + 1)) return;
      }
      return;
    }
  }
}

}  // namespace

const TVXPlatformCodec kVXJXLCodec = {fftOtherWIC, "libjxl", "the JPEG XL Project Authors", &JXLVersion, "*.jxl",
                                      &ProbeJXL, &DecodeJXL};

}  // namespace vx
