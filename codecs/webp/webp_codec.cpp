// The WebP adapter (libwebp): stills with or without alpha decoded straight into the bitmap's
// rows; animations through the demultiplexer's frame decoder, which composes each frame on the
// canvas as a viewer shows it, so ImageIndex picks the picture shown at that frame. Before any
// decode, the file's size is compared with the pictures it declares (VXCodecCheckDataCanFill) and
// what libwebp will allocate is claimed on the load's memory budget. The colour profile of an
// extended file (its ICCP chunk) goes into the parameters record, only stored; its Exif block (the
// EXIF chunk) into the EXIF_ fields, its XMP packet (the "XMP " chunk) into XMP_Info. An
// animation's loop count goes into WEBP_LoopCount as the record counts it (plays after the first)
// and the shown frame's display time into WEBP_DelayTime.
#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codecs/common/image_size.h"
#include "codecs/common/row_progress.h"
#include "codecs/webp/webp_codec.h"
#include "codecs/webp/webp_writer.h"
#include "codecs/adapters/codec_output.h"
#include "codecs/adapters/codec_text.h"
#include "codecs/exif/exif_container.h"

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

// What libwebp allocates to decode a W x H picture (a still, or a frame of an animation) besides
// the place it writes to: the lossless decoder keeps the whole picture as 32-bit pixels, the lossy
// one a plane for the alpha channel when there is one; their row caches are small beside these.
int64_t DecoderBytes(const WebPBitstreamFeatures& f, int64_t W, int64_t H) {
  if (f.format == 2) return W * H * 4;
  return f.has_alpha ? W * H : 0;
}

