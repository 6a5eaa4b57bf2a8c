#include "codecs/psd/psd_image.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>

#include "bitmap/color_space.h"
#include "codecs/common/byte_rows.h"
#include "codecs/common/image_size.h"
#include "codecs/common/packbits.h"
#include "base/thread_pool.h"
#include "settings/global_settings.h"

namespace vx::psddetail {

namespace {

// Coded bytes fetched for a band of rows, all channels together (about this many).
constexpr size_t kBandBytes = size_t(256) * 1024;

// What the bands of one image decode share. Bands are taken in order from NextBand by every
// worker; a band's rows depend on nothing but their own coded bytes, so the result is the same
// whichever worker decodes which band.
struct TPsdRowsJob {
  std::vector<TPsdChannel>* Channels = nullptr;
  std::vector<TPsdPlace> Places;
  std::vector<bool> Direct;  // decoded straight into the bitmap row (one byte a pixel, as stored)
  int Depth = 8;
  TVXPixelFormat Format = vxnull;
  int Width = 0, Height = 0, BandRows = 1;
  size_t RowBytes = 0;
  int Rgb[3] = {-1, -1, -1};  // 8-bit red, green, blue planes interleaved in one pass
  bool Interleave = false;
  bool Streaming = false;  // interleaved rows stored past the cache (a large image)
  int TransparentIndex = -1;
  TVXBitmap* Bitmap = nullptr;
  TVXBitmap* Alpha = nullptr;
  // The row addresses, taken before the workers start when there are several.
  std::vector<uint8_t*> Rows, AlphaRows;
  std::mutex StreamLock;  // the channels share one stream
  std::atomic<int> NextBand{0};
  std::atomic<int64_t> Done{0};  // channel rows decoded
  std::atomic<bool> Stop{false};

