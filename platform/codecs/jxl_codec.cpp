// The JPEG XL adapter (libjxl): the first frame of a bare code stream or a container, grey or
// colour, with alpha, in the image's own orientation, 8-bit or, when the file holds more than 8
// bits and the native pixel format is asked for, 16-bit samples. The decoder writes the
// whole picture into one buffer (its fastest output: a row callback costs it more than the copy),
// whose rows are then stored into the bitmap; every allocation of the library goes through a
// memory manager that refuses to pass a limit drawn from the image size limit.
#include <jxl/decode.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "codecs/common/image_size.h"
#include "codecs/common/row_progress.h"
#include "platform/codecs/adapters.h"
#include "platform/codecs/codec_output.h"
#include "platform/codecs/codec_text.h"
#include "settings/global_settings.h"

namespace vx {

namespace {

bool ProbeJXL(const uint8_t* h, size_t n) {
  const JxlSignature s = JxlSignatureCheck(h, n);
  return s == JXL_SIG_CODESTREAM || s == JXL_SIG_CONTAINER;
}

std::string JXLVersion() { return VXCodecVersionText(JxlDecoderVersion(), 1000); }

// The library's memory, counted: each block carries its size in front of it.
struct TMemoryBudget {
  size_t Used = 0;
  size_t Limit = 0;
};
constexpr size_t kHeader = 16;  // keeps the blocks 16-byte aligned
void* BudgetAlloc(void* Opaque, size_t Size) {
  auto* b = static_cast<TMemoryBudget*>(Opaque);
  if (Size > b->Limit - b->Used) return nullptr;
  auto* p = static_cast<uint8_t*>(std::malloc(Size + kHeader));
  if (!p) return nullptr;
  std::memcpy(p, &Size, sizeof(Size));
  b->Used += Size;
  return p + kHeader;
}
void BudgetFree(void* Opaque, void* Address) {
  if (!Address) return;
  auto* p = static_cast<uint8_t*>(Address) - kHeader;
  size_t size = 0;
  std::memcpy(&size, p, sizeof(size));
  static_cast<TMemoryBudget*>(Opaque)->Used -= size;
  std::free(p);
}

struct TDecoderFree {
  void operator()(JxlDecoder* d) const { JxlDecoderDestroy(d); }
};

struct TOutput {
  int Channels = 3;
  bool Deep = false;
  std::vector<uint8_t> Buffer;  // the decoded picture, rows of width x Channels samples
};

void DecodeJXL(const uint8_t* Data, size_t Size, TVXBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
               bool Preview) {
  // Room for the image in 32-bit floating point samples several times over, and a base for the
  // bookkeeping of small images.
  TMemoryBudget budget;
  budget.Limit = size_t(std::min<int64_t>(VXGlobalSettings().MaxImagePixels(), int64_t(1) << 34)) * 64 + (size_t(64) << 20);
  const JxlMemoryManager memory = {&budget, &BudgetAlloc, &BudgetFree};
  std::unique_ptr<JxlDecoder, TDecoderFree> dec(JxlDecoderCreate(&memory));
  if (!dec) {
    VXAbort(Progress, "libjxl could not be initialised");
    return;
  }
  auto fail = [&](const char* what) {
    VXAbort(Progress, std::string("libjxl ") + what +
                          (budget.Used >= budget.Limit / 2 ? ": the image needs more memory than the limit allows" : ""));
  };
  const int events = Preview ? JXL_DEC_BASIC_INFO : JXL_DEC_BASIC_INFO | JXL_DEC_FULL_IMAGE;
  if (JxlDecoderSubscribeEvents(dec.get(), events) != JXL_DEC_SUCCESS ||
      JxlDecoderSetInput(dec.get(), Data, Size) != JXL_DEC_SUCCESS)
    return fail("could not be set up");
  JxlDecoderCloseInput(dec.get());

  JxlBasicInfo info;
  TOutput out;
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
      if (Preview) return;
      const TVXPixelFormat pf = VXCodecPixelFormat(grey, bits, IOParams.NativePixelFormat());
      out.Deep = pf == vx48RGB || pf == vx16g;
      out.Channels = (grey ? 1 : 3) + (alpha ? 1 : 0);
      format = {uint32_t(out.Channels), out.Deep ? JXL_TYPE_UINT16 : JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
      if (!VXCodecAllocate(Bitmap, w, h, pf, alpha, Progress)) return;
    } else if (s == JXL_DEC_NEED_IMAGE_OUT_BUFFER) {
      size_t size = 0;
      if (JxlDecoderImageOutBufferSize(dec.get(), &format, &size) != JXL_DEC_SUCCESS ||
          size != size_t(w) * size_t(h) * size_t(out.Channels) * (out.Deep ? 2 : 1))
        return fail("refused the output format");
      out.Buffer.resize(size);
      if (JxlDecoderSetImageOutBuffer(dec.get(), &format, out.Buffer.data(), size) != JXL_DEC_SUCCESS)
        return fail("refused the output format");
    } else if (s == JXL_DEC_FULL_IMAGE) {
      // The first frame is the image.
      const size_t stride = size_t(w) * size_t(out.Channels) * (out.Deep ? 2 : 1);
      TVXRowProgress progress(Progress, h);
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
