#pragma once
// The writer's side of libjpeg: the compression object with its error, destination and progress
// managers, and the guarded calls that make libjpeg's failures into answers.
//
// As on the reader's side (jpeg_lib_internal.h), libjpeg's error exit keeps the message and
// returns with longjmp to the setjmp of the small guarded function that made the failing call;
// those functions and the callbacks libjpeg runs (stream output, progress) hold no object with a
// destructor. A stream that throws while the destination manager writes is caught there, kept
// (Failure) and ends libjpeg's call the same way; the writer rethrows it from its own frames, so
// that the save pipeline reports it as every writer's stream failure.
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>  // jpeglib.h uses FILE and size_t without including their headers
#include <exception>

#include <jpeglib.h>
#undef JPEG_APP0
#undef JPEG_COM

#include "base/stream.h"

namespace vx {

// Bytes handed to the stream at a time.
constexpr size_t kVXJpegDestinationBuffer = 65536;

// One encode's libjpeg objects and what their callbacks share. Plain data apart from Failure; it
// must stay at one address while libjpeg uses it.
struct TVXJpegEncoder {
  jpeg_compress_struct Info{};
  jpeg_error_mgr Error{};
  jpeg_destination_mgr Destination{};
  jpeg_progress_mgr Monitor{};
  std::jmp_buf Jump;
  bool Created = false;

  TVXStream* Stream = nullptr;      // where the coded bytes go
  std::exception_ptr Failure;       // what the stream threw, rethrown by the writer
  bool* Aborting = nullptr;         // the caller's abort flag: a set flag stops libjpeg's passes
  char Message[JMSG_LENGTH_MAX] = {};  // the last error's text
  JOCTET Buffer[kVXJpegDestinationBuffer];
};

// Sets up the managers and creates the compression object writing to Stream; false when libjpeg
// failed (no memory).
bool VXJpegEncCreate(TVXJpegEncoder& E, TVXStream& Stream, bool* Aborting);
// Destroys the compression object when it was created.
void VXJpegEncDestroy(TVXJpegEncoder& E);

// ---- guarded calls: false when libjpeg failed (its message in E.Message) or the stream threw
// (E.Failure set) ----
bool VXJpegEncSetDefaults(TVXJpegEncoder& E);
bool VXJpegEncSimpleProgression(TVXJpegEncoder& E);
bool VXJpegEncStart(TVXJpegEncoder& E);
bool VXJpegEncWriteMarker(TVXJpegEncoder& E, int Marker, const uint8_t* Data, size_t Length);
bool VXJpegEncWriteRows(TVXJpegEncoder& E, JSAMPARRAY Rows, JDIMENSION Count);
bool VXJpegEncFinish(TVXJpegEncoder& E);

}  // namespace vx
