// The PSD reader (see psd_reader.h): header, colour mode data, image resources, layers, then the
// merged image; the pixels are decoded by psd_image.cpp, the layers by psd_layers.cpp.
#include "codecs/psd/psd_reader.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <numeric>
#include <vector>

#include "codecs/common/image_size.h"
#include "codecs/psd/psd_image.h"
#include "codecs/psd/psd_layers.h"
#include "codecs/psd/psd_merge.h"

namespace vx {

namespace {

using namespace psddetail;

bool ReadHeader(TPsdContext& C) {
  uint8_t b[26];
  if (!VXReadExact(C.Stream, b, 26)) return VXAbort(C.Progress, "the Photoshop header is incomplete");
  if (std::memcmp(b, "8BPS", 4) != 0) return VXAbort(C.Progress, "not a Photoshop document");
  TPsdHeader& h = C.Header;
  h.Version = VXGetU16BE(b + 4);
  h.Channels = VXGetU16BE(b + 12);
  h.Rows = VXGetU32BE(b + 14);
  h.Columns = VXGetU32BE(b + 18);
  h.Depth = VXGetU16BE(b + 22);
  h.Mode = VXGetU16BE(b + 24);
  if (h.Version != 1 && h.Version != 2)
    return VXAbort(C.Progress, "unsupported Photoshop version " + std::to_string(h.Version));
  if (h.Channels < 1 || h.Channels > 24)
    return VXAbort(C.Progress, "invalid Photoshop channel count " + std::to_string(h.Channels));
  if (h.Depth < 1 || h.Depth > 16 || h.Mode >= 10 || PsdPixelFormat(h.Depth, h.Mode) == vxnull)
    return VXAbort(C.Progress, "unsupported Photoshop depth " + std::to_string(h.Depth) + " in colour mode " +
                                   std::to_string(h.Mode));
  return true;
}

void FillParams(TPsdContext& C) {
  TIOParams& P = C.Params;
  const TPsdHeader& h = C.Header;
  P.SetWidth(static_cast<int32_t>(std::min<int64_t>(h.Columns, INT32_MAX)));
  P.SetHeight(static_cast<int32_t>(std::min<int64_t>(h.Rows, INT32_MAX)));
  P.SetOriginalWidth(P.Width());
  P.SetOriginalHeight(P.Height());
  P.SetBitsPerSample(h.Depth);
  P.SetSamplesPerPixel(h.Channels);
  P.SetImageCount(1);
  P.SetDpiX(96);
  P.SetDpiY(96);
}

// Colour mode data: 768 bytes are the palette of an indexed image (all reds, greens, blues).
bool ReadColorModeData(TPsdContext& C) {
  int64_t length = 0;
  if (!C.ReadLength(length, false)) return false;
  const int64_t end = C.Position() + length;
  if (length == 768) {
    uint8_t map[768];
    if (!VXReadExact(C.Stream, map, 768)) return false;
    for (int i = 0; i < 256; ++i) C.Palette[i] = TRGB{map[512 + i], map[256 + i], map[i]};
    C.HasPalette = true;
  }
  return C.SeekTo(end);
}

// The merged image: compression, row counts for every channel, then each channel's rows.
bool ReadMerged(TPsdContext& C, TVXBitmap& Bitmap) {
  const TPsdHeader& h = C.Header;
  const int bytesPerPixel = h.Depth == 1 ? 0 : (h.Depth / 8) * std::min(h.Channels, 4);
  if (!VXCheckImageSize(h.Columns, h.Rows, bytesPerPixel, C.Progress)) return false;
  uint16_t compression = 0;
  if (!VXReadU16BE(C.Stream, compression)) return VXAbort(C.Progress, "the Photoshop image data is missing");
  // Photoshop writes the merged image raw or PackBits-coded; zlib-coded bytes shown as pixels
  // would be noise.
  if (compression > kPackBits)
    return VXAbort(C.Progress, "unsupported Photoshop image compression " + std::to_string(compression));
  const bool packBits = compression == kPackBits;
  const size_t rows = static_cast<size_t>(h.Rows), channels = static_cast<size_t>(h.Channels);
  const size_t rowBytes = static_cast<size_t>(h.RowBytes(h.Columns));
  // Raw rows are held to PackBits' bound too, so that a file cut short still shows what it holds.
  if (!VXCheckDataCanFill(VXBytesLeft(C.Stream), kExpandPackBits, h.Columns, h.Rows, h.Depth * h.Channels,
                          C.Progress))
    return false;
  std::vector<uint32_t> counts;
  if (packBits) {
    const size_t countBytes = h.IsPSB() ? 4 : 2;
    const size_t n = std::min(rows * channels, static_cast<size_t>(VXBytesLeft(C.Stream)) / countBytes);
    std::vector<uint8_t> table(n * countBytes);
    if (!VXReadExact(C.Stream, table.data(), static_cast<int64_t>(table.size()))) table.clear();
    counts.resize(table.size() / countBytes);
    for (size_t i = 0; i < counts.size(); ++i)
      counts[i] = countBytes == 2 ? VXGetU16BE(&table[2 * i]) : VXGetU32BE(&table[4 * i]);
    counts.resize(rows * channels, 0);  // rows whose count is missing decode as zeros
  }
  // Each channel's rows follow the last one's, raw or as many bytes as their counts say.
  std::vector<TPsdChannel> list;
  int64_t at = C.Position();
  for (size_t c = 0; c < channels; ++c) {
    std::vector<uint32_t> own;
    uint64_t size = uint64_t(rowBytes) * rows;
    if (packBits) {
      own.assign(counts.begin() + static_cast<std::ptrdiff_t>(c * rows),
                 counts.begin() + static_cast<std::ptrdiff_t>((c + 1) * rows));
      size = std::accumulate(own.begin(), own.end(), uint64_t{0});
    }
    const int64_t length = static_cast<int64_t>(std::min<uint64_t>(size, uint64_t(INT64_MAX / 2)));
    list.push_back({int(c),
                    TPsdChannelRows(C.Stream, at, length, rowBytes, std::move(own), packBits ? kPackBits : kRaw,
                                    rows, h.Depth),
                    length,
                    {}});
    at += length;
  }
  TPsdProgress progress(C.Progress, int64_t(rows * channels));
  if (!PsdDecodeImage(C, int(h.Columns), int(h.Rows), list, Bitmap, false, progress)) {
    if (!VXAborted(C.Progress)) VXAbort(C.Progress, "not enough memory for the image");
    return false;
  }
  return true;
}

// ImageBytes receives the bytes from the layer section on to the end of the stream: all the
// data the layers and the merged image can have.
bool Read(TVXStream& Stream, TVXBitmap* Bitmap, TIOParams& P, TVXPSDLayerList* Layers, bool LoadLayers,
          TProgressRec& Progress, bool Preview, int64_t* ImageBytes = nullptr) {
  TPsdContext C(Stream, P, Progress);
  C.Start = Stream.Position();
  if (C.Start < 0) return VXAbort(Progress, "the stream cannot be read");
  TVXRowProgress(Progress, 100).Step(0, true);
  if (!ReadHeader(C)) return false;
  FillParams(C);
  if (!ReadColorModeData(C)) return VXAbort(Progress, "the Photoshop colour mode data is incomplete");
  int64_t resources = 0;
  if (!C.ReadLength(resources, false)) return VXAbort(Progress, "the Photoshop image resources are incomplete");
  PsdReadResources(C, resources, Preview ? nullptr : Bitmap);
  if (Preview) return true;
  if (ImageBytes) *ImageBytes = VXBytesLeft(Stream);

  bool loadLayers = LoadLayers || !P.PSD_HasMergedImage();
  if (P.GetThumbnail() && C.ThumbnailLoaded) loadLayers = false;
  int64_t layerSection = 0;
  size_t layersRead = 0;
  if (C.ReadLength(layerSection, true) && layerSection > 0) {
    const int64_t end = C.Position() + layerSection;
    if (Layers && !PsdReadLayerSection(C, end, loadLayers, *Layers)) return false;
    layersRead = Layers ? Layers->size() : 0;
    if (!C.SeekTo(end)) layerSection = -1;  // the merged image would lie past the end
  }
  if ((!loadLayers || layersRead == 0) && Bitmap && !C.ThumbnailLoaded && P.PSD_SelectLayer().empty() &&
      layerSection >= 0 && !ReadMerged(C, *Bitmap))
    return false;
  if (!P.NativePixelFormat()) {
    if (Bitmap && !C.ThumbnailLoaded) PsdTo24Bit(C, *Bitmap);
    if (Layers)
      for (TVXPSDLayer& l : *Layers) PsdTo24Bit(C, *l.Bitmap);
  }
  return true;
}

}  // namespace

void VXReadPSDLayers(TVXStream& Stream, TVXBitmap* Bitmap, TIOParams& IOParams, TVXPSDLayerList* Layers,
                     bool LoadLayers, TProgressRec& Progress, bool Preview) {
  VXGuardReader(Progress, [&] { Read(Stream, Bitmap, IOParams, Layers, LoadLayers, Progress, Preview); });
}

void VXReadPSDLayerList(TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& IOParams, TVXReadLayerList& Layers,
                        TProgressRec& Progress) {
  VXReadPSDLayers(Stream, &Bitmap, IOParams, &Layers, IOParams.PSD_LoadLayers(), Progress, false);
}

void VXReadPSD(TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress, bool Preview) {
  VXGuardReader(Progress, [&] {
    TVXPSDLayerList layers;
    int64_t imageBytes = 0;
    if (!Read(Stream, &Bitmap, IOParams, &layers, IOParams.PSD_LoadLayers(), Progress, Preview, &imageBytes) ||
        Preview)
      return;
    if (Bitmap.Width() < 1 && !layers.empty()) {
      // The document's canvas: its size must be one the file's layers and image data could fill
      // (even zlib-coded), and fit the memory budget beside the layers.
      const int64_t w = IOParams.Width(), h = IOParams.Height();
      if (!VXCheckImageSize(w, h, 3, Progress) ||
          !VXCheckDataCanFill(imageBytes, kExpandZlib, w, h, IOParams.BitsPerSample() * IOParams.SamplesPerPixel(),
                              Progress) ||
          !VXClaimMemory(Progress, w * h, "the Photoshop document's transparency"))
        return;
      VXPSDMergeLayers(layers, IOParams.Width(), IOParams.Height(), Bitmap);
    } else if (layers.size() == 1 && !IOParams.GetThumbnail()) {
      VXPSDLayerAlphaToImage(layers[0], Bitmap);
    }
  });
}

}  // namespace vx
