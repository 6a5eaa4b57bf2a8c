// The HEIF and AVIF adapter (libheif with its HEVC and AV1 decoders): the primary image or, by
// ImageIndex, another top-level image of a collection (the primary counts as image 0, the others
// follow in file order); the image's own rotation, mirror and crop applied by libheif; alpha; more
// than 8 bits per sample into vx48RGB with the native pixel format; the Exif and XMP blocks into
// the parameters record, and the colour profile (only stored: the pixels are libheif's RGB).
#include <libheif/heif.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "codecs/common/image_size.h"
#include "codecs/common/row_progress.h"
#include "codecs/heif/heif_codec.h"
#include "codecs/adapters/codec_output.h"
#include "codecs/adapters/codec_text.h"
#include "codecs/exif/exif_container.h"
#include "settings/global_settings.h"

namespace vx {

namespace {

// An ISO media file whose "ftyp" box (the first box) names a HEIF or AVIF brand, as its major
// brand or among the compatible brands that lie within the probed bytes.
bool ProbeHEIF(const uint8_t* h, size_t n) {
  if (n < 16 || std::memcmp(h + 4, "ftyp", 4) != 0) return false;
  static const char* const kBrands[] = {"heic", "heix", "hevc", "hevx", "heim", "heis", "hevm",
                                        "hevs", "mif1", "msf1", "avif", "avis"};
  const size_t box = size_t(h[0]) << 24 | size_t(h[1]) << 16 | size_t(h[2]) << 8 | h[3];
  const size_t end = std::min(box, n);
  auto known = [&](size_t at) {
    for (const char* b : kBrands)
      if (std::memcmp(h + at, b, 4) == 0) return true;
    return false;
  };
  if (known(8)) return true;
  for (size_t at = 16; at + 4 <= end; at += 4)
    if (known(at)) return true;
  return false;
}

std::string HEIFVersion() { return heif_get_version(); }

bool Failed(const heif_error& e, TProgressRec& Progress) {
  if (e.code == heif_error_Ok) return false;
  VXAbort(Progress, std::string("libheif could not decode the image: ") + (e.message ? e.message : "unknown error"));
  return true;
}

struct THeifFree {
  void operator()(heif_context* c) const { heif_context_free(c); }
  void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
  void operator()(heif_image* i) const { heif_image_release(i); }
  void operator()(heif_decoding_options* o) const { heif_decoding_options_free(o); }
};
template <class T>
using THeifPtr = std::unique_ptr<T, THeifFree>;

// The top-level images with the primary first.
std::vector<heif_item_id> ImageOrder(heif_context* ctx) {
  const int n = heif_context_get_number_of_top_level_images(ctx);
  std::vector<heif_item_id> ids(static_cast<size_t>(std::max(n, 0)));
  if (n > 0) heif_context_get_list_of_top_level_image_IDs(ctx, ids.data(), n);
  heif_item_id primary = 0;
  if (heif_context_get_primary_image_ID(ctx, &primary).code == heif_error_Ok) {
    auto it = std::find(ids.begin(), ids.end(), primary);
    if (it != ids.end()) std::rotate(ids.begin(), it, it + 1);
  }
  return ids;
}

// The first Exif block that loads (after its 4-byte offset to the TIFF header) and the XMP packet.
void ReadMetadata(heif_image_handle* h, TIOParams& IOParams, TProgressRec& Progress) {
  const int n = heif_image_handle_get_number_of_metadata_blocks(h, nullptr);
  if (n <= 0) return;
  std::vector<heif_item_id> ids(static_cast<size_t>(n));
  heif_image_handle_get_list_of_metadata_block_IDs(h, nullptr, ids.data(), n);
  bool exifLoaded = false;
  for (heif_item_id id : ids) {
    const std::string type = heif_image_handle_get_metadata_type(h, id);
    const std::string content = heif_image_handle_get_metadata_content_type(h, id);
    const bool exif = type == "Exif", xmp = type == "mime" && content == "application/rdf+xml";
    if (exif && !exifLoaded) {
      exifLoaded = VXReadContainerExif(IOParams, Progress, heif_image_handle_get_metadata_size(h, id),
                                       TVXExifWrapping::TiffHeaderOffset, [&](uint8_t* Out) {
                                         return heif_image_handle_get_metadata(h, id, Out).code == heif_error_Ok;
                                       });
      continue;
    }
    if (!xmp) continue;
    std::vector<uint8_t> data(heif_image_handle_get_metadata_size(h, id));
    if (data.empty() || heif_image_handle_get_metadata(h, id, data.data()).code != heif_error_Ok) continue;
    IOParams.SetXMP_Info(std::string(data.begin(), data.end()));
  }
}

// The colour profile the image carries as ICC bytes ("prof" or "rICC"), with or without an "nclx"
// description besides. A profile given only as colour primaries and transfer characteristics
// ("nclx") has no ICC bytes: none is kept.
void ReadProfile(heif_image_handle* h, TIOParams& IOParams, TProgressRec& Progress) {
  VXCodecReadICCProfile(IOParams, Progress, heif_image_handle_get_raw_color_profile_size(h), [&](uint8_t* Out) {
    return heif_image_handle_get_raw_color_profile(h, Out).code == heif_error_Ok;
  });
}

// The side limit for libheif under which a square canvas holds at most Pixels pixels: libheif
// refuses a canvas whose width or height is the limit or more, so one more than the square root.
int HEIFSideLimit(int64_t Pixels) {
  int64_t side = static_cast<int64_t>(std::sqrt(static_cast<double>(std::max<int64_t>(Pixels, 1))));
  while (side * side > Pixels && side > 1) --side;
  while ((side + 1) * (side + 1) <= Pixels) ++side;
  return static_cast<int>(std::clamp<int64_t>(side + 1, 1, INT_MAX));
}

// How much larger than the size the file declares for an image (before its rotation and crop)
// the coded picture may be: HEVC codes whole blocks of up to 64 x 64 pixels and crops the rest,
// AV1 superblocks are up to 128 x 128.
constexpr int kCodedMargin = 128;

void DecodeHEIF(const uint8_t* Data, size_t Size, TVXBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
                bool Preview) {
  THeifPtr<heif_context> ctx(heif_context_alloc());
  if (!ctx) {
    VXAbort(Progress, "libheif could not be initialised");
    return;
  }
  // libheif refuses images wider or higher than this when it reads the file (this version's only
  // limit: one number for both sides).
  const int64_t limit = VXGlobalSettings().MaxImagePixels();
  heif_context_set_maximum_image_size_limit(ctx.get(), static_cast<int>(std::clamp<int64_t>(limit, 1, INT_MAX)));
  if (Failed(heif_context_read_from_memory_without_copy(ctx.get(), Data, Size, nullptr), Progress)) return;
  const std::vector<heif_item_id> ids = ImageOrder(ctx.get());
  const int count = static_cast<int>(ids.size());
  if (count == 0) {
    VXAbort(Progress, "the HEIF file holds no image");
    return;
  }
  const int index = IOParams.ImageIndex();
  if (index < 0 || index >= count) {
    VXAbort(Progress, VXCodecNoImageReason("HEIF", index, count));
    return;
  }
  heif_image_handle* raw = nullptr;
  if (Failed(heif_context_get_image_handle(ctx.get(), ids[size_t(index)], &raw), Progress)) return;
  THeifPtr<heif_image_handle> handle(raw);
  const int w = heif_image_handle_get_width(raw), h = heif_image_handle_get_height(raw);
  const int bits = std::clamp(heif_image_handle_get_luma_bits_per_pixel(raw), 1, 16);
  const bool alpha = heif_image_handle_has_alpha_channel(raw) != 0;
  VXCodecSetParams(kVXHEIFCodec, IOParams, w, h, bits > 8 ? 16 : 8, 3);
  IOParams.SetImageCount(count);
  ReadMetadata(raw, IOParams, Progress);
  ReadProfile(raw, IOParams, Progress);
  if (Preview) return;

  const bool deep = bits > 8;
  const TVXPixelFormat pf = VXCodecPixelFormat(false, bits, IOParams.NativePixelFormat());
  if (!VXCheckImageSize(w, h, pf == vx48RGB ? 6 : 3, Progress)) return;
  const int channels = alpha ? 4 : 3;
  if (!VXCodecCheckDataCanFill(int64_t(Size), w, h, channels * bits, Progress)) return;
  // What the decode allocates, at the coded size (the declared size before rotation and crop):
  // the decoder's picture and libheif's copy of it (three planes at most each, an alpha image
  // besides), and the picture converted to interleaved samples.
  const int64_t codedW = std::max(heif_image_handle_get_ispe_width(raw), w);
  const int64_t codedH = std::max(heif_image_handle_get_ispe_height(raw), h);
  const int64_t sampleBytes = deep ? 2 : 1;
  TVXCodecMemory memory(Progress);
  if (!memory.Claim(codedW * codedH * sampleBytes * (6 + (alpha ? 2 : 0) + channels), "libheif's planes")) return;
  const heif_chroma chroma = deep ? (alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
                                  : (alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
  // The coded picture and the canvas of a grid or overlay image have sizes of their own (in the
  // coded stream, in the grid's description), not the size checked above; libheif compares both
  // sides of each with its limit before it allocates them. For the decode the limit is the
  // declared size's longer side with room for the coding's whole blocks, and at most the square
  // root of the image size limit: a picture or canvas longer than that is refused.
  const int64_t side = std::min<int64_t>(HEIFSideLimit(limit), std::max(codedW, codedH) + kCodedMargin + 1);
  heif_context_set_maximum_image_size_limit(ctx.get(), static_cast<int>(side));
  THeifPtr<heif_decoding_options> opts(heif_decoding_options_alloc());
  heif_image* img = nullptr;
  if (Failed(heif_decode_image(raw, &img, heif_colorspace_RGB, chroma, opts.get()), Progress)) return;
  THeifPtr<heif_image> image(img);
  int stride = 0;
  const uint8_t* plane = heif_image_get_plane_readonly(img, heif_channel_interleaved, &stride);
  const int iw = heif_image_get_width(img, heif_channel_interleaved);
  const int ih = heif_image_get_height(img, heif_channel_interleaved);
  if (!plane || iw <= 0 || ih <= 0) {
    VXAbort(Progress, "libheif decoded no pixels");
    return;
  }
  // The decoded size is the one shown (after rotation and crop).
  IOParams.SetWidth(iw);
  IOParams.SetHeight(ih);
  if (!VXCodecAllocate(Bitmap, iw, ih, pf, alpha, Progress)) return;
  const int range = deep ? std::clamp(heif_image_get_bits_per_pixel_range(img, heif_channel_interleaved), 9, 16) : 8;
  TVXRowProgress progress(Progress, ih);
  for (int y = 0; y < ih; ++y) {
    const uint8_t* row = plane + size_t(y) * size_t(stride);
    if (deep) {
      VXCodecStoreRow16(Bitmap, y, reinterpret_cast<const uint16_t*>(row), channels, range);
    } else {
      VXCodecStoreRow8(Bitmap, y, row, channels);
    }
    if (!progress.Step(y + 1)) return;
  }
}

}  // namespace

const TVXPlatformCodec kVXHEIFCodec = {fftHEIF, "libheif", "Dirk Farin, struktur AG", &HEIFVersion, "*.avif",
                                       &ProbeHEIF, &DecodeHEIF};

}  // namespace vx
