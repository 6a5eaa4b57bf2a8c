#pragma once
// Animated PNG: the acTL, fcTL and fdAT chunks that a PNG file may carry beside its image.
//
// VXApngScan walks the chunks of a file (headers only, and the small acTL and fcTL payloads) and
// lists its frames: each frame's rectangle, delay, dispose and blend operations and where its
// compressed data lies (the IDAT chunks for a default image that is part of the animation, else
// the fdAT chunks after its fcTL). A file whose acTL does not come before the image data, or is
// malformed, is not an animation: its default image is the picture, as for any PNG reader that
// does not know the extension. The walk stops at the first frame that breaks the rules (a
// sequence number out of order, a frame outside the canvas or of no pixels, an unknown dispose or
// blend operation, fdAT data without its fcTL, a frame without data, a chunk past the file's end);
// the frames before it stand and the problem is kept as the reason given when a later frame is
// asked for. The frame count is the number of frames the file holds, at most acTL's num_frames:
// nothing is sized by num_frames itself.
//
// VXComposeApngFrame composes frame K as a viewer shows it: frames 0..K, each decoded by the
// PNG reader from a small PNG stream made of the file's header, palette and transparency and
// the frame's data (so every colour type, depth and interlacing the still image may have works
// the same for the frames), drawn on an RGBA canvas of the file's size that starts transparent
// black, with the frame's blend operation (SOURCE replaces the rectangle, OVER composes it over
// the canvas with its alpha); after a frame the canvas keeps it (NONE), clears its rectangle to
// transparent black (BACKGROUND) or restores what was there before it (PREVIOUS; on the first
// frame as BACKGROUND). The result is 24-bit colour with an alpha channel unless every pixel is
// opaque. The default image's data must be able to fill the canvas (every PNG reader decodes
// it) before the canvas is made. The canvas, the rectangle kept for PREVIOUS and each frame's stream are claimed from
// the load's memory budget; a frame's data must be able to fill its rectangle at deflate's
// largest expansion before it is decoded.
#include <cstdint>
#include <string>
#include <vector>

#include "base/stream.h"
#include "bitmap/bitmap.h"
#include "io/io_params.h"
#include "io/reader.h"

namespace vx {

enum TVXApngDispose : uint8_t { kApngDisposeNone = 0, kApngDisposeBackground = 1, kApngDisposePrevious = 2 };
enum TVXApngBlend : uint8_t { kApngBlendSource = 0, kApngBlendOver = 1 };

struct TVXApngFrame {
  uint32_t X = 0, Y = 0, W = 0, H = 0;
  uint16_t DelayNum = 0, DelayDen = 0;
  uint8_t Dispose = kApngDisposeNone, Blend = kApngBlendSource;
  bool Default = false;  // the data is the IDAT chunks'
  // The chunks holding the frame's data: where each chunk's data begins in the stream (for fdAT,
  // its sequence number) and its length.
  struct TPiece {
    int64_t At = 0;
    uint32_t Length = 0;
  };
  std::vector<TPiece> Pieces;
  int64_t DataBytes = 0;  // compressed bytes (fdAT's sequence numbers not counted)

  // The delay in milliseconds (a denominator of 0 means hundredths).
  int32_t DelayMs() const;
};

struct TVXApngScan {
  bool Animated = false;
  uint32_t Width = 0, Height = 0;
  uint8_t Depth = 0, ColorType = 0, Interlace = 0;
  uint32_t NumFrames = 0, NumPlays = 0;
  std::vector<uint8_t> Palette, Transparency;  // PLTE and tRNS payloads
  std::vector<TVXApngFrame> Frames;            // at most NumFrames
  bool DefaultInAnimation = false;             // frame 0 is the default image
  int64_t ImageDataBytes = 0;                  // of the IDAT chunks
  int64_t ListBytes = 0;                       // the memory Frames takes
  std::string Problem;                         // why the walk stopped early; empty when it did not

  // The loop count in the library's convention: 0 for ever, -1 plays once, N plays again N times.
  int32_t LoopCount() const;
};

// Scans the file at the stream's position (its PNG signature); the position is restored. False
// when the file is not an animation (then Scan.Animated is false too). The frame list takes at
// most MaxListBytes (Scan.ListBytes tells how much it took): a walk that would need more stops
// there, with its reason.
bool VXApngScan(TVXStream& Stream, TVXApngScan& Scan, int64_t MaxListBytes);

// Composes frame K of a scanned animation into Bitmap (see above). Stream is the file's, at any
// position. False after VXAbort with the reason. For a named file (FileName, the stream holding
// all of it) the canvas after frame K is kept, one file at a time, with what its disposal needs:
// asking for a later frame of the same, unchanged file goes on from there, so that loading the
// frames one after another decodes each once.
bool VXComposeApngFrame(TVXStream& Stream, const TVXApngScan& Scan, int K, TVXBitmap& Bitmap, TProgressRec& Progress,
                        const std::string& FileName);

// Fills the animation's fields of the parameters record for frame K: the frame count, the
// frame's delay (PNG_DelayTime, 0 for a frame the file has not) and the loop count
// (PNG_LoopCount).
void VXApngFillParams(const TVXApngScan& Scan, int K, TIOParams& Params);

}  // namespace vx
