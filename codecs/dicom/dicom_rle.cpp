// DICOM RLE decoding (see dicom_rle.h).
#include "codecs/dicom/dicom_rle.h"

#include "codecs/common/fields.h"
#include "codecs/common/packbits.h"
#include "codecs/dicom/dicom_pixels.h"

namespace vx::dicom {

bool DicomDecodeRLE(const uint8_t* Src, size_t Size, const TDicomImageInfo& I, std::vector<uint8_t>& Out,
                    std::string& Why) {
  if (I.BitsAllocated != 8 && I.BitsAllocated != 16 && I.BitsAllocated != 32) {
    Why = "DICOM RLE frames of " + std::to_string(I.BitsAllocated) + "-bit samples are not supported";
    return false;
  }
  if (Size < 64) {
    Why = "the DICOM RLE frame ends inside its header";
    return false;
  }
  const int bytes = I.BitsAllocated / 8;
  const int spp = I.SamplesPerPixel;
  const uint32_t segments = VXGetU32LE(Src);
  if (segments != uint32_t(spp * bytes)) {
    Why = "the DICOM RLE frame has " + std::to_string(segments) + " segments instead of " + std::to_string(spp * bytes);
    return false;
  }
  const size_t pixels = size_t(I.Width) * I.Height;
  Out.assign(pixels * spp * bytes, 0);
  std::vector<uint8_t> plane(pixels);
  for (uint32_t s = 0; s < segments; ++s) {
    const uint32_t start = VXGetU32LE(Src + 4 + 4 * s);
    const uint32_t next = s + 1 < segments ? VXGetU32LE(Src + 8 + 4 * s) : uint32_t(Size);
    if (start < 64 || start > Size || next < start) {
      Why = "a DICOM RLE segment lies outside its frame";
      return false;
    }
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
