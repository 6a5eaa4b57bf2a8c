#pragma once
// Hand-made WebP files for the adapter's tests: the RIFF container and its chunks, a lossless
// (VP8L) picture of one colour at any size (its five prefix codes of one symbol each cost no bit
// per pixel: a dozen bytes describe 16384 x 16384 pixels), the header of a lossy (VP8) key frame,
// and the extended format's canvas (VP8X), animation (ANIM) and frame (ANMF) chunks.
#include <cstdint>
#include <string>
#include <vector>

namespace vx::test {

using TWebPBytes = std::vector<uint8_t>;

inline void WebPPutLE(TWebPBytes& b, uint32_t v, int Bytes) {
  for (int i = 0; i < Bytes; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

// A chunk: its four-character code, its length (Declared, else the payload's), the payload and a
// pad byte to an even length.
inline TWebPBytes WebPChunk(const char* Code, const TWebPBytes& Payload, int64_t Declared = -1) {
  TWebPBytes b(Code, Code + 4);
  WebPPutLE(b, uint32_t(Declared >= 0 ? Declared : int64_t(Payload.size())), 4);
  b.insert(b.end(), Payload.begin(), Payload.end());
  if (Payload.size() % 2) b.push_back(0);
  return b;
}

// "RIFF", the length of what follows (Declared, else the chunks'), "WEBP", the chunks.
inline TWebPBytes WebPFile(const std::vector<TWebPBytes>& Chunks, int64_t Declared = -1) {
  TWebPBytes body = {'W', 'E', 'B', 'P'};
  for (const TWebPBytes& c : Chunks) body.insert(body.end(), c.begin(), c.end());
  TWebPBytes b = {'R', 'I', 'F', 'F'};
  WebPPutLE(b, uint32_t(Declared >= 0 ? Declared : int64_t(body.size())), 4);
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

// Bits written least significant first, as VP8L reads them.
class TWebPBits {
public:
  void Put(uint32_t Value, int Count) {
    for (int i = 0; i < Count; ++i) {
      if (fBit == 0) fBytes.push_back(0);
      fBytes.back() |= uint8_t(((Value >> i) & 1) << fBit);
      fBit = (fBit + 1) % 8;
    }
  }
  const TWebPBytes& Bytes() const { return fBytes; }

private:
  TWebPBytes fBytes;
  int fBit = 0;
};

// A VP8L picture of W x H pixels (1 to 16384 each) of one colour: signature, size, no transform,
// no colour cache, no meta codes, and five prefix codes of one symbol (green, red, blue, alpha,
// distance), so that no pixel costs a bit.
inline TWebPBytes VP8LFlat(uint32_t W, uint32_t H, uint8_t R = 40, uint8_t G = 80, uint8_t B = 120, uint8_t A = 255) {
  TWebPBits bits;
  bits.Put(0x2F, 8);
  bits.Put(W - 1, 14);
  bits.Put(H - 1, 14);
  bits.Put(A != 255, 1);  // alpha used
  bits.Put(0, 3);         // version
  bits.Put(0, 1);         // no transform
  bits.Put(0, 1);         // no colour cache
  bits.Put(0, 1);         // no meta prefix codes
  for (uint32_t symbol : {uint32_t(G), uint32_t(R), uint32_t(B), uint32_t(A), 0u}) {
    bits.Put(1, 1);  // simple code
    bits.Put(0, 1);  // one symbol
    bits.Put(1, 1);  // of 8 bits
    bits.Put(symbol, 8);
  }
  return bits.Bytes();
}

// The first bytes of a VP8 key frame of W x H pixels (1 to 16383 each): the frame tag (its first
// partition declared 16 bytes long), the start code, the size, and Tail bytes of zeros.
inline TWebPBytes VP8KeyFrame(uint32_t W, uint32_t H, size_t Tail = 16) {
  TWebPBytes b;
  const uint32_t tag = 0x10 | (16u << 5);  // key frame, version 0, shown, partition length
  WebPPutLE(b, tag, 3);
  b.insert(b.end(), {0x9D, 0x01, 0x2A});
  WebPPutLE(b, W & 0x3FFF, 2);
  WebPPutLE(b, H & 0x3FFF, 2);
  b.resize(b.size() + Tail, 0);
  return b;
}

// VP8X: the flags (0x10 alpha, 0x02 animation) and the canvas size (1 to 2^24 each).
inline TWebPBytes VP8XChunk(uint8_t Flags, uint32_t W, uint32_t H) {
  TWebPBytes p = {Flags, 0, 0, 0};
  WebPPutLE(p, W - 1, 3);
  WebPPutLE(p, H - 1, 3);
  return WebPChunk("VP8X", p);
}

// ANIM: background colour, endless loop.
inline TWebPBytes ANIMChunk() { return WebPChunk("ANIM", {255, 255, 255, 255, 0, 0}); }

// ANMF: a frame at (X, Y) (even), W x H, shown 100 ms, blended, not disposed, holding Frame
// (a VP8L or VP8 chunk).
inline TWebPBytes ANMFChunk(uint32_t X, uint32_t Y, uint32_t W, uint32_t H, const TWebPBytes& Frame) {
  TWebPBytes p;
  WebPPutLE(p, X / 2, 3);
  WebPPutLE(p, Y / 2, 3);
  WebPPutLE(p, W - 1, 3);
  WebPPutLE(p, H - 1, 3);
  WebPPutLE(p, 100, 3);
  p.push_back(0);
  p.insert(p.end(), Frame.begin(), Frame.end());
  return WebPChunk("ANMF", p);
}

// An animation on a CanvasW x CanvasH canvas of Frames frames, each a flat VP8L frame of FrameW x
// FrameH at the top left.
inline TWebPBytes WebPAnimation(uint32_t CanvasW, uint32_t CanvasH, int Frames, uint32_t FrameW = 1, uint32_t FrameH = 1) {
  std::vector<TWebPBytes> chunks = {VP8XChunk(0x12, CanvasW, CanvasH), ANIMChunk()};
  for (int i = 0; i < Frames; ++i)
    chunks.push_back(ANMFChunk(0, 0, FrameW, FrameH, WebPChunk("VP8L", VP8LFlat(FrameW, FrameH, uint8_t(i), 0, 0))));
  return WebPFile(chunks);
}

}  // namespace vx::test