// A still: BGR straight into the rows when they lie in one memory block (bottom-up rows through
// the decoder's vertical flip), else RGB through a buffer; with alpha RGBA through a buffer,
// stored into the bitmap and its alpha channel.
bool DecodeStill(const uint8_t* Data, size_t Size, const WebPBitstreamFeatures& f, TVXBitmap& Bitmap,
                 TProgressRec& Progress) {
  const bool alpha = f.has_alpha != 0;
  if (!VXCheckImageSize(f.width, f.height, alpha ? 4 : 3, Progress) ||
      !VXCodecCheckDataCanFill(int64_t(Size), f.width, f.height, alpha ? 32 : 24, Progress))
    return false;
  if (!VXCodecAllocate(Bitmap, f.width, f.height, vx24RGB, alpha, Progress)) return false;
  TVXCodecMemory memory(Progress);
  if (!memory.Claim(DecoderBytes(f, f.width, f.height), "libwebp's decoder")) return false;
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
    if (!memory.Claim(int64_t(f.width) * channels * f.height, "the decoded picture")) return false;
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
struct TDemuxFree {
  void operator()(WebPDemuxer* d) const { WebPDemuxDelete(d); }
};

// A pass over a byte of a canvas counted as a sixteenth of decoding a byte of samples: libwebp
// composes 100 frames on a 1024 x 1024 canvas, 800 MB of passes, in 0.3 s.
constexpr int64_t kCanvasPassesPerSample = 16;

// The frames up to Index (0-based), checked before the animation decoder is made: libwebp keeps
// two canvases of 32-bit pixels (the one shown and the one the next frame starts from) and, for
// each frame, clears or copies a whole canvas and copies it again once the frame is drawn, however
// small the frame. The canvas must be one the file's size may describe, and so must the canvas
// passes made to reach frame Index; the budget must hold both canvases and the largest frame's
// decoder. False (and the load failed) otherwise.
bool CheckFrames(WebPDemuxer* Demux, size_t Size, int Index, int64_t CanvasW, int64_t CanvasH, TVXCodecMemory& Memory,
                 TProgressRec& Progress) {
  if (!VXCodecCheckDataCanFill(int64_t(Size), CanvasW, CanvasH, 32, Progress)) return false;
  const int64_t canvas = CanvasW * CanvasH * 4;
  const int64_t work = canvas * 2 * (int64_t(Index) + 1) / kCanvasPassesPerSample;
  if (work > VXCodecSampleBytesAllowed(int64_t(Size)))
    return VXAbort(Progress, "the file holds " + std::to_string(Size) + " bytes of image data; composing " +
                                 std::to_string(Index + 1) + (Index == 0 ? " frame" : " frames") + " on a " +
                                 std::to_string(CanvasW) + " x " + std::to_string(CanvasH) + " canvas needs at least " +
                                 std::to_string(work / kVXCodecExpandUnbounded));
  int64_t frameBytes = 0;
  WebPIterator it;
  if (WebPDemuxGetFrame(Demux, 1, &it)) {
    do {
      WebPBitstreamFeatures ff;
      if (WebPGetFeatures(it.fragment.bytes, it.fragment.size, &ff) == VP8_STATUS_OK)
        frameBytes = std::max(frameBytes, DecoderBytes(ff, it.width, it.height));
    } while (it.frame_num <= Index && WebPDemuxNextFrame(&it));
    WebPDemuxReleaseIterator(&it);
  }
  return Memory.Claim(canvas * 2, "the animation's canvases") && Memory.Claim(frameBytes, "libwebp's decoder");
}

// An animation: the number of frames, and with !Preview the canvas shown at frame ImageIndex.
bool DecodeAnimation(const uint8_t* Data, size_t Size, const WebPBitstreamFeatures& f, TVXBitmap& Bitmap,
                     TIOParams& IOParams, TProgressRec& Progress, bool Preview) {
  // The frame count comes from the demultiplexer: the animation decoder allocates its canvases as
  // it is made, which the checks come before.
  const WebPData wd = {Data, Size};
  std::unique_ptr<WebPDemuxer, TDemuxFree> demux(WebPDemux(&wd));
  if (!demux) return VXAbort(Progress, "libwebp could not read the animation");
  const int count = static_cast<int>(WebPDemuxGetI(demux.get(), WEBP_FF_FRAME_COUNT));
  IOParams.SetImageCount(count);
  IOParams.SetWEBP_LoopCount(VXRecordLoopCountOfWebP(static_cast<int>(WebPDemuxGetI(demux.get(), WEBP_FF_LOOP_COUNT))));
  if (Preview) return true;
  const int index = IOParams.ImageIndex();
  if (index < 0 || index >= count) return VXAbort(Progress, VXCodecNoImageReason("WebP", index, count));
  if (!VXCheckImageSize(f.width, f.height, 4, Progress)) return false;
  TVXCodecMemory memory(Progress);
  if (!CheckFrames(demux.get(), Size, index, f.width, f.height, memory, Progress)) return false;
  demux.reset();

  WebPAnimDecoderOptions opts;
  if (!WebPAnimDecoderOptionsInit(&opts)) return VXAbort(Progress, "libwebp could not be initialised");
  opts.color_mode = MODE_RGBA;
  opts.use_threads = 0;
  std::unique_ptr<WebPAnimDecoder, TAnimDecoderFree> dec(WebPAnimDecoderNew(&wd, &opts));
  if (!dec) return VXAbort(Progress, "libwebp could not read the animation");
  WebPAnimInfo info;
  if (!WebPAnimDecoderGetInfo(dec.get(), &info)) return VXAbort(Progress, "libwebp could not read the animation");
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

// The ICCP chunk of an extended file (one whose VP8X header's flags announce it) and its first
// EXIF chunk, as the demultiplexer finds them; a file the demultiplexer cannot read has neither.
void ReadMetadata(const uint8_t* Data, size_t Size, TIOParams& IOParams, TProgressRec& Progress) {
  const WebPData wd = {Data, Size};
  std::unique_ptr<WebPDemuxer, TDemuxFree> demux(WebPDemux(&wd));
  if (!demux) return;
  WebPChunkIterator chunk;
  auto copy = [&](uint8_t* Out) {
    std::memcpy(Out, chunk.chunk.bytes, chunk.chunk.size);
    return true;
  };
  if ((WebPDemuxGetI(demux.get(), WEBP_FF_FORMAT_FLAGS) & ICCP_FLAG) &&
      WebPDemuxGetChunk(demux.get(), "ICCP", 1, &chunk)) {
    VXCodecReadICCProfile(IOParams, Progress, chunk.chunk.size, copy);
    WebPDemuxReleaseChunkIterator(&chunk);
  }
  if (WebPDemuxGetChunk(demux.get(), "EXIF", 1, &chunk)) {
    VXReadContainerExif(IOParams, Progress, chunk.chunk.size, TVXExifWrapping::OptionalIdentifier, copy);
    WebPDemuxReleaseChunkIterator(&chunk);
  }
  if (WebPDemuxGetChunk(demux.get(), "XMP ", 1, &chunk)) {
    IOParams.SetXMP_Info(std::string(reinterpret_cast<const char*>(chunk.chunk.bytes), chunk.chunk.size));
    WebPDemuxReleaseChunkIterator(&chunk);
  }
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
  ReadMetadata(Data, Size, IOParams, Progress);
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
