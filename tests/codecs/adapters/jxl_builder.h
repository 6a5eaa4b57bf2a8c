#pragma once
// Hand-made JPEG XL code streams for the adapter's tests: the signature and the image header
// (the size, and the metadata: all defaults, or 8-bit samples with a number of extra channels of
// default description, or a preview of a given size), padded to a byte, followed by Tail bytes.
// The decoder reports the basic information from the header alone; what follows decides whether
// a picture is decoded.
#include <cstdint>
#include <vector>

namespace vx::test {

using TJXLBytes = std::vector<uint8_t>;

// Bits written least significant first, as the JPEG XL reader reads them.
class TJXLBits {
public:
  void Put(uint64_t Value, int Count) {
    for (int i = 0; i < Count; ++i) {
      if (fBit == 0) fBytes.push_back(0);
      fBytes.back() |= uint8_t(((Value >> i) & 1) << fBit);
      fBit = (fBit + 1) % 8;
    }
  }
  // A U32 field: the distribution's selector (2 bits), then Value - Offset in Bits bits.
  void U32(int Selector, uint32_t Value, int Bits, uint32_t Offset) {
    Put(uint32_t(Selector), 2);
    if (Bits > 0) Put(Value - Offset, Bits);
  }
  TJXLBytes Bytes() const { return fBytes; }

private:
  TJXLBytes fBytes;
  int fBit = 0;
};

// A size field of the size header: selector 3 (30 bits, offset 1) holds any size.
inline void JXLSize(TJXLBits& b, uint32_t Size) { b.U32(3, Size, 30, 1); }

struct TJXLHeader {
  uint32_t W = 64, H = 64;
  int ExtraChannels = -1;          // -1: all metadata defaults (8-bit sRGB, no alpha)
  uint32_t PreviewW = 0, PreviewH = 0;  // a preview of this size when both are not 0
};

// The bare code stream: 0xFF 0x0A, the size header, the metadata, padding, and Tail zero bytes.
inline TJXLBytes JXLCodeStream(const TJXLHeader& h, size_t Tail = 0) {
  TJXLBits b;
  b.Put(0xFF, 8);
  b.Put(0x0A, 8);
  b.Put(0, 1);  // not small
  JXLSize(b, h.H);
  b.Put(0, 3);  // no fixed ratio
  JXLSize(b, h.W);
  const bool preview = h.PreviewW && h.PreviewH;
  if (h.ExtraChannels < 0 && !preview) {
    b.Put(1, 1);  // all defaults
  } else {
    b.Put(0, 1);
    b.Put(preview, 1);  // extra fields
    if (preview) {
      b.Put(0, 3);  // orientation 1
      b.Put(0, 1);  // no intrinsic size
      b.Put(1, 1);  // a preview
      b.Put(0, 1);  // its size not in multiples of 8
      b.U32(3, h.PreviewH, 12, 1345);
      b.Put(0, 3);
      b.U32(3, h.PreviewW, 12, 1345);
      b.Put(0, 1);  // no animation
    }
    b.Put(0, 1);        // integer samples
    b.U32(0, 8, 0, 0);  // of 8 bits
    b.Put(1, 1);        // 16-bit buffers suffice
    const uint32_t extra = uint32_t(h.ExtraChannels < 0 ? 0 : h.ExtraChannels);
    if (extra == 0) {
      b.U32(0, 0, 0, 0);
    } else {
      b.U32(3, extra, 12, 1);
      for (uint32_t i = 0; i < extra; ++i) b.Put(1, 1);  // all defaults: 8-bit alpha
    }
    b.Put(1, 1);  // XYB
    b.Put(1, 1);  // colour encoding: all defaults
    if (preview) b.Put(1, 1);  // tone mapping: all defaults
    b.Put(0, 2);  // no extensions
  }
  TJXLBytes out = b.Bytes();
  out.resize(out.size() + Tail, 0);
  return out;
}

}  // namespace vx::test
