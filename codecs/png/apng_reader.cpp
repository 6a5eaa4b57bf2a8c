// Animated PNG: the chunk walk and the composition of a frame (see apng_reader.h).
#include "codecs/png/apng_reader.h"

#include <libdeflate.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codecs/common/fields.h"
#include "codecs/common/image_size.h"
#include "codecs/common/kept_state.h"
#include "codecs/common/memory_claim.h"
#include "codecs/png/png_reader.h"
#include "io/buffered_stream.h"

namespace vx {

namespace {

// The eight bytes every PNG stream starts with; a stream whose first eight bytes differ is not
// scanned.
constexpr uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
// PNG limits a chunk's declared length to 2^31 - 1; a larger length ends the walk with a problem.
constexpr uint32_t kMaxChunk = 0x7FFFFFFF;
constexpr int32_t kScanBuffer = 16 * 1024;

// The CRC of a PNG chunk covers its four type bytes and then its data. The data step is skipped
// when Size is 0, so IEND's null pointer is never read.
uint32_t ChunkCrc(const char* Type, const uint8_t* Data, size_t Size) {
  uint32_t crc = libdeflate_crc32(0, Type, 4);
  if (Size > 0) crc = libdeflate_crc32(crc, Data, Size);
  return crc;
}

// Samples per pixel for a PNG colour type: 2 (truecolour) is 3, 4 (grey with alpha) is 2, 6
// (truecolour with alpha) is 4. Grey, palette and unknown types count 1. Multiplied by Depth, this
// gives the bits per pixel for the data-size checks.
int Channels(uint8_t ColorType) {
  switch (ColorType) {
    case 2: return 3;
    case 4: return 2;
    case 6: return 4;
    default: return 1;
  }
}

std::string Num(int64_t v) { return std::to_string(v); }

// Restores the stream's position when the walk ends.
struct TKeepPosition {
  TVXStream& S;
  int64_t At;
  // Seeks back when destroyed, so every return of VXApngScan, true or false, leaves the stream at
  // the position where the scan began.
  ~TKeepPosition() { S.Seek(At, soBeginning); }
};

// Reads a small chunk's data and CRC; false when the stream is short or the CRC does not match.
bool ReadSmallChunk(TVXStream& s, const char* Type, uint32_t Length, std::vector<uint8_t>& Data) {
  // Data is resized before the read and keeps the bytes even when the CRC fails, so callers use it
  // only after a true return.
  Data.resize(Length);
  uint8_t crc[4];
  if (!VXReadExact(s, Data.data(), Length) || !VXReadExact(s, crc, 4)) return false;
  return VXGetU32BE(crc) == ChunkCrc(Type, Data.data(), Data.size());
}

}  // namespace

// The delay is DelayNum / DelayDen seconds, and a denominator of 0 means hundredths. For example,
// 3 / 0 gives 3 x 1000 / 100 = 30 ms, and 1 / 3 gives 333.3, rounded to 333.
int32_t TVXApngFrame::DelayMs() const {
  const double den = DelayDen == 0 ? 100.0 : double(DelayDen);
  return int32_t(std::lround(double(DelayNum) * 1000.0 / den));
}

// NumPlays 0 means forever and gives 0; a single play gives -1; n plays give n - 1 repeats, capped
// at the int32 maximum. For example, 3 plays give 2.
int32_t TVXApngScan::LoopCount() const {
  if (NumPlays == 0) return 0;
  if (NumPlays == 1) return -1;
  return int32_t(std::min<uint32_t>(NumPlays - 1, 0x7FFFFFFF));
}

bool VXApngScan(TVXStream& Stream, TVXApngScan& Scan, int64_t MaxListBytes) {
  // Scan is reset first, so a false return leaves no values from an earlier scan.
  Scan = {};
  const int64_t start = Stream.Position();
  TKeepPosition keep{Stream, start};
  TVXBufferedReadStream s(Stream, false, kScanBuffer);
  const int64_t size = s.Size();
  uint8_t sig[8];
  if (!VXReadExact(s, sig, 8) || std::memcmp(sig, kSignature, 8) != 0) return false;

  bool sawImage = false, sawControl = false, sawHeader = false, ended = false;
  uint32_t nextSequence = 0;
  std::vector<uint8_t> d;
  // Each call replaces the reason, so the last stop wins; closeFrame checks for an earlier reason
  // before setting its own.
  auto stop = [&](std::string Why) { Scan.Problem = std::move(Why); };
  // A frame whose fcTL is followed by no data is dropped, and the walk ends there.
  auto closeFrame = [&]() -> bool {
    // True when there is no frame yet or the last frame has data. Only a frame with no pieces is
    // dropped.
    if (Scan.Frames.empty() || !Scan.Frames.back().Pieces.empty()) return true;
    if (Scan.Problem.empty())
      stop("frame " + Num(int64_t(Scan.Frames.size()) - 1) + " of the animation has no image data");
    Scan.Frames.pop_back();
    return false;
  };

  // The frame list's memory, counted as it grows (a vector's spare capacity aside).
  auto listGrows = [&](int64_t Bytes) {
    if (Scan.ListBytes + Bytes > MaxListBytes) {
      stop("the list of the animation's frames needs more memory than the load may use");
      return false;
    }
    Scan.ListBytes += Bytes;
    return true;
  };

  // `at` is an absolute offset. A chunk needs at least 12 bytes: length, type and CRC.
  for (int64_t at = start + 8; at + 12 <= size;) {
    uint8_t head[8];
    // Every chunk is sought explicitly, because chunks that are skipped, or only partly read (fdAT
    // reads just its sequence number), leave the stream inside them.
    if (s.Seek(at, soBeginning) != at || !VXReadExact(s, head, 8)) break;
    const uint32_t length = VXGetU32BE(head);
    char type[5] = {char(head[4]), char(head[5]), char(head[6]), char(head[7]), 0};
    const std::string name(type);
    if (length > kMaxChunk) {
      stop("a chunk declares " + Num(length) + " bytes");
      break;
    }
    // For a still image a cut chunk simply ends the walk; only an animation records it as a
    // problem.
    if (at + 12 + int64_t(length) > size) {
      if (Scan.Animated) stop("the " + name + " chunk runs past the end of the file");
      break;
    }
    if (!sawHeader) {
      // The first chunk must be a 13-byte IHDR with a matching CRC, otherwise the stream is not
      // scanned. Width and height are at bytes 0 and 4, depth at 8, colour type at 9 and interlace
      // at 12.
      if (name != "IHDR" || length != 13 || !ReadSmallChunk(s, type, length, d)) return false;
      sawHeader = true;
      Scan.Width = VXGetU32BE(d.data());
      Scan.Height = VXGetU32BE(d.data() + 4);
      Scan.Depth = d[8];
      Scan.ColorType = d[9];
      Scan.Interlace = d[12];
    } else if (name == "PLTE" && !sawImage) {
      // A palette holds at most 256 entries of 3 bytes. An oversized palette, or one with a bad
      // CRC, is ignored without a problem; tRNS below is treated the same way.
      if (length <= 768 && ReadSmallChunk(s, type, length, d)) Scan.Palette = d;
    } else if (name == "tRNS" && !sawImage) {
      if (length <= 256 && ReadSmallChunk(s, type, length, d)) Scan.Transparency = d;
    } else if (name == "acTL") {
      // Only an acTL before the image data makes an animation; a second one is ignored.
      if (!sawImage && !sawControl && !Scan.Animated && length == 8 && ReadSmallChunk(s, type, length, d)) {
        Scan.NumFrames = VXGetU32BE(d.data());
        Scan.NumPlays = VXGetU32BE(d.data() + 4);
        // An acTL that declares 0 frames leaves the file a still image.
        Scan.Animated = Scan.NumFrames > 0;
      }
    } else if (name == "IDAT") {
      // IDAT with no acTL before it: the stream is a still PNG.
      if (!Scan.Animated) return false;  // a still image: nothing more to look for
      sawImage = true;
      Scan.ImageDataBytes += length;
      // IDAT is frame 0's data only when frame 0's fcTL came before the image data.
      if (Scan.Frames.size() == 1 && Scan.Frames[0].Default) {
        // IDAT chunks follow one another: one after other chunks belongs to no frame.
        auto& f = Scan.Frames[0];
        // A piece's At is its data offset (chunk start + 8), so At + Length + 4 (the CRC) is where
        // the next chunk starts. For example, a piece at 41 of 100 bytes is contiguous with a
        // chunk at 145.
        if (f.Pieces.empty() || f.Pieces.back().At + f.Pieces.back().Length + 4 == at) {
          f.Pieces.push_back({at + 8, length});
          f.DataBytes += length;
        }
      }
    } else if (name == "fcTL") {
      sawControl = true;
      // An fcTL seen before any acTL is skipped, but it sets sawControl, so a later acTL no longer
      // makes an animation.
      if (!Scan.Animated) {
        at += 12 + int64_t(length);
        continue;
      }
      if (length != 26) {
        stop("an fcTL chunk of " + Num(length) + " bytes (26 expected)");
        break;
      }
      if (!ReadSmallChunk(s, type, length, d)) {
        stop("fcTL chunk: CRC error");
        break;
      }
      // fcTL and fdAT share one sequence counter, starting at 0.
      const uint32_t seq = VXGetU32BE(d.data());
      if (seq != nextSequence) {
        stop("chunk sequence number " + Num(seq) + " where " + Num(nextSequence) + " was expected");
        break;
      }
      ++nextSequence;
      if (!closeFrame()) break;
      // Frames.size() already counts the frames before this one, so reaching NumFrames means one
      // too many.
      if (Scan.Frames.size() >= Scan.NumFrames) {
        stop("more frames than the " + Num(Scan.NumFrames) + " acTL declares");
        break;
      }
      TVXApngFrame f;
      f.W = VXGetU32BE(d.data() + 4);
      f.H = VXGetU32BE(d.data() + 8);
      f.X = VXGetU32BE(d.data() + 12);
      f.Y = VXGetU32BE(d.data() + 16);
      f.DelayNum = uint16_t(d[20] << 8 | d[21]);
      f.DelayDen = uint16_t(d[22] << 8 | d[23]);
      f.Dispose = d[24];
      f.Blend = d[25];
      const std::string which = "frame " + Num(int64_t(Scan.Frames.size()));
      if (f.W == 0 || f.H == 0) {
        stop(which + " has no pixels (" + Num(f.W) + " x " + Num(f.H) + ")");
        break;
      }
      // Computed in 64 bits, because X + W in 32 bits could wrap past the check, for example X =
      // 0xFFFFFFFF with W = 2.
      if (uint64_t(f.X) + f.W > Scan.Width || uint64_t(f.Y) + f.H > Scan.Height) {
        stop(which + " (" + Num(f.W) + " x " + Num(f.H) + " at " + Num(f.X) + ", " + Num(f.Y) +
             ") lies outside the " + Num(Scan.Width) + " x " + Num(Scan.Height) + " canvas");
        break;
      }
      if (f.Dispose > kApngDisposePrevious || f.Blend > kApngBlendOver) {
        stop(which + " has an unknown dispose (" + Num(f.Dispose) + ") or blend (" + Num(f.Blend) + ") operation");
        break;
      }
      if (!sawImage) {
        // Only the first frame's control may come before the image data, which is then that
        // frame's, over the whole canvas.
        if (!Scan.Frames.empty() || f.X != 0 || f.Y != 0 || f.W != Scan.Width || f.H != Scan.Height) {
          stop(which + " before the image data does not cover the canvas");
          break;
        }
        f.Default = true;
      }
      // The memory is counted before the push, so the list never grows past MaxListBytes.
      if (!listGrows(int64_t(sizeof(TVXApngFrame)))) break;
      Scan.Frames.push_back(std::move(f));
    } else if (name == "fdAT") {
      if (!Scan.Animated) {
        at += 12 + int64_t(length);
        continue;
      }
      uint8_t seq[4];
      // Only the 4-byte sequence number is read here; the seek at the top of the loop skips the
      // rest.
      if (length < 4 || !VXReadExact(s, seq, 4)) {
        stop("an fdAT chunk of " + Num(length) + " bytes has no sequence number");
        break;
      }
      if (VXGetU32BE(seq) != nextSequence) {
        stop("chunk sequence number " + Num(VXGetU32BE(seq)) + " where " + Num(nextSequence) + " was expected");
        break;
      }
      ++nextSequence;
      // fdAT data needs a frame from a non-default fcTL and must follow the IDAT image; the
      // default frame takes IDAT only.
      if (Scan.Frames.empty() || Scan.Frames.back().Default || !sawImage) {
        stop("fdAT frame data before its fcTL chunk");
        break;
      }
      if (!listGrows(int64_t(sizeof(TVXApngFrame::TPiece)))) break;
      auto& f = Scan.Frames.back();
      f.Pieces.push_back({at + 8, length});
      // Each piece's Length includes the sequence number, but DataBytes counts only the image
      // data.
      f.DataBytes += length - 4;
    } else if (name == "IEND") {
      ended = true;
      break;
    }
    at += 12 + int64_t(length);
  }
  if (Scan.Animated && !ended && Scan.Problem.empty()) stop("the file ends inside a chunk, before its IEND chunk");
  // A trailing fcTL with no data is dropped here as well.
  if (Scan.Animated) closeFrame();
  // An acTL with no image data, or with no frame left, leaves the stream treated as a still image.
  if (!Scan.Animated || !sawImage || Scan.Frames.empty()) {
    Scan.Animated = false;
    return false;
  }
  // Whether the IDAT image is frame 0 of the animation, or only a default image outside it.
  Scan.DefaultInAnimation = Scan.Frames[0].Default;
  return true;
}

void VXApngFillParams(const TVXApngScan& Scan, int K, TIOParams& Params) {
  Params.SetImageCount(int32_t(Scan.Frames.size()));
  // A K outside the frame list gives a delay of 0.
  Params.SetPNG_DelayTime(K >= 0 && size_t(K) < Scan.Frames.size() ? Scan.Frames[size_t(K)].DelayMs() : 0);
  Params.SetPNG_LoopCount(Scan.LoopCount());
}

namespace {

void PutU32BE(std::vector<uint8_t>& v, uint32_t x) {
  for (int sh = 24; sh >= 0; sh -= 8) v.push_back(uint8_t(x >> sh));
}

void AppendChunk(std::vector<uint8_t>& Out, const char* Type, const uint8_t* Data, size_t Size) {
  PutU32BE(Out, uint32_t(Size));
  Out.insert(Out.end(), Type, Type + 4);
  Out.insert(Out.end(), Data, Data + Size);
  PutU32BE(Out, ChunkCrc(Type, Data, Size));
}

// The PNG stream of frame F alone: the file's header at the frame's size, its palette and
// transparency, the frame's data as IDAT chunks (each source chunk's CRC checked). False after
// VXAbort.
bool FrameStream(TVXStream& s, const TVXApngScan& Scan, const TVXApngFrame& F, int Index, std::vector<uint8_t>& Out,
                 TProgressRec& Progress) {
  const std::string which = "APNG frame " + Num(Index);
  Out.assign(kSignature, kSignature + 8);
  std::vector<uint8_t> ihdr;
  PutU32BE(ihdr, F.W);
  PutU32BE(ihdr, F.H);
  // The frame's IHDR is 13 bytes: size, the file's depth and colour type, compression and filter
  // method 0, and the file's interlace.
  ihdr.insert(ihdr.end(), {Scan.Depth, Scan.ColorType, 0, 0, Scan.Interlace});
  AppendChunk(Out, "IHDR", ihdr.data(), ihdr.size());
  if (!Scan.Palette.empty()) AppendChunk(Out, "PLTE", Scan.Palette.data(), Scan.Palette.size());
  if (!Scan.Transparency.empty()) AppendChunk(Out, "tRNS", Scan.Transparency.data(), Scan.Transparency.size());
  for (const auto& p : F.Pieces) {
    // An fdAT piece's Length includes its 4-byte sequence number. That number is dropped from the
    // output but still counted in the source chunk's CRC.
    const char* type = F.Default ? "IDAT" : "fdAT";
    const uint32_t skip = F.Default ? 0 : 4;  // fdAT's sequence number
    const size_t at = Out.size();
    PutU32BE(Out, p.Length - skip);
    Out.insert(Out.end(), {'I', 'D', 'A', 'T'});
    uint8_t seq[4];
    // Room is made first, so the data is read straight into Out after the IDAT length and type.
    Out.resize(at + 8 + (p.Length - skip));
    uint8_t crc[4];
    if (s.Seek(p.At, soBeginning) != p.At || (skip && !VXReadExact(s, seq, 4)) ||
        !VXReadExact(s, Out.data() + at + 8, p.Length - skip) || !VXReadExact(s, crc, 4))
      return VXAbort(Progress, which + ": unexpected end of the file");
    // The source CRC is recomputed over the type, the sequence number (fdAT only) and the data.
    uint32_t sum = libdeflate_crc32(0, type, 4);
    if (skip) sum = libdeflate_crc32(sum, seq, 4);
    if (p.Length > skip) sum = libdeflate_crc32(sum, Out.data() + at + 8, p.Length - skip);
    if (sum != VXGetU32BE(crc)) return VXAbort(Progress, which + ": " + type + " chunk CRC error");
    // A new CRC is written, since the copy's type is IDAT whatever the source type was.
    PutU32BE(Out, ChunkCrc("IDAT", Out.data() + at + 8, p.Length - skip));
  }
  AppendChunk(Out, "IEND", nullptr, 0);
  return true;
}

// Frame F decoded by the PNG reader into Frame (24-bit colour, with an alpha channel when it has
// one, or 1-bit grey). False after VXAbort.
bool DecodeFrame(TVXStream& s, const TVXApngScan& Scan, int Index, TVXBitmap& Frame, TVXMemoryClaim& Claim,
                 TProgressRec& Progress) {
  const TVXApngFrame& f = Scan.Frames[size_t(Index)];
  const int bits = Scan.Depth * Channels(Scan.ColorType);
  // Both checks run before any memory is claimed or any data is read.
  if (!VXCheckDataCanFill(f.DataBytes, kExpandZlib, f.W, f.H, bits, Progress)) return false;
  if (!VXCheckImageSize(f.W, f.H, 4, Progress)) return false;
  // Signature 8, the IHDR chunk 25, and 12 bytes of chunk overhead each for PLTE, tRNS and IEND,
  // plus 12 per piece and the data. For one 1000-byte piece and no palette this gives 1081, while
  // 1057 is written, so reserve never falls short.
  const int64_t streamBytes = 8 + 25 + 12 * 3 + int64_t(Scan.Palette.size() + Scan.Transparency.size()) +
                              12 * int64_t(f.Pieces.size()) + f.DataBytes;
  TVXMemoryClaim streamClaim;
  if (!streamClaim.Add(Progress, streamBytes, "the data of an APNG frame")) return false;
  // Claim belongs to the caller, so the decoded frame's 4 bytes per pixel stay counted while the
  // frame is in use.
  if (!Claim.Set(Progress, int64_t(f.W) * f.H * 4, "an APNG frame")) return false;
  std::vector<uint8_t> png;
  png.reserve(size_t(streamBytes));
  if (!FrameStream(s, Scan, f, Index, png, Progress)) return false;

  TVXMemoryStream ms(png.data(), png.size());
  TIOParams p;
  p.SetNativePixelFormat(false);
  bool aborted = false;
  TProgressRec inner;
  // The frame is read with its own abort flag and a memory limit of what this load has left (at
  // least 0), so its reason can be prefixed with the frame's index.
  inner.Aborting = &aborted;
  inner.MemoryLimit = std::max<int64_t>(0, VXMemoryLeft(Progress));
  VXReadPNG(ms, Frame, p, inner, false);
  if (aborted || VXAborted(inner))
    return VXAbort(Progress, "APNG frame " + Num(Index) + ": " +
                                 (inner.AbortReason.empty() ? std::string("its data cannot be read") : inner.AbortReason));
  // Draw handles only these two layouts at the frame's declared size.
  if (Frame.Width() != int(f.W) || Frame.Height() != int(f.H) ||
      (Frame.PixelFormat() != vx24RGB && Frame.PixelFormat() != vx1g))
    return VXAbort(Progress, "APNG frame " + Num(Index) + ": unexpected decoded layout");
  return true;
}

struct TFrameRect {
  int X = 0, Y = 0, W = 0, H = 0;
};

// An RGBA canvas (BGRA bytes), transparent black to begin with.
struct TCanvas {
  int W = 0, H = 0;
  std::vector<uint8_t> Px;
  // Row-major, 4 bytes per pixel, with no bounds check; the rectangles passed in lie inside the
  // canvas because the scan refuses frames outside it.
  uint8_t* At(int x, int y) { return Px.data() + (size_t(y) * size_t(W) + size_t(x)) * 4; }
  void Clear(const TFrameRect& R) {
    for (int y = R.Y; y < R.Y + R.H; ++y) std::memset(At(R.X, y), 0, size_t(R.W) * 4);
  }
  void Copy(const TFrameRect& R, std::vector<uint8_t>& Out) {
    Out.resize(size_t(R.W) * size_t(R.H) * 4);
    for (int y = 0; y < R.H; ++y) std::memcpy(Out.data() + size_t(y) * R.W * 4, At(R.X, R.Y + y), size_t(R.W) * 4);
  }
  void Paste(const TFrameRect& R, const std::vector<uint8_t>& In) {
    for (int y = 0; y < R.H; ++y) std::memcpy(At(R.X, R.Y + y), In.data() + size_t(y) * R.W * 4, size_t(R.W) * 4);
  }
};

// One pixel of a source of alpha A composed over the canvas pixel D (straight alpha).
void Over(uint8_t* D, const uint8_t* S, unsigned A) {
  // Full alpha replaces the pixel and zero alpha leaves it as it is. Otherwise, with A 128 over an
  // opaque pixel: da = 255 x 127 = 32385 and oa = 65025, so the alpha becomes 255, and white over
  // black gives (8323200 + 32512) / 65025 = 128.
  if (A == 255) {
    std::memcpy(D, S, 3);
    D[3] = 255;
    return;
  }
  if (A == 0) return;
  const unsigned da = D[3] * (255 - A);             // the canvas's share, x 255
  const unsigned oa = A * 255 + da;                 // the result's alpha, x 255
  for (int c = 0; c < 3; ++c) D[c] = uint8_t((S[c] * A * 255 + D[c] * da + oa / 2) / oa);
  D[3] = uint8_t((oa + 127) / 255);
}

// Draws the decoded frame at its place with its blend operation.
void Draw(TCanvas& C, TVXBitmap& F, const TVXApngFrame& Fr) {
  TVXBitmap* alpha = F.HasAlphaChannel() ? F.AlphaChannelOpt() : nullptr;
  TVXBitmapAccessGuard access(F, TVXDataAccess{vxdRead});
  std::vector<uint8_t> row(size_t(Fr.W) * 3);
  for (int y = 0; y < int(Fr.H); ++y) {
    const auto* src = static_cast<const uint8_t*>(F.ScanLine(y));
    if (F.PixelFormat() == vx24RGB) {
      std::memcpy(row.data(), src, row.size());
    } else {  // vx1g
      // 1-bit rows are read most significant bit first; a set bit becomes white.
      for (int x = 0; x < int(Fr.W); ++x) std::memset(row.data() + 3 * x, (src[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0, 3);
    }
    const auto* a = alpha ? static_cast<const uint8_t*>(alpha->ScanLine(y)) : nullptr;
    uint8_t* d = C.At(int(Fr.X), int(Fr.Y) + y);
    for (int x = 0; x < int(Fr.W); ++x, d += 4) {
      const unsigned av = a ? a[x] : 255;
      // Blend source replaces all four bytes, alpha included; blend over composes the frame onto
      // the canvas.
      if (Fr.Blend == kApngBlendSource) {
        std::memcpy(d, row.data() + 3 * x, 3);
        d[3] = uint8_t(av);
      } else {
        Over(d, row.data() + 3 * x, av);
      }
    }
  }
}

}  // namespace

namespace {

// Where a composition stands: the canvas after frame Next - 1 was drawn, before its disposal,
// with what that disposal needs.
struct TComposeState {
  TCanvas Canvas;
  // Emptied (capacity freed) whenever the last drawn frame does not restore what lay under it.
  std::vector<uint8_t> Saved;  // under frame Next - 1, when its disposal restores it
  TFrameRect Prev;
  uint8_t PrevDispose = kApngDisposeNone;
  int Next = 0;
  int64_t Bytes() const { return int64_t(Canvas.Px.size() + Saved.size()); }
};

// The state after the last composed frame of one file.
TVXKeptState<TVXFileIdentity, TComposeState>& Kept() {
  // One store for the process, so a later call on the same file can resume after the last frame it
  // composed.
  static TVXKeptState<TVXFileIdentity, TComposeState> k;
  return k;
}

}  // namespace

bool VXComposeApngFrame(TVXStream& Stream, const TVXApngScan& Scan, int K, TVXBitmap& Bitmap, TProgressRec& Progress,
                        const std::string& FileName) {
  if (K < 0 || size_t(K) >= Scan.Frames.size())
    return VXAbort(Progress, "the PNG file has no frame " + Num(K));
  if (!VXCheckImageSize(Scan.Width, Scan.Height, 4, Progress)) return false;
  if (!VXCheckDataCanFill(Scan.ImageDataBytes, kExpandZlib, Scan.Width, Scan.Height,
                          Scan.Depth * Channels(Scan.ColorType), Progress))
    return false;
  TVXFileIdentity key;
  const bool keyed = TVXFileIdentity::Of(Stream, FileName, key);
  std::unique_ptr<TComposeState> st = keyed ? Kept().Take(key, K) : nullptr;
  // A kept state is claimed from this load's budget like a new one.
  TVXMemoryClaim stateClaim;
  // A kept state is dropped when its canvas size differs from the scan's or it needs more memory
  // than this load has left.
  if (st && (st->Canvas.W != int(Scan.Width) || st->Canvas.H != int(Scan.Height) || st->Bytes() > VXMemoryLeft(Progress)))
    st.reset();
  if (st) {
    if (!stateClaim.Add(Progress, st->Bytes(), "the APNG canvas")) return false;
  } else {
    st = std::make_unique<TComposeState>();
    if (!stateClaim.Add(Progress, int64_t(Scan.Width) * Scan.Height * 4, "the APNG canvas")) return false;
    st->Canvas.W = int(Scan.Width);
    st->Canvas.H = int(Scan.Height);
    st->Canvas.Px.assign(size_t(st->Canvas.W) * size_t(st->Canvas.H) * 4, 0);
  }
  TCanvas& canvas = st->Canvas;

  TVXBufferedReadStream s(Stream, false, 64 * 1024);
  TVXMemoryClaim savedClaim;
  const int from = st->Next;
  // Each step first disposes of the previous frame, then saves what lies under this frame if its
  // own disposal needs it, then draws it.
  for (int i = from; i <= K; ++i) {
    if (VXAborted(Progress)) return false;
    const TVXApngFrame& f = Scan.Frames[size_t(i)];
    const TFrameRect r{int(f.X), int(f.Y), int(f.W), int(f.H)};
    if (st->PrevDispose == kApngDisposeBackground) canvas.Clear(st->Prev);
    else if (st->PrevDispose == kApngDisposePrevious) canvas.Paste(st->Prev, st->Saved);
    uint8_t dispose = f.Dispose;
    // A first frame whose disposal would restore the previous canvas clears its area instead,
    // since nothing was drawn before it.
    if (i == 0 && dispose == kApngDisposePrevious) dispose = kApngDisposeBackground;
    if (dispose == kApngDisposePrevious) {
      if (!savedClaim.Set(Progress, int64_t(r.W) * r.H * 4, "the canvas under an APNG frame")) return false;
      canvas.Copy(r, st->Saved);
    } else {
      std::vector<uint8_t>().swap(st->Saved);
    }
    TVXBitmap frame;
    TVXMemoryClaim frameClaim;
    if (!DecodeFrame(s, Scan, i, frame, frameClaim, Progress)) return false;
    Draw(canvas, frame, f);
    st->Prev = r;
    st->PrevDispose = dispose;
    st->Next = i + 1;
    // The percentage covers only the frames composed in this call. For example, from 2 to K = 5,
    // after frame 3: 2 x 100 / 4 = 50.
    if (Progress.fOnProgress) Progress.fOnProgress(Progress.Sender, int(int64_t(i + 1 - from) * 100 / (K + 1 - from)));
  }

  if (!Bitmap.Allocate(canvas.W, canvas.H, vx24RGB)) return VXAbort(Progress, "not enough memory for the image");
  bool opaque = true;
  {
    TVXBitmapAccessGuard access(Bitmap, TVXDataAccess{vxdWrite});
    for (int y = 0; y < canvas.H; ++y) {
      auto* dst = static_cast<uint8_t*>(Bitmap.ScanLine(y));
      const uint8_t* src = canvas.At(0, y);
      for (int x = 0; x < canvas.W; ++x) {
        std::memcpy(dst + 3 * x, src + 4 * x, 3);
        // The alpha channel is kept only if some canvas pixel is not fully opaque.
        opaque = opaque && src[4 * x + 3] == 255;
      }
    }
  }
  if (opaque) {
    Bitmap.FreeAlphaChannel();
  } else {
    TVXBitmap* alpha = Bitmap.AlphaChannel();
    if (!alpha) return VXAbort(Progress, "not enough memory for the image");
    alpha->SetFull(false);
    TVXBitmapAccessGuard access(*alpha, TVXDataAccess{vxdWrite});
    for (int y = 0; y < canvas.H; ++y) {
      auto* a = static_cast<uint8_t*>(alpha->ScanLine(y));
      const uint8_t* src = canvas.At(0, y);
      for (int x = 0; x < canvas.W; ++x) a[x] = src[4 * x + 3];
    }
  }
  // The state is kept only after success, with Next at K + 1; on any earlier return it is freed
  // with st.
  if (keyed) Kept().Keep(key, std::move(st));  // its claims go back with this load's
  return true;
}

}  // namespace vx
