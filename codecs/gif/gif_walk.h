#pragma once
// The walk over a GIF file's blocks that the frame reader and the composition share: the header
// and the global colour table, then one image descriptor after another with the extensions
// before it, each frame decoded or skipped as the caller asks. A walk reads the file once, front
// to back: composing frame k decodes frames 0..k as it meets them and skips the rest to count
// them.
#include <cstdint>
#include <memory>

#include "base/stream.h"
#include "bitmap/bitmap.h"
#include "bitmap/mask.h"
#include "codecs/common/memory_claim.h"
#include "io/io_params.h"
#include "io/reader.h"

namespace vx::gifdetail {

// A colour table as the file holds it, in the library's colour order, with 256 entries so that
// any index can be looked up: entries past the table's own count are black.
struct TGifColorTable {
  bool Present = false;
  int Bits = 0;  // entries = 2^Bits
  int Count = 0;
  TRGB Entries[256] = {};
  TRGB At(int Index) const { return Index >= 0 && Index < 256 ? Entries[Index] : TRGB{0, 0, 0}; }
};

// The graphic control values that apply to the frame that follows them.
struct TGifGraphicControl {
  uint8_t Packed = 0;
  uint16_t Delay = 0;
  uint8_t Transparent = 0;
};

struct TGifRect {
  int X = 0, Y = 0, W = 0, H = 0;
};

class TGifWalk {
public:
  TGifWalk(TVXStream& Stream, TIOParams& Params, TProgressRec& Progress)
      : fStream(Stream), fParams(Params), fProgress(Progress) {}

  // Reads the header, the logical screen and the global table and fills the file's parameters
  // (version, screen, ratio, background, resolution, samples per pixel; no comments yet). False,
  // with the load failed, when the stream holds no GIF or nothing after its header.
  bool Open();
  // Goes on at At, the byte after the data of frame Frames - 1, as an earlier walk of the same
  // file left it.
  void Resume(int64_t At, int Frames);
  // Reads on to the next image descriptor and its local table: the graphic control extension
  // before it is kept for it, comments go to GIF_Comments, other blocks and stray bytes are
  // skipped; the data of a frame neither decoded nor skipped is skipped first. False at the
  // trailer, at the end of the stream or when the load stops.
  bool Next();

  // The frame Next found: its number (from 0), its rectangle, its disposal method.
  int Index() const { return fFrames - 1; }
  const TGifRect& Rect() const { return fRect; }
  int Disposal() const { return (fControl.Packed >> 2) & 7; }
  // The image descriptors read so far.
  int Frames() const { return fFrames; }
  // Where the stream is (after a frame's data once it is decoded or skipped).
  int64_t Position() { return fStream.Position(); }

  // Skips the frame's image data.
  void Skip();
  // Decodes the frame into Bitmap and fills the chosen frame's parameters (position, size,
  // delay, disposal, transparency, interlacing, colour map). Unless IgnoreAlpha its transparency
  // goes to Mask (created when null; freed when no pixel is transparent). With Preview only the
  // parameters are filled. The bitmap and the mask are claimed from the load's memory budget in
  // ImageClaim, which the caller keeps while they live. False when the load is to stop.
  bool Decode(TVXBitmap& Bitmap, std::unique_ptr<TVXMask>& Mask, bool IgnoreAlpha, bool Preview);
  TVXMemoryClaim ImageClaim;

  // Whether the frame reads report progress (30 before a frame's data, 70 after it).
  bool Reporting = true;
  void Report(int Percent);

private:
  TVXStream& fStream;
  TIOParams& fParams;
  TProgressRec& fProgress;
  TGifColorTable fGlobal, fLocal;
  TGifGraphicControl fControl;
  TGifRect fRect;
  uint8_t fPacked = 0;    // the descriptor's packed byte
  int fFrames = 0;
  bool fPending = false;  // the frame's data is still to be decoded or skipped
};

}  // namespace vx::gifdetail
