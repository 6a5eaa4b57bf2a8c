#pragma once
// The reader's side of libjpeg: the decompression object with its error, source and progress
// managers, and the guarded calls that make libjpeg's failures into answers.
//
// libjpeg reports an error by calling an error-exit handler that must not return. The handler
// here keeps the message and returns control with longjmp to the setjmp of the small guarded
// function that made the failing libjpeg call. Those functions, and the callbacks libjpeg may be
// running when it fails (stream input, progress), hold no object with a destructor, so the jump
// passes over nothing that owns a resource. Everything with a destructor lives in the reader's
// frames, which the jump never crosses.
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>  // jpeglib.h uses FILE and size_t without including their headers

#include <jpeglib.h>
// jpeglib.h names two marker codes as macros; the library's own constants of those names
// (io/io_params_meta.h, the same values) serve instead.
#undef JPEG_APP0
#undef JPEG_COM

#include "base/stream.h"

namespace vx {

// Bytes read from the stream at a time.
constexpr size_t kVXJpegSourceBuffer = 65536;

// A block of bytes in memory that a datastream is read from, one of several in order.
struct TVXJpegChunk {
  const uint8_t* Data = nullptr;
  size_t Size = 0;
};

// One decode's libjpeg objects and what their callbacks share. Plain data only; it must stay at
// one address while libjpeg uses it (libjpeg holds pointers to its members).
struct TVXJpegDecoder {
  jpeg_decompress_struct Info{};
  jpeg_error_mgr Error{};
  jpeg_source_mgr Source{};
  jpeg_progress_mgr Monitor{};
  std::jmp_buf Jump;
  bool Created = false;

  TVXStream* Stream = nullptr;  // the stream the source manager reads
  const TVXJpegChunk* Chunks = nullptr;  // without a stream: the blocks read after the first
  size_t ChunksLeft = 0;
  bool FirstFill = true;        // no fill of this stream yet
  bool EmptyStream = false;     // the first fill of a stream found nothing
  bool ReadFailed = false;      // the stream raised an error (its message in ReadError); the data
  char ReadError[128] = {};     // then ends there as if the file ended
  bool* Aborting = nullptr;     // the caller's abort flag: a set flag stops libjpeg at its next report
  int MaxScans = 0;             // more scans than this stop libjpeg (set per datastream)
  int Warnings = 0;             // libjpeg's warnings since the last reset, and the last one's code
  int LastWarning = 0;
  char Message[JMSG_LENGTH_MAX] = {};  // the last error's text
  JOCTET Buffer[kVXJpegSourceBuffer];
};

// Sets up the managers and creates the decompression object (jpeg_create_decompress); false when
// libjpeg failed (no memory). MemoryLimit caps what libjpeg allocates for its whole-image arrays
// (VXJpegLimitMemory changes it for a datastream); MaxScans starts at kVXJpegMaxScans.
bool VXJpegCreate(TVXJpegDecoder& D, bool* Aborting, size_t MemoryLimit);
// The most memory libjpeg may hold once it realises its whole-image arrays (the coefficients of a
// file of several scans): asking for more fails the decode ("Backing store not supported").
void VXJpegLimitMemory(TVXJpegDecoder& D, int64_t Bytes);
// Destroys the decompression object when it was created.
void VXJpegDestroy(TVXJpegDecoder& D);
// Makes Stream, from its position, the source of the following reads.
void VXJpegAttach(TVXJpegDecoder& D, TVXStream& Stream);
// Makes the Size bytes at Data the source of the following reads; libjpeg reads them in place.
void VXJpegAttachMemory(TVXJpegDecoder& D, const uint8_t* Data, size_t Size);
// The same over Count blocks read one after another as one datastream (the blocks must stay in
// place while the decoder reads them).
void VXJpegAttachChunks(TVXJpegDecoder& D, const TVXJpegChunk* Chunks, size_t Count);

// ---- guarded calls: false when libjpeg failed (its message is in D.Message) ----
bool VXJpegReadHeader(TVXJpegDecoder& D, bool RequireImage, int* Result);
bool VXJpegCalcOutput(TVXJpegDecoder& D);
bool VXJpegStart(TVXJpegDecoder& D);
bool VXJpegReadRows(TVXJpegDecoder& D, JSAMPARRAY Rows, JDIMENSION MaxRows, JDIMENSION* Read);
bool VXJpegFinish(TVXJpegDecoder& D);

}  // namespace vx
