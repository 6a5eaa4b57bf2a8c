// The WebP adapter (libwebp): stills with or without alpha decoded straight into the bitmap's
// rows; animations through the demultiplexer's frame decoder, which composes each frame on the
// canvas as a viewer shows it, so ImageIndex picks the picture shown at that frame.
#include <webp/decode.h>
#include <webp/demux.h>

#include <cstring>
#include <memory>
#include <vector>

#include "codecs/common/image_size.h"
#include "codecs/common/row_progress.h"
#include "platform/codecs/adapters.h"
#include "platform/codecs/codec_output.h"
#include "platform/codecs/codec_text.h"

namespace vx {

namespace {

// "RIFF", a size, "WEBP".
bool ProbeWebP(const uint8_t* h, size_t n) {
  return n >= 12 && std::memcmp(h, "RIFF", 4) == 0 && std::memcmp(h + 8, "WEBP", 4) == 0;
}

std::string WebPVersion() { return VXCodecVersionText(unsigned(WebPGetDecoderVersion()), 256); }

// libwebp reports failures as status codes only: their meaning, as libwebp names them.
std::string StatusText(VP8StatusCode s) {
  switch (s) {
    case VP8_STATUS_OUT_OF_MEMORY: return "out of memory";
    case VP8_STATUS_INVALID_PARAM: return "invalid parameter";
    case VP8_STATUS_BITSTREAM_ERROR: return "bitstream error";
    case VP8_STATUS_UNSUPPORTED_FEATURE: return "unsupported feature";
    case VP8_STATUS_SUSPENDED: return "suspended";
    case VP8_STATUS_USER_ABORT: return "user abort";
    case VP8_STATUS_NOT_ENOUGH_DATA: return "not enough data";
    default: return "error " + std::to_string(int(s));
  }
}

bool Fail(TProgressRec& Progress, VP8StatusCode s) {
  return VXAbort(Progress, "libwebp could not decode the image: " + StatusText(s));
}

// A still: BGR straight into the rows when they lie in one memory block (bottom-up rows through
// the decoder's vertical flip), else RGB through a buffer; with alpha RGBA through a buffer,
// stored into the bitmap and its alpha channel.
bool DecodeStill(const uint8_t* Data, size_t Size, const WebPBitstreamFeatures& f, TVXBitmap& Bitmap,
                 TProgressRec& Progress) {
  const bool alpha = f.has_alpha != 0;
  if (!VXCodecAllocate(Bitmap, f.width, f.height, vx24RGB, alpha, Progress)) return false;
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return VXAbort(Progress, "libwebp could not be initialised");
  config.options.use_threads = 0;
  config.output.is_external_memory = 1;
  std::ptrdiff_t step = 0;
  uint8_t* block = alpha ? nullptr : Bitmap.RowBlock(step);
  std::vector<uint8_t> buffer;
  const int channels = alpha ? 4 : 3;
  if (block && step != 0) {
    // The decoder is given the block from its lowest address with a positive stride; for
    // bottom-up rows it flips, writing row 0 at the block's end.
    const std::ptrdiff_t stride = step > 0 ? step : -step;
    config.options.flip = step < 0;
    config.output.colorspace = MODE_BGR;
    config.output.u.RGBA.rgba = step > 0 ? block : block + step * (f.height - 1);
    config.output.u.RGBA.stride = static_cast<int>(stride);
    config.output.u.RGBA.size = static_cast<size_t>(stride) * size_t(f.height);
  } else {
    buffer.resize(size_t(f.width) * size_t(channels) * size_t(f.height));
    config.output.colorspace = alpha ? MODE_RGBA : MODE_RGB;
    config.output.u.RGBA.rgba = buffer.data();
    config.output.u.RGBA.stride = f.width * channels;
    config.output.u.RGBA.size = buffer.size();
  }
  const VP8StatusCode s = WebPDecode(Data, Size, &config);
  WebPFreeDecBuffer(&config.output);  // external memory: frees nothing of ours
  if (s != VP8_STATUS_OK) return Fail(Progress, s);
  TVXRowProgress progress(Progress, f.height);
  if (buffer.empty()) return progress.Step(f.height, true);
  for (int y = 0; y < f.height; ++y) {
    VXCodecStoreRow8(Bitmap, y, buffer.data() + size_t(y) * size_t(f.width) * size_t(channels), channels);
    if (!progress.Step(y + 1)) return false;
  }
  return true;
}

struct TAnimDecoderFree {
  void operator()(WebPAnimDecoder* d) const { WebPAnimDecoderDelete(d); }
};

// An animation: the number of frames, and with !Preview the canvas shown at frame ImageIndex.
bool DecodeAnimation(const uint8_t* Data, size_t Size, const WebPBitstreamFeatures& f, TVXBitmap& Bitmap,
                     TIOParams& IOParams, TProgressRec& Progress, bool Preview) {
  // The decoder allocates the whole canvas: its size is checked first.
  if (!VXCheckImageSize(f.width, f.height, 4, Progress)) return false;
  WebPAnimDecoderOptions opts;
  if (!WebPAnimDecoderOptionsInit(&opts)) return VXAbort(Progress, "libwebp could not be initialised");
  opts.color_mode = MODE_RGBA;
  opts.use_threads = 0;
  const WebPData wd = {Data, Size};
  std::unique_ptr<WebPAnimDecoder, TAnimDecoderFree> dec(WebPAnimDecoderNew(&wd, &opts));
  if (!dec) return VXAbort(Progress, "libwebp could not read the animation");
  WebPAnimInfo info;
  if (!WebPAnimDecoderGetInfo(dec.get(), &info)) return VXAbort(Progress, "libwebp could not read the animation");
  const int count = static_cast<int>(info.frame_count);
  IOParams.SetImageCount(count);
  if (Preview) return true;
  const int index = IOParams.ImageIndex();
  if (index < 0 || index >= count) return VXAbort(Progress, VXCodecNoImageReason("WebP", index, count));
  uint8_t* canvas = nullptr;
  int timestamp = 0, previous = 0;
  for (int k = 0; k <= index; ++k) {
    previous = timestamp;
    if (!WebPAnimDecoderGetNext(dec.get(), &canvas, &timestamp) || !canvas)
      return VXAbort(Progress, "libwebp could not decode frame " + std::to_string(k) + " of the animation");
  }
  IOParams.SetImageDelayTime(timestamp - previous);
  if (!VXCodecAllocate(Bitmap, int(info.canvas_width), int(info.canvas_height), vx24RGB, true, Progress)) return false;
  TVXRowProgress progress(Progress, info.canvas_height);
  for (int y = 0; y < int(info.canvas_height); ++y) {
    VXCodecStoreRow8(Bitmap, y, canvas + size_t(y) * info.canvas_width * 4, 4);
    if (!progress.Step(y + 1)) return false;
  }
  return true;
}

void DecodeWebP(const uint8_t* Data, size_t Size, TVXBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
                bool Preview) {
  WebPBitstreamFeatures f;
  const VP8StatusCode s = WebPGetFeatures(Data, Size, &f);
  if (s != VP8_STATUS_OK) {
    Fail(Progress, s);
    return;
  }
  VXCodecSetParams(kVXWebPCodec, IOParams, f.width, f.height, 8, 3);
  IOParams.SetImageCount(1);
  if (f.has_animation) {
    DecodeAnimation(Data, Size, f, Bitmap, IOParams, Progress, Preview);
    return;
  }
  if (Preview) return;
  if (IOParams.ImageIndex() != 0) {
    VXAbort(Progress, VXCodecNoImageReason("WebP", IOParams.ImageIndex(), 1));
    return;
  }
  DecodeStill(Data, Size, f, Bitmap, Progress);
}

}  // namespace

const TVXPlatformCodec kVXWebPCodec = {fftWEBP, "libwebp", "Google", &WebPVersion, "", &ProbeWebP, &DecodeWebP};

}  // namespace vx
