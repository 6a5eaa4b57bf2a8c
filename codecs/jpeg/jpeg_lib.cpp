// The reader's libjpeg managers and guarded calls (see jpeg_lib_internal.h).
#include <jerror.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <exception>

#include "codecs/jpeg/jpeg_lib_internal.h"
#include "codecs/jpeg/jpeg_reader.h"

namespace vx {

namespace {

TVXJpegDecoder& DecoderOf(j_common_ptr cinfo) { return *static_cast<TVXJpegDecoder*>(cinfo->client_data); }
TVXJpegDecoder& DecoderOf(j_decompress_ptr cinfo) { return *static_cast<TVXJpegDecoder*>(cinfo->client_data); }

// ---- error manager ----

[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
  TVXJpegDecoder& d = DecoderOf(cinfo);
  (*cinfo->err->format_message)(cinfo, d.Message);
  std::longjmp(d.Jump, 1);
}

// Level -1 is a warning (corrupt or missing data that libjpeg worked around); the others are
// trace messages.
void EmitMessage(j_common_ptr cinfo, int Level) {
  if (Level != -1) return;
  TVXJpegDecoder& d = DecoderOf(cinfo);
  ++d.Warnings;
  d.LastWarning = cinfo->err->msg_code;
}

void OutputMessage(j_common_ptr) {}

void ResetErrorManager(j_common_ptr cinfo) {
  TVXJpegDecoder& d = DecoderOf(cinfo);
  d.Warnings = 0;
  d.LastWarning = 0;
  cinfo->err->num_warnings = 0;
  cinfo->err->msg_code = 0;
}

// ---- source manager ----

void InitSource(j_decompress_ptr) {}

// Reads what the stream gives, at most the buffer; 0 at its end or when it fails (noted in D).
size_t ReadSome(TVXJpegDecoder& D, TVXStream& s) {
  try {
    const int64_t n = s.Read(D.Buffer, static_cast<int64_t>(kVXJpegSourceBuffer));
    return n > 0 ? static_cast<size_t>(n) : 0;
  } catch (const std::exception& e) {
    D.ReadFailed = true;
    std::snprintf(D.ReadError, sizeof D.ReadError, "%s", e.what());
  } catch (...) {
    D.ReadFailed = true;
    std::snprintf(D.ReadError, sizeof D.ReadError, "%s", "read error");
  }
  return 0;
}

// At the end of the data an EOI is supplied (with libjpeg's warning), so that a truncated file
// ends as libjpeg ends it: the missing rows padded.
boolean FillInputBuffer(j_decompress_ptr cinfo) {
  TVXJpegDecoder& d = DecoderOf(cinfo);
  // The next block of bytes in memory, read in place.
  while (!d.Stream && d.ChunksLeft > 0) {
    const TVXJpegChunk c = *d.Chunks++;
    --d.ChunksLeft;
    if (c.Size == 0) continue;
    d.FirstFill = false;
    cinfo->src->next_input_byte = c.Data;
    cinfo->src->bytes_in_buffer = c.Size;
    return TRUE;
  }
  size_t n = d.Stream ? ReadSome(d, *d.Stream) : 0;
  if (n == 0) {
    if (d.FirstFill) d.EmptyStream = true;
    WARNMS(cinfo, JWRN_JPEG_EOF);
    d.Buffer[0] = 0xFF;
    d.Buffer[1] = JPEG_EOI;
    n = 2;
  }
  d.FirstFill = false;
  cinfo->src->next_input_byte = d.Buffer;
  cinfo->src->bytes_in_buffer = n;
  return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long Count) {
  if (Count <= 0) return;
  jpeg_source_mgr* src = cinfo->src;
  while (static_cast<size_t>(Count) > src->bytes_in_buffer) {
    Count -= static_cast<long>(src->bytes_in_buffer);
    FillInputBuffer(cinfo);
  }
  src->next_input_byte += Count;
  src->bytes_in_buffer -= static_cast<size_t>(Count);
}

void TermSource(j_decompress_ptr) {}

// ---- progress monitor: the caller's abort flag and the scan limit ----

void Monitor(j_common_ptr cinfo) {
  TVXJpegDecoder& d = DecoderOf(cinfo);
  const char* stop = nullptr;
  if (d.Aborting && *d.Aborting) stop = "the read was stopped";
  else if (d.Info.input_scan_number > d.MaxScans) stop = "too many scans in the JPEG data";
  if (!stop) return;
  std::snprintf(d.Message, sizeof d.Message, "%s", stop);
  std::longjmp(d.Jump, 1);
}

}  // namespace

bool VXJpegCreate(TVXJpegDecoder& D, bool* Aborting, size_t MemoryLimit) {
  D.Aborting = Aborting;
  D.MaxScans = kVXJpegMaxScans;
  D.Info.err = jpeg_std_error(&D.Error);
  D.Error.error_exit = ErrorExit;
  D.Error.emit_message = EmitMessage;
  D.Error.output_message = OutputMessage;
  D.Error.reset_error_mgr = ResetErrorManager;
  D.Info.client_data = &D;
  if (setjmp(D.Jump)) return false;
  jpeg_create_decompress(&D.Info);
  D.Created = true;
  VXJpegLimitMemory(D, int64_t(std::min<size_t>(MemoryLimit, size_t(INT64_MAX))));
  D.Source.init_source = InitSource;
  D.Source.fill_input_buffer = FillInputBuffer;
  D.Source.skip_input_data = SkipInputData;
  D.Source.resync_to_restart = jpeg_resync_to_restart;
  D.Source.term_source = TermSource;
  D.Info.src = &D.Source;
  D.Monitor.progress_monitor = Monitor;
  D.Info.progress = &D.Monitor;
  return true;
}

void VXJpegLimitMemory(TVXJpegDecoder& D, int64_t Bytes) {
  // 0 would mean no limit at all.
  D.Info.mem->max_memory_to_use = static_cast<long>(std::clamp<int64_t>(Bytes, 1, LONG_MAX));
}

void VXJpegDestroy(TVXJpegDecoder& D) {
  if (D.Created) jpeg_destroy_decompress(&D.Info);
  D.Created = false;
}

void VXJpegAttach(TVXJpegDecoder& D, TVXStream& Stream) {
  D.Chunks = nullptr;
  D.ChunksLeft = 0;
  D.Stream = &Stream;
  D.FirstFill = true;
  D.Source.next_input_byte = nullptr;
  D.Source.bytes_in_buffer = 0;
}

void VXJpegAttachChunks(TVXJpegDecoder& D, const TVXJpegChunk* Chunks, size_t Count) {
  VXJpegAttachMemory(D, nullptr, 0);
  D.Chunks = Chunks;
  D.ChunksLeft = Count;
}

void VXJpegAttachMemory(TVXJpegDecoder& D, const uint8_t* Data, size_t Size) {
  D.Chunks = nullptr;
  D.ChunksLeft = 0;
  D.Stream = nullptr;
  D.FirstFill = Size == 0;  // the end of the bytes is the first fill only when there are none
  D.EmptyStream = false;
  D.Source.next_input_byte = Data;
  D.Source.bytes_in_buffer = Size;
}

bool VXJpegReadHeader(TVXJpegDecoder& D, bool RequireImage, int* Result) {
  if (setjmp(D.Jump)) return false;
  *Result = jpeg_read_header(&D.Info, RequireImage ? TRUE : FALSE);
  return true;
}

bool VXJpegCalcOutput(TVXJpegDecoder& D) {
  if (setjmp(D.Jump)) return false;
  jpeg_calc_output_dimensions(&D.Info);
  return true;
}

bool VXJpegStart(TVXJpegDecoder& D) {
  if (setjmp(D.Jump)) return false;
  jpeg_start_decompress(&D.Info);
  return true;
}

bool VXJpegReadRows(TVXJpegDecoder& D, JSAMPARRAY Rows, JDIMENSION MaxRows, JDIMENSION* Read) {
  if (setjmp(D.Jump)) return false;
  *Read = jpeg_read_scanlines(&D.Info, Rows, MaxRows);
  return true;
}

bool VXJpegFinish(TVXJpegDecoder& D) {
  if (setjmp(D.Jump)) return false;
  jpeg_finish_decompress(&D.Info);
  return true;
}

}  // namespace vx
