// DICOM frames in JPEG 2000 through the platform codec service (see dicom_j2k.h).
#include "codecs/dicom/dicom_j2k.h"

#include <algorithm>
#include <string>

#include "bitmap/bitmap.h"
#include "bitmap/pixel_formats.h"
#include "io/io_params.h"
#include "codecs/adapters/platform_codecs.h"
#include "settings/global_settings.h"

namespace vx::dicom {

namespace {

// The deepest component precision a bare code stream declares in its SIZ segment (SOC, SIZ, then
// Csiz at byte 40 and one Ssiz every three bytes from byte 42: bit 7 signed, the rest precision
// less one); 0 when the data does not start that way.
int CodeStreamPrecision(const uint8_t* Src, size_t Size) {
  if (Size < 45 || Src[0] != 0xFF || Src[1] != 0x4F || Src[2] != 0xFF || Src[3] != 0x51) return 0;
  const size_t comps = size_t(Src[40]) << 8 | Src[41];
  int prec = 0;
  for (size_t c = 0; c < comps && 42 + 3 * c < Size; ++c) prec = std::max(prec, (Src[42 + 3 * c] & 0x7F) + 1);
  return prec;
}

}  // namespace

bool DicomJ2KAvailable() { return VXPlatformCodecServiceAvailable() && VXGlobalSettings().WICFileTypes() != "-"; }

bool DicomDecodeJ2K(const uint8_t* Src, size_t Size, TDicomImageInfo& Layout, std::vector<uint8_t>& Frame,
                    TProgressRec& Progress) {
  TVXBitmap b;
  TIOParams p;  // the codec's own parameters stay out of the DICOM file's
  p.SetNativePixelFormat(true);
  VXPlatformCodecDecode(Src, Size, b, p, Progress, false);
  Progress.AlphaMask.reset();  // a DICOM image has no alpha, whatever the code stream carries
  if (VXAborted(Progress)) return false;
  const TVXPixelFormat pf = b.PixelFormat();
  const bool grey = pf == vx8g || pf == vx16g;
  const int samples = grey ? 1 : 3;
  const int w = b.Width(), h = b.Height();
  if (w != Layout.Width || h != Layout.Height || samples != std::max(1, Layout.SamplesPerPixel))
    return VXAbort(Progress, "the JPEG 2000 frame is " + std::to_string(w) + " x " + std::to_string(h) + " x " +
                                 std::to_string(samples) + ", the image " + std::to_string(Layout.Width) + " x " +
                                 std::to_string(Layout.Height) + " x " + std::to_string(Layout.SamplesPerPixel));
  if (pf != vx8g && pf != vx16g && pf != vx24RGB)
    return VXAbort(Progress, "DICOM images in JPEG 2000 with more than 8 bits per colour sample are not supported");

  const int alloc = pf == vx16g ? 16 : 8;
  Layout.BitsAllocated = alloc;
  Layout.BitsStored = std::min(Layout.BitsStored > 0 ? Layout.BitsStored : alloc, alloc);
  Layout.HighBit = Layout.BitsStored - 1;
  Layout.PlanarConfiguration = 0;
  // The code stream's colour transform (YBR_RCT, YBR_ICT) is undone by the library: RGB comes out.
  if (Layout.Photometric.rfind("YBR_RCT", 0) == 0 || Layout.Photometric.rfind("YBR_ICT", 0) == 0)
    Layout.Photometric = "RGB";
  // The codec hands out samples scaled to the top bits of the bitmap's 8 or 16 bits, signed ones
  // shifted up by half their range: both undone here, so the frame holds the stored (two's
  // complement) values a native frame would.
  int prec = CodeStreamPrecision(Src, Size);
  if (prec <= 0) prec = Layout.BitsStored;
  prec = std::clamp(prec, 1, alloc);
  const int down = alloc - prec;
  const int32_t offset = Layout.PixelRepresentation == 1 ? int32_t(1) << (prec - 1) : 0;

  const size_t rowBytes = size_t(w) * samples * (alloc / 8);
  if (!VXClaimMemory(Progress, int64_t(rowBytes) * h, "the DICOM frame")) return false;
  Frame.resize(rowBytes * size_t(h));
  for (int y = 0; y < h; ++y) {
    uint8_t* out = Frame.data() + rowBytes * size_t(y);
    const void* row = b.ScanLine(y);
    if (!row) return VXAbort(Progress, "the image rows cannot be read");
    if (pf == vx16g) {
      const auto* in = static_cast<const uint16_t*>(row);
      for (int x = 0; x < w; ++x) {
        const uint16_t v = uint16_t(int32_t(in[x] >> down) - offset);
        out[2 * x] = uint8_t(v);
        out[2 * x + 1] = uint8_t(v >> 8);
      }
    } else if (pf == vx8g) {
      const auto* in = static_cast<const uint8_t*>(row);
      for (int x = 0; x < w; ++x) out[x] = uint8_t(int32_t(in[x] >> down) - offset);
    } else {
      const auto* in = static_cast<const TRGB*>(row);
      for (int x = 0; x < w; ++x) {
        out[3 * x] = in[x].r;
        out[3 * x + 1] = in[x].g;
        out[3 * x + 2] = in[x].b;
      }
    }
  }
  return true;
}

}  // namespace vx::dicom
