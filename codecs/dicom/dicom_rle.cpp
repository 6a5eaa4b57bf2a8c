// DICOM RLE decoding (see dicom_rle.h).
#include "codecs/dicom/dicom_rle.h"

#include "codecs/common/fields.h"
#include "codecs/common/image_size.h"
#include "codecs/common/packbits.h"
#include "codecs/dicom/dicom_pixels.h"

namespace vx::dicom {

namespace {

constexpr size_t kHeader = 64;  // the segment count and kMaxSegments offsets
constexpr uint32_t kMaxSegments = 15;

}  // namespace

bool DicomDecodeRLE(const uint8_t* Src, size_t Size, const TDicomImageInfo& I, std::vector<uint8_t>& Out,
                    TProgressRec& Progress) {
  if (I.BitsAllocated != 8 && I.BitsAllocated != 16 && I.BitsAllocated != 32)
    return VXAbort(Progress, "DICOM RLE frames of " + std::to_string(I.BitsAllocated) + "-bit samples are not supported");
  if (Size < kHeader) return VXAbort(Progress, "the DICOM RLE frame ends inside its header");
  const int bytes = I.BitsAllocated / 8;
  const int spp = I.SamplesPerPixel;
  const uint32_t segments = VXGetU32LE(Src);
  if (segments != uint32_t(spp * bytes) || segments > kMaxSegments)
    return VXAbort(Progress, "the DICOM RLE frame has " + std::to_string(segments) + " segments instead of " +
                                 std::to_string(spp * bytes));
  // Every segment offset lies after the header and before the next: checked before the planes
  // are made, so that a damaged header costs nothing.
  for (uint32_t s = 0; s < segments; ++s) {
    const uint32_t start = VXGetU32LE(Src + 4 + 4 * s);
    const uint32_t next = s + 1 < segments ? VXGetU32LE(Src + 8 + 4 * s) : uint32_t(Size);
    if (start < kHeader || start > Size || next < start)
      return VXAbort(Progress, "a DICOM RLE segment lies outside its frame");
  }
  if (!VXCheckDataCanFill(int64_t(Size - kHeader), kExpandPackBits, I.Width, I.Height, spp * I.BitsAllocated, Progress))
    return false;
  const size_t pixels = size_t(I.Width) * I.Height;
  if (!VXClaimMemory(Progress, int64_t(pixels) * (spp * bytes + 1), "the DICOM RLE frame")) return false;
  Out.assign(pixels * spp * bytes, 0);
  std::vector<uint8_t> plane(pixels);
  for (uint32_t s = 0; s < segments; ++s) {
    const uint32_t start = VXGetU32LE(Src + 4 + 4 * s);
    const uint32_t next = s + 1 < segments ? VXGetU32LE(Src + 8 + 4 * s) : uint32_t(Size);
    const size_t end = std::min<size_t>(next, Size);
    std::fill(plane.begin(), plane.end(), 0);
    VXUnpackBits(Src + start, end - start, plane.data(), plane.size());
    // Segment s is byte plane (s % bytes) of sample (s / bytes), most significant first; the
    // native layout stores values little-endian.
    const int sample = int(s) / bytes, byteInValue = bytes - 1 - int(s) % bytes;
    const size_t stride = size_t(spp) * bytes;
    uint8_t* o = Out.data() + size_t(sample) * bytes + byteInValue;
    for (size_t i = 0; i < pixels; ++i) o[i * stride] = plane[i];
  }
  return true;
}

}  // namespace vx::dicom
