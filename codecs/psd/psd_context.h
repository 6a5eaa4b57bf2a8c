#pragma once
// What the parts of the PSD reader share for one read: the stream and where the document began,
// the header, the colour map, the flags the resources set, and the progress over channel rows.
#include <algorithm>
#include <cstdint>

#include "base/stream.h"
#include "bitmap/pixel_formats.h"
#include "codecs/common/fields.h"
#include "codecs/common/row_progress.h"
#include "io/io_params.h"
#include "io/reader.h"

namespace vx::psddetail {

struct TPsdHeader {
  int Version = 1;  // 2: PSB
  int Channels = 0;
  int64_t Rows = 0, Columns = 0;
  int Depth = 0;
  int Mode = 0;
  bool IsPSB() const { return Version == 2; }
  // Bytes of one uncoded channel row of Width samples.
  int64_t RowBytes(int64_t Width) const { return (Width * Depth + 7) / 8; }
};

struct TPsdContext {
  TPsdContext(TVXStream& S, TIOParams& P, TProgressRec& R) : Stream(S), Params(P), Progress(R) {}
  TVXStream& Stream;
  TIOParams& Params;
  TProgressRec& Progress;
  int64_t Start = 0;  // where the document begins in the stream
  TPsdHeader Header;
  TRGB Palette[256] = {};
  bool HasPalette = false;
  int TransparentIndex = -1;
  bool HasICC = false;
  bool ThumbnailLoaded = false;

  // A section length: 32 bits, or 64 in a PSB where the format widens it. Wide lengths past
  // kMaxLength (far more than any stream holds) count as kMaxLength, so that a position plus a
  // length, or plus the lengths a section holds, stays within 64 bits.
  static constexpr int64_t kMaxLength = int64_t(1) << 48;
  bool ReadLength(int64_t& Length, bool WideInPSB) {
    uint32_t hi = 0, lo = 0;
    if (WideInPSB && Header.IsPSB()) {
      if (!VXReadU32BE(Stream, hi) || !VXReadU32BE(Stream, lo)) return false;
      if (hi > 0x7FFFFFFF) return false;
      Length = std::min(static_cast<int64_t>(uint64_t(hi) << 32 | lo), kMaxLength);
      return true;
    }
    if (!VXReadU32BE(Stream, lo)) return false;
    Length = lo;
    return true;
  }
  int64_t Position() { return Stream.Position(); }
  bool SeekTo(int64_t At) { return At >= 0 && Stream.Seek(At, soBeginning) == At; }
};

// The image resources section (resolution, IPTC, thumbnail, ICC, transparent index, merged-image
// flag, Exif, XMP). Target: the bitmap a thumbnail replaces when GetThumbnail is set (may be null).
void PsdReadResources(TPsdContext& C, int64_t Length, TVXBitmap* Target);

}  // namespace vx::psddetail
