// The writer's libjpeg managers and guarded calls (see jpeg_encode_internal.h).
#include <cstdio>
#include <cstring>

#include "codecs/jpeg/jpeg_encode_internal.h"

namespace vx {

namespace {

TVXJpegEncoder& EncoderOf(j_common_ptr cinfo) { return *static_cast<TVXJpegEncoder*>(cinfo->client_data); }
TVXJpegEncoder& EncoderOf(j_compress_ptr cinfo) { return *static_cast<TVXJpegEncoder*>(cinfo->client_data); }

// ---- error manager ----

[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
  TVXJpegEncoder& e = EncoderOf(cinfo);
  (*cinfo->err->format_message)(cinfo, e.Message);
  std::longjmp(e.Jump, 1);
}

// The encoder's warnings and trace messages are not reported.
void EmitMessage(j_common_ptr, int) {}
void OutputMessage(j_common_ptr) {}

// ---- destination manager ----

void InitDestination(j_compress_ptr cinfo) {
  TVXJpegEncoder& e = EncoderOf(cinfo);
  cinfo->dest->next_output_byte = e.Buffer;
  cinfo->dest->free_in_buffer = kVXJpegDestinationBuffer;
}

// Writes Count bytes of the buffer; a stream that throws is kept in E.Failure and ends the
// libjpeg call (the jump leaves no handler open: it is made after the catch).
void Flush(TVXJpegEncoder& e, size_t Count) {
  bool failed = false;
  try {
    if (Count > 0) e.Stream->WriteBuffer(e.Buffer, static_cast<int64_t>(Count));
  } catch (...) {
    e.Failure = std::current_exception();
    failed = true;
  }
  if (failed) {
    std::snprintf(e.Message, sizeof e.Message, "%s", "the stream refused the bytes");
    std::longjmp(e.Jump, 1);
  }
}

boolean EmptyOutputBuffer(j_compress_ptr cinfo) {
  TVXJpegEncoder& e = EncoderOf(cinfo);
  Flush(e, kVXJpegDestinationBuffer);
  cinfo->dest->next_output_byte = e.Buffer;
  cinfo->dest->free_in_buffer = kVXJpegDestinationBuffer;
  return TRUE;
}

void TermDestination(j_compress_ptr cinfo) {
  TVXJpegEncoder& e = EncoderOf(cinfo);
  Flush(e, kVXJpegDestinationBuffer - cinfo->dest->free_in_buffer);
  cinfo->dest->next_output_byte = e.Buffer;
  cinfo->dest->free_in_buffer = kVXJpegDestinationBuffer;
}

// ---- progress monitor: the caller's abort flag, read between libjpeg's passes ----

void Monitor(j_common_ptr cinfo) {
  TVXJpegEncoder& e = EncoderOf(cinfo);
  if (!e.Aborting || !*e.Aborting) return;
  std::snprintf(e.Message, sizeof e.Message, "%s", "the save was cancelled");
  std::longjmp(e.Jump, 1);
}

}  // namespace

bool VXJpegEncCreate(TVXJpegEncoder& E, TVXStream& Stream, bool* Aborting) {
  E.Stream = &Stream;
  E.Aborting = Aborting;
  E.Info.err = jpeg_std_error(&E.Error);
  E.Error.error_exit = ErrorExit;
  E.Error.emit_message = EmitMessage;
  E.Error.output_message = OutputMessage;
  E.Info.client_data = &E;
  if (setjmp(E.Jump)) return false;
  jpeg_create_compress(&E.Info);
  E.Created = true;
  E.Destination.init_destination = InitDestination;
  E.Destination.empty_output_buffer = EmptyOutputBuffer;
  E.Destination.term_destination = TermDestination;
  E.Info.dest = &E.Destination;
  E.Monitor.progress_monitor = Monitor;
  E.Info.progress = &E.Monitor;
  return true;
}

void VXJpegEncDestroy(TVXJpegEncoder& E) {
  if (E.Created) jpeg_destroy_compress(&E.Info);
  E.Created = false;
}

bool VXJpegEncSetDefaults(TVXJpegEncoder& E) {
  if (setjmp(E.Jump)) return false;
  jpeg_set_defaults(&E.Info);
  return true;
}

bool VXJpegEncSimpleProgression(TVXJpegEncoder& E) {
  if (setjmp(E.Jump)) return false;
  jpeg_simple_progression(&E.Info);
  return true;
}

bool VXJpegEncStart(TVXJpegEncoder& E) {
  if (setjmp(E.Jump)) return false;
  jpeg_start_compress(&E.Info, TRUE);
  return true;
}

bool VXJpegEncWriteMarker(TVXJpegEncoder& E, int Marker, const uint8_t* Data, size_t Length) {
  if (setjmp(E.Jump)) return false;
  jpeg_write_marker(&E.Info, Marker, Data, static_cast<unsigned>(Length));
  return true;
}

bool VXJpegEncWriteRows(TVXJpegEncoder& E, JSAMPARRAY Rows, JDIMENSION Count) {
  if (setjmp(E.Jump)) return false;
  JDIMENSION done = 0;
  while (done < Count) {
    const JDIMENSION n = jpeg_write_scanlines(&E.Info, Rows + done, Count - done);
    if (n == 0) break;  // cannot happen with a destination that always takes the bytes
    done += n;
  }
  return true;
}

bool VXJpegEncFinish(TVXJpegEncoder& E) {
  if (setjmp(E.Jump)) return false;
  jpeg_finish_compress(&E.Info);
  return true;
}

}  // namespace vx
