/*
 * Moves images between a TVXBitmap and the platform clipboard. A copy first checks the sizes
 * against kVXClipboardMaxBytes and encodes every format into memory. Only then does it open a
 * clipboard session, empty it and put the blocks. A paste opens a session and tries the raw
 * record, then PNG, then BMP, decoding files through a temporary IO component, and replaces Dest
 * only once an image has loaded.
 */
#include "codecs/clipboard/image_clipboard.h"

#include <cstdint>
#include <new>
#include <vector>

#include "base/exception.h"
#include "bitmap/bitmap.h"
#include "codecs/bmp/bmp_encode.h"
#include "codecs/png/png_encode.h"
#include "io/file_formats.h"
#include "io/vantrix_io.h"
#include "platform/clipboard.h"

namespace vx {

namespace {

// Loads an image file held in memory into Dest through a temporary IO component; the reason of
// a failed load goes to Reason.
bool LoadFile(const std::vector<uint8_t>& Data, int32_t FileType, TVXBitmap& Dest, std::string& Reason) {
  TVantrixIO io;
  io.SetAttachedVXBitmap(&Dest);
  io.LoadFromBuffer(Data.data(), int64_t(Data.size()), FileType);
  // A load counts only when the component did not abort and left Dest non-empty; otherwise Reason
  // takes the component's error, or "no image" when it gave none.
  if (!io.Aborting() && !Dest.IsEmpty()) return true;
  Reason = io.LoadError().empty() ? "no image" : io.LoadError();
  return false;
}

// The bytes a copy will put, at most: the bitmap file, the PNG file (no larger than the raw
// pixels plus a little per row) and the record.
bool WithinLimit(TVXBitmap& Image, bool Raw) {
  const int64_t h = Image.Height();
  // BMP rows are three bytes a pixel padded to a multiple of four: a width of 5 gives 15 bytes,
  // rounded up to 16.
  const int64_t bmp = (int64_t(Image.Width()) * 3 + 3) / 4 * 4 * h;
  const int64_t png = (int64_t(Image.Width()) * 4 + 8) * h;
  return bmp <= kVXClipboardMaxBytes && png <= kVXClipboardMaxBytes && (!Raw || Image.CalcRAWSize() <= kVXClipboardMaxBytes);
}

}  // namespace

bool VXAlphaOpaque(TVXBitmap* Alpha) {
  if (!Alpha || Alpha->IsEmpty()) return true;
  TVXBitmapAccessGuard guard(*Alpha, TVXDataAccess{vxdRead});
  const int w = Alpha->Width();
  for (int y = 0; y < Alpha->Height(); ++y) {
    const auto* row = static_cast<const uint8_t*>(Alpha->ScanLine(y));
    // A row that cannot be read counts as not opaque, so the PNG keeps the alpha channel.
    if (!row) return false;
    for (int x = 0; x < w; ++x)
      if (row[x] != 255) return false;
  }
  return true;
}

bool VXCopyImageToClipboard(TVXBitmap& Image, bool IncludeVantrixFormat, bool IncludePNGFormat, int DpiX, int DpiY,
                            TVXClipboardBlocks Extra) {
  if (Image.Width() < 2 || Image.Height() < 2) return false;
  if (!WithinLimit(Image, IncludeVantrixFormat)) return false;
  // Everything is encoded before the clipboard is touched, so a failure leaves it as it was.
  std::vector<uint8_t> bmp, png, raw;
  try {
    bmp = VXEncodeBMP(Image, DpiX, DpiY);
    const bool pngAlpha = IncludePNGFormat && !VXAlphaOpaque(Image.AlphaChannelOpt());
    png = VXEncodePNG(Image, DpiX, DpiY, pngAlpha);
    if (IncludeVantrixFormat) {
      raw.resize(size_t(Image.CalcRAWSize()));
      Image.SaveRAWToBufferOrStream(raw.data(), nullptr, false);
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  // An empty encoding fails the copy before the clipboard is opened, so the clipboard is not
  // touched.
  if (bmp.empty() || png.empty()) return false;

  TVXClipboardSession clip;
  if (!clip.IsOpen()) return false;
  clip->Empty();
  clip->SetData(kVXClipboardBMPFormat, std::move(bmp));
  clip->SetData(kVXClipboardPNGFormat, std::move(png));
  if (IncludeVantrixFormat) clip->SetData(kVXClipboardRawFormat, std::move(raw));
  for (auto& [format, data] : Extra) clip->SetData(format, std::move(data));
  return true;
}

bool VXPasteImageFromClipboard(TVXBitmap& Dest, std::string* Reason) {
  std::string why = "the clipboard holds no image";
  auto fail = [&](const std::string& r) {
    if (Reason) *Reason = r;
    return false;
  };
  TVXClipboardSession clip;
  if (!clip.IsOpen()) return fail("the clipboard cannot be opened");
  TVXBitmap image;
  std::vector<uint8_t> data;
  try {
    bool found = false;
    if (clip->GetData(kVXClipboardRawFormat, data)) {
      found = image.LoadRAWFromBufferOrStream(data.data(), nullptr, int64_t(data.size()));
      // A damaged record sets the reason but falls through to PNG and BMP; a later failed file
      // load replaces that reason with its own.
      if (!found) why = "the clipboard's image record is damaged";
    }
    if (!found && clip->GetData(kVXClipboardPNGFormat, data)) found = LoadFile(data, fftPNG, image, why);
    if (!found && clip->GetData(kVXClipboardBMPFormat, data)) found = LoadFile(data, fftBMP, image, why);
    if (!found) return fail(why);
  } catch (const std::bad_alloc&) {
    return fail("not enough memory for the clipboard's image");
  } catch (const EVXException& e) {
    // An EVXException raised while loading fails the paste with its message as the reason.
    return fail(e.what());
  }
  Dest.AssignEx(&image, false);
  return true;
}

}  // namespace vx