  uint8_t* Row(int y) { return Rows.empty() ? static_cast<uint8_t*>(Bitmap->ScanLine(y)) : Rows[size_t(y)]; }
  uint8_t* AlphaRow(int y) {
    if (!Alpha) return nullptr;
    return AlphaRows.empty() ? static_cast<uint8_t*>(Alpha->ScanLine(y)) : AlphaRows[size_t(y)];
  }
};

// One worker's buffers: each channel's coded band and decoded row.
struct TPsdRowsWorker {
  // Each channel's decoded row and the spare bytes PackBits may write past it.
  static size_t DecodedStride(const TPsdRowsJob& J) { return J.RowBytes + kVXPackBitsPadding; }
  explicit TPsdRowsWorker(const TPsdRowsJob& J)
      : Coded(J.Channels->size()), Bands(J.Channels->size()), Decoded(J.Channels->size() * DecodedStride(J)),
        Src(J.Channels->size()) {}
  std::vector<std::vector<uint8_t>> Coded;
  std::vector<TPsdCodedRows> Bands;
  std::vector<uint8_t> Decoded;
  std::vector<const uint8_t*> Src;
};

void DecodeBand(TPsdRowsJob& J, TPsdRowsWorker& W, int Y0, int Y1) {
  std::vector<TPsdChannel>& channels = *J.Channels;
  const size_t n = channels.size();
  {
    std::lock_guard<std::mutex> lock(J.StreamLock);
    for (size_t i = 0; i < n; ++i)
      if (J.Places[i].Kind != TPsdPlace::None) W.Bands[i] = channels[i].Rows.Fetch(size_t(Y0), size_t(Y1), W.Coded[i]);
  }
  int64_t done = 0;
  for (int y = Y0; y < Y1; ++y) {
    uint8_t* row = J.Row(y);
    uint8_t* alphaRow = J.AlphaRow(y);
    for (size_t i = 0; i < n; ++i) {
      const TPsdPlace& p = J.Places[i];
      if (p.Kind == TPsdPlace::None) continue;
      ++done;
      const TPsdChannelRows& rows = channels[i].Rows;
      if (J.Direct[i]) {
        const uint8_t* s = rows.Decode(W.Bands[i], size_t(y), row, false);
        if (s != row) std::memcpy(row, s, J.RowBytes);
        continue;
      }
      W.Src[i] = rows.Decode(W.Bands[i], size_t(y), W.Decoded.data() + i * W.DecodedStride(J), true);
      if (J.Interleave && p.Kind == TPsdPlace::Sample) continue;
      PsdPutRow(p, J.Depth, J.Format, W.Src[i], p.Kind == TPsdPlace::Alpha ? alphaRow : row, J.Width);
    }
    if (J.Interleave)
      VXPlanesToBGR(W.Src[size_t(J.Rgb[0])], W.Src[size_t(J.Rgb[1])], W.Src[size_t(J.Rgb[2])], row, J.Width,
                    J.Streaming);
    if (J.TransparentIndex >= 0) {
      const auto t = static_cast<uint8_t>(J.TransparentIndex);
      for (int x = 0; x < J.Width; ++x) alphaRow[x] = row[x] == t ? 0 : 255;
    }
  }
  J.Done += done;
}

// Decodes bands until none is left or the load stops. The worker on the caller's thread
// (Progress not null) reports progress and reads the abort flag after each band.
void DecodeBands(TPsdRowsJob& J, TPsdProgress* Progress) {
  TPsdRowsWorker w(J);
  while (!J.Stop) {
    const int band = J.NextBand++;
    const int64_t y0 = int64_t(band) * J.BandRows;
    if (y0 >= J.Height) return;
    DecodeBand(J, w, int(y0), int(std::min<int64_t>(y0 + J.BandRows, J.Height)));
    if (Progress && !Progress->Rows.Step(Progress->Done + J.Done)) J.Stop = true;
  }
}

class TPsdBandThread : public TVXExecutor {
public:
  explicit TPsdBandThread(TPsdRowsJob& J) : TVXExecutor(true), fJob(J) {}
  void Execute() override { DecodeBands(fJob, nullptr); }

private:
  TPsdRowsJob& fJob;
};

// VXCheckDataCanFill without failing the load: a channel its data cannot fill is left out.
bool DataCanFill(int64_t DataBytes, int64_t MaxExpansion, int64_t Width, int64_t Height, int BitsPerPixel) {
  bool aborting = false;
  TProgressRec quiet;
  quiet.Aborting = &aborting;
  return VXCheckDataCanFill(DataBytes, MaxExpansion, Width, Height, BitsPerPixel, quiet);
}

}  // namespace

bool PsdDecodeImage(TPsdContext& C, int Width, int Height, std::vector<TPsdChannel>& Channels, TVXBitmap& Bitmap,
                    bool AsGray8, TPsdProgress& Progress) {
  const TPsdHeader& h = C.Header;
  const TVXPixelFormat format = AsGray8 ? vx8g : PsdPixelFormat(h.Depth, h.Mode);
  // A mask is one byte a pixel from 8- or 16-bit samples; 1-bit documents have none.
  if (format == vxnull || (AsGray8 && h.Depth == 1)) return false;
  if (!Bitmap.Allocate(Width, Height, format)) return false;
  if (format == vx8p) {
    for (int i = 0; i < 256; ++i) Bitmap.SetPalette(i, C.HasPalette ? C.Palette[i] : TRGB{uint8_t(i), uint8_t(i), uint8_t(i)});
    Bitmap.SetPaletteUsed(256);
  }
  TPsdRowsJob J;
  J.Channels = &Channels;
  J.Depth = h.Depth;
  J.Format = format;
  J.Width = Width;
  J.Height = Height;
  J.RowBytes = static_cast<size_t>(h.RowBytes(Width));
  J.Bitmap = &Bitmap;
  bool alpha = false;
  for (const TPsdChannel& ch : Channels) {
    TPsdPlace p = AsGray8 ? TPsdPlace{TPsdPlace::Sample, 0, false} : PsdPlaceOf(h.Depth, h.Mode, ch.Id);
    alpha |= p.Kind == TPsdPlace::Alpha;
    J.Places.push_back(p);
    J.Direct.push_back(p.Kind == TPsdPlace::Sample && h.Depth == 8 && !p.Recentre && BitsOf(format) == 8);
  }
  const bool transparentIndex = format == vx8p && C.TransparentIndex >= 0 && C.TransparentIndex < 256;
  if (transparentIndex) J.TransparentIndex = C.TransparentIndex;
  J.Alpha = alpha || transparentIndex ? Bitmap.AlphaChannel() : nullptr;
  if (format == vx24RGB && h.Depth == 8)
    for (size_t i = 0; i < Channels.size(); ++i)
      if (J.Places[i].Kind == TPsdPlace::Sample) J.Rgb[2 - J.Places[i].Index] = int(i);
  J.Interleave = J.Rgb[0] >= 0 && J.Rgb[1] >= 0 && J.Rgb[2] >= 0;
  J.Streaming = int64_t(Width) * 3 * Height > kVXStreamingBytes;
  if (Height < 1) return true;

  const size_t bandRows = kBandBytes / std::max<size_t>(J.RowBytes * Channels.size(), 1);
  J.BandRows = int(std::clamp<size_t>(bandRows, 1, size_t(Height)));
  const int bands = (Height + J.BandRows - 1) / J.BandRows;
  // Several workers write rows at addresses taken beforehand: only where rows stay put.
  const auto fixedRows = [](TVXBitmap* b) { return !b || (b->Location() == vxMemory && !b->IsVirtual()); };
  int threads = fixedRows(&Bitmap) && fixedRows(J.Alpha) ? VXGlobalSettings().ThreadsFor(Width, Height) : 1;
  threads = std::clamp(threads, 1, bands);
  if (threads > 1) {
    for (int y = 0; y < Height; ++y) {
      J.Rows.push_back(static_cast<uint8_t*>(Bitmap.ScanLine(y)));
      if (J.Alpha) J.AlphaRows.push_back(static_cast<uint8_t*>(J.Alpha->ScanLine(y)));
    }
    if (std::find(J.Rows.begin(), J.Rows.end(), nullptr) != J.Rows.end() ||
        std::find(J.AlphaRows.begin(), J.AlphaRows.end(), nullptr) != J.AlphaRows.end()) {
      threads = 1;
      J.Rows.clear();
      J.AlphaRows.clear();
    }
  }
  {
    TVXThreadPool pool;
    for (int k = 1; k < threads; ++k) pool.Add(std::make_unique<TPsdBandThread>(J));
    try {
      DecodeBands(J, &Progress);
    } catch (...) {
      J.Stop = true;
      throw;  // the pool waits for its threads first
    }
    pool.Join();
  }
  Progress.Done += J.Done;
  if (J.Stop || !Progress.Rows.Step(Progress.Done)) return false;
  if (J.Alpha) J.Alpha->SetFull(false);
  return true;
}

bool PsdReadChannel(TPsdContext& C, int Id, int64_t Length, int64_t Width, int64_t Height,
                    std::vector<TPsdChannel>& Out) {
  const int64_t start = C.Position();
  const int64_t available = std::max<int64_t>(std::min(Length, VXBytesLeft(C.Stream)), 0);
  uint16_t compression = 0;
  std::vector<uint32_t> counts;
  int64_t used = 0;
  if (available >= 2 && VXReadU16BE(C.Stream, compression)) {
    used = 2;
    const int64_t expansion = compression == kZip || compression == kZipPredicted ? kExpandZlib : kExpandPackBits;
    if (!DataCanFill(available, expansion, Width, Height, C.Header.Depth)) return C.SeekTo(start + Length);
    if (compression == kPackBits) {
      const int countBytes = C.Header.IsPSB() ? 4 : 2;
      const int64_t n = std::max<int64_t>(std::min<int64_t>(Height, (available - used) / countBytes), 0);
      std::vector<uint8_t> table(static_cast<size_t>(n * countBytes));
      if (VXReadExact(C.Stream, table.data(), static_cast<int64_t>(table.size()))) {
        counts.resize(static_cast<size_t>(n));
        for (size_t i = 0; i < counts.size(); ++i)
          counts[i] = countBytes == 2 ? VXGetU16BE(&table[2 * i]) : VXGetU32BE(&table[4 * i]);
      }
      used += n * countBytes;
    }
  } else if (!DataCanFill(available, kExpandPackBits, Width, Height, C.Header.Depth)) {
    return C.SeekTo(start + Length);
  }
  const int64_t rowBytes = C.Header.RowBytes(Width), rows = std::max<int64_t>(Height, 0);
  TVXMemoryClaim claim;
  if ((compression == kZip || compression == kZipPredicted) &&
      !claim.Add(C.Progress, rowBytes * rows, "an inflated Photoshop layer channel"))
    return false;
  Out.push_back({Id, TPsdChannelRows(C.Stream, start + used, std::max<int64_t>(available - used, 0),
                                     static_cast<size_t>(rowBytes), std::move(counts), compression,
                                     static_cast<size_t>(rows), C.Header.Depth),
                 available, std::move(claim)});
  // Each channel ends where its length says, so one bad channel does not shift the next.
  return C.SeekTo(start + Length);
}

void PsdTo24Bit(TPsdContext& C, TVXBitmap& Bitmap) {
  const TVXPixelFormat f = Bitmap.PixelFormat();
  if (f == vx1g || f == vxnull) return;
  int space = -1;  // palette images go through the pixel-format conversion only
  switch (f) {
    case vx8g: space = vxcmsGray8; break;
    case vx16g: space = vxcmsGray16; break;
    case vx24RGB: space = vxcmsBGR; break;
    case vx48RGB: space = vxcmsRGB48; break;
    case vxCMYK: space = vxcmsCMYK; break;
    case vxCIELab: space = vxcmsCIELab; break;
    default: break;
  }
  TVXICC* icc = C.HasICC ? C.Params.InputICCProfile() : nullptr;
  const bool managed = space >= 0 && icc && icc->IsValid() && !icc->IsApplied() && VXGlobalSettings().EnableCMS() &&
                       C.Params.OutputICCProfile()->IsValid();
  if (!managed) {
    if (f != vx24RGB) Bitmap.SetPixelFormat(vx24RGB);
    return;
  }
  TVXMemoryClaim claim;
  if (!claim.Add(C.Progress, int64_t(Bitmap.Width()) * Bitmap.Height() * 3, "the Photoshop image's colour conversion"))
    return;
  TVXBitmap out;
  out.Allocate(Bitmap.Width(), Bitmap.Height(), vx24RGB);
  const TVXConvertColorFunction convert = VXGlobalSettings().ConvertColorFunction();
  for (int y = 0; y < Bitmap.Height(); ++y)
    convert(Bitmap.ScanLine(y), space, out.ScanLine(y), vxcmsBGR, Bitmap.Width(), &C.Params);
  icc->FreeTransform();
  std::unique_ptr<TVXBitmap> alpha = Bitmap.DetachAlphaChannel();
  Bitmap.AssignImage(&out);
  if (alpha) Bitmap.ReplaceAlphaChannel(std::move(alpha));
}

}  // namespace vx::psddetail
