#pragma once
// What the adapters of the platform codec service share: the parameters every adapter records,
// the reduced-resolution request, what a file's data may describe, the claims of a decode on the
// load's memory budget, the bitmap allocation behind the size check, and the stores of a
// library's interleaved rows (grey, grey and alpha, RGB, RGBA; 8 or 16 bits) into the bitmap and
// its alpha channel.
#include <cstddef>
#include <cstdint>
#include <functional>

#include "bitmap/bitmap.h"
#include "io/io_params.h"
#include "io/reader.h"
#include "codecs/adapters/platform_codecs.h"

namespace vx {

// Width, Height, BitsPerSample, SamplesPerPixel (colour samples, alpha excluded), and the name,
// author and version of the adapter's library.
void VXCodecSetParams(const TVXPlatformCodec& Codec, TIOParams& IOParams, int64_t Width, int64_t Height,
                      int BitsPerSample, int SamplesPerPixel);

// The reduced-resolution decode asked for through JPEG_Scale, for an image of ImageWidth x
// ImageHeight: 1 for half size, 2 for a quarter, 3 for an eighth, 0 for full size. With
// ioJPEG_AUTOCALC, Width and Height of the record (read before the adapter sets them) are the
// wanted size: the smallest of an eighth, a quarter and a half that still covers it.
int VXCodecReduceFactor(const TIOParams& IOParams, int64_t ImageWidth, int64_t ImageHeight);

// The pixel format a decoded image goes into: vx24RGB, or with the native pixel format vx8g for
// 8-bit grey, vx16g and vx48RGB for deeper grey and colour.
TVXPixelFormat VXCodecPixelFormat(bool Grey, int BitsPerSample, bool Native);

// ---- what a file's data may describe ---------------------------------------------------------
// WebP, JPEG 2000, JPEG XL, HEVC and AV1 have no largest expansion: a prefix code of one symbol
// costs no bit per pixel (WebP lossless, JPEG XL), a code-block or packet left out none per
// coefficient (JPEG 2000), a skipped block next to none (HEVC, AV1). The libraries' own encoders
// make a flat 2048 x 2048 picture into 150 to 700 bytes, and decoding a flat picture still costs
// the full work (openjp2: 5 s and 1 GB for a 112-byte file declaring 16384 x 16384 grey). So a
// bound is set instead of derived: up to kVXCodecFreeSampleBytes of decoded samples whatever the
// data (a flat picture of that size decodes in about 0.2 s; a flat placeholder of a few megapixels
// still loads), beyond that one byte of the file for each kVXCodecExpandUnbounded bytes of
// samples, so that a file of 4 KB describes at most 32 MB of samples.
constexpr int64_t kVXCodecFreeSampleBytes = int64_t(16) << 20;
constexpr int64_t kVXCodecExpandUnbounded = 8192;

// The most bytes of decoded samples DataBytes of such a file may describe.
int64_t VXCodecSampleBytesAllowed(int64_t DataBytes);

// True when DataBytes of such a file may describe Width x Height pixels of BitsPerPixel bits;
// otherwise fails the load with the reason of VXCheckDataCanFill ("the file holds 112 bytes of
// image data; a 16384 x 16384 image needs at least 32768").
bool VXCodecCheckDataCanFill(int64_t DataBytes, int64_t Width, int64_t Height, int BitsPerPixel,
                             TProgressRec& Progress);

// ---- memory of a decode --------------------------------------------------------------------------
// The claims one decode makes on the load's memory budget for what a library allocates (its
// planes, canvases, bookkeeping) and for the adapter's own buffers, given back together when the
// object ends, when the memory they stand for is gone. The image itself stays claimed (see
// VXCodecAllocate).
class TVXCodecMemory {
public:
  explicit TVXCodecMemory(TProgressRec& Progress) : fProgress(Progress) {}
  ~TVXCodecMemory() { Release(); }
  TVXCodecMemory(const TVXCodecMemory&) = delete;
  TVXCodecMemory& operator=(const TVXCodecMemory&) = delete;
  // Claims Bytes for What ("the animation's canvases"); false, and the load failed with a reason
  // naming What, when the budget has not that much left.
  bool Claim(int64_t Bytes, const char* What) {
    if (!VXClaimMemory(fProgress, Bytes, What)) return false;
    fBytes += Bytes;
    return true;
  }
  // Gives back every claim made so far.
  void Release() {
    VXReleaseMemory(fProgress, fBytes);
    fBytes = 0;
  }

private:
  TProgressRec& fProgress;
  int64_t fBytes = 0;
};

// ---- the colour profile ------------------------------------------------------------------------
// The largest ICC profile an adapter keeps: real profiles are a few hundred bytes to a few hundred
// kilobytes (a printer's lookup tables); a larger one is left out.
constexpr size_t kVXCodecMaxICCBytes = size_t(4) << 20;

// Reads the file's ICC profile of Bytes bytes into the record's input profile: Read fills a buffer
// of Bytes bytes and answers false when the library cannot give them. The profile is left out,
// with a warning in the record naming why, when it is larger than kVXCodecMaxICCBytes or than
// what the load's memory budget has left, when Read fails, or when the bytes are not a valid
// profile; the load goes on. A kept profile stays claimed on the budget, as the image does.
// Nothing happens when Bytes is 0. Only stored: the pixels are left as the library decoded them.
void VXCodecReadICCProfile(TIOParams& IOParams, TProgressRec& Progress, size_t Bytes,
                           const std::function<bool(uint8_t*)>& Read);

// Checks the size, then allocates the bitmap and, when Alpha, its alpha channel, and claims
// their bytes on the load's memory budget as "the image" (which the libraries' allocations that
// follow must see: the claims of the adapters are made next to the image, not beside it). False
// (and the load failed) when the size is refused or the memory is missing.
bool VXCodecAllocate(TVXBitmap& Bitmap, int Width, int Height, TVXPixelFormat Format, bool Alpha,
                     TProgressRec& Progress);

// Makes the memory of the bitmap's rows writable in one call, before a store of the whole image:
// one system call instead of a page fault per page, where the pages are new, or shared with a
// child process forked while they were in place (each then becomes this process's own again).
// Only for contiguous memory storage; nothing happens otherwise or where the system cannot.
void VXCodecPrefaultRows(TVXBitmap& Bitmap);

// Stores Count pixels (the rest of the row when negative) of row Y from column X on from Src: Channels interleaved components per pixel in the library's order (grey;
// grey, alpha; R, G, B; R, G, B, A). The 16-bit form takes values of Bits significant bits and
// brings them to the bitmap's depth. The alpha component goes into the alpha channel.
void VXCodecStoreRow8(TVXBitmap& Bitmap, int Y, const uint8_t* Src, int Channels, int X = 0, int Count = -1);
void VXCodecStoreRow16(TVXBitmap& Bitmap, int Y, const uint16_t* Src, int Channels, int Bits, int X = 0,
                       int Count = -1);

}  // namespace vx
