#pragma once
// The reader contract: what the IO component hands a format reader and what it expects back.
// This header and the format descriptors (io/format_descriptor.h) are all io/ knows of readers;
// the readers themselves live in codecs/ and are found through the format registry, whose
// built-in rows come from the descriptors.
//
// A reader:
// - starts at the stream's position and reads the image into the bitmap, choosing its pixel
//   format; with Preview it fills only the parameters record and leaves the bitmap alone;
// - reports progress per row through Progress.fOnProgress (codecs/common/row_progress.h);
// - fails by calling VXAbort with a reason a user can read ("RLE run past the end of the data");
//   the first reason given is the one kept;
// - checks the declared image size (codecs/common/image_size.h) before allocating anything;
// - hands transparency back as an 8-bit mask (255 opaque) in Progress.AlphaMask, or writes the
//   bitmap's alpha channel itself; the load pipeline moves a returned mask into the alpha channel;
// - never lets an exception out: VXRunReader is the boundary that turns one into a failure.
#include <cstdint>
#include <exception>
#include <memory>
#include <new>
#include <string>

#include "base/object.h"
#include "bitmap/bitmap.h"
#include "bitmap/mask.h"
#include "settings/settings_types.h"

namespace vx {

class TVXStream;
class TIOParams;

// ---- progress and abort record ---------------------------------------------------------------
// Handed to every reader and writer. The caller sets the sink, the sender and the abort flag; the
// counters are free for the reader. A reader reports a bad, truncated or unsupported file through
// VXAbort, which sets *Aborting and keeps the reason.
struct TProgressRec {
  TVXProgressEvent fOnProgress;  // may be empty
  TVXObject* Sender = nullptr;   // first argument of every fOnProgress call
  int32_t val = 0;               // running work counter
  int32_t tot = 0;               // total work count
  double per1 = 0;               // percent per unit of work
  double per2 = 0;               // second factor or offset
  bool* Aborting = nullptr;      // the caller's abort flag

  // What the reader hands back besides the bitmap.
  std::string AbortReason;             // the first reason given to VXAbort; empty when none was
  std::unique_ptr<TVXMask> AlphaMask;  // transparency (255 opaque); null: none

  // The load's memory budget: what the reader's allocations have claimed so far and the most they
  // may claim (-1: the global settings' MaxLoadMemory, read at the first claim).
  int64_t MemoryUsed = 0;
  int64_t MemoryLimit = -1;
};

// Sets the abort flag and keeps Reason when no reason was given before. Always returns false, so
// that a reader can write `return VXAbort(Progress, "...")` where it returns success.
bool VXAbort(TProgressRec& Progress, const std::string& Reason);
// True once the abort flag is set (by the reader or by whoever asked the load to stop).
inline bool VXAborted(const TProgressRec& Progress) { return Progress.Aborting && *Progress.Aborting; }

// Claims Bytes of the load's memory budget for What ("the canvas", "a row buffer") before the
// reader allocates them. Past the budget it fails the load with a reason naming What and answers
// false. A negative or absurd size fails too, so that a declared count can be passed unchecked.
bool VXClaimMemory(TProgressRec& Progress, int64_t Bytes, const char* What);
// Gives back a claim whose buffer the reader has freed (never below zero).
void VXReleaseMemory(TProgressRec& Progress, int64_t Bytes);
// The bytes of the budget still free.
int64_t VXMemoryLeft(TProgressRec& Progress);

// ---- entry functions -------------------------------------------------------------------------
// Reads the image at the stream's current position into Bitmap; failure goes through Progress.
// With Preview only IOParams is filled from the header.
using TVXReadImageStream = void (*)(TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& IOParams,
                                    TProgressRec& Progress, bool Preview);

// The exception boundary of a reader: runs Body so that nothing it throws leaves it; a failed
// allocation becomes "not enough memory for the image", any other exception the load's failure
// with its message. Readers check their reads and do not throw by design; this catches what
// remains (container growth, streams whose seek or size throws).
template <class TBody>
void VXGuardReader(TProgressRec& Progress, TBody&& Body) {
  try {
    Body();
  } catch (const std::bad_alloc&) {
    VXAbort(Progress, "not enough memory for the image");
  } catch (const std::exception& e) {
    VXAbort(Progress, std::string("the image could not be read: ") + e.what());
  } catch (...) {
    VXAbort(Progress, "the image could not be read");
  }
}

// Calls a reader inside that boundary (a null reader fails the load).
void VXRunReader(TVXReadImageStream Reader, TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& IOParams,
                 TProgressRec& Progress, bool Preview);

// The reader of a built-in format id (its format descriptor's), or null when this build has none.
TVXReadImageStream VXBuiltinReadFunction(int32_t FileType);

// Hooks into codecs/, which io/ does not include: each is defined by the codec that provides it.
// The built-in GIF LZW decoder, which start-up installs as the global default decoder hook
// (codecs/gif/gif_format.cpp).
TGIFLZWDecompFunc VXBuiltinGIFLZWDecompFunc();
// The built-in TIFF LZW row decoder, likewise installed (codecs/tiff/tiff_format.cpp).
TTIFFLZWDecompFunc VXBuiltinTIFFLZWDecompFunc();
// Whether the library adapters exist in this build (codecs/adapters/platform_codecs.cpp): the
// rows they serve are registered only then.
bool VXLibraryAdaptersAvailable();

}  // namespace vx
