#include "codecs/camera_raw/raw_session.h"

#include <algorithm>
#include <bit>

#include "codecs/common/fields.h"
#include "settings/global_settings.h"

namespace vx {

namespace {

// LibRaw's raw buffers are limited to what an image of MaxImagePixels pixels needs at four 16-bit
// samples, with room for the smallest files, and never more than LibRaw's own default.
unsigned RawMemoryLimitMB() {
  const int64_t pixels = std::max<int64_t>(VXGlobalSettings().MaxImagePixels(), 0);
  const int64_t mb = std::min<int64_t>(pixels / (int64_t(1) << 17) + 16, LIBRAW_MAX_ALLOC_MB_DEFAULT);
  return static_cast<unsigned>(mb);
}

}  // namespace

TVXRawSession::TVXRawSession() : fRaw(std::make_unique<LibRaw>(LIBRAW_OPTIONS_NONE)) {
  fRaw->set_dataerror_handler(&TVXRawSession::OnDataError, this);
  fRaw->set_memerror_handler(&TVXRawSession::OnMemoryError, this);
  fRaw->set_progress_handler(&TVXRawSession::OnProgress, this);
  fRaw->imgdata.params.max_raw_memory_mb = RawMemoryLimitMB();
}

TVXRawSession::~TVXRawSession() = default;

bool TVXRawSession::Check(int Result) {
  if (Result != LIBRAW_SUCCESS) {
    if (fError.empty()) fError = libraw_strerror(Result);
    return false;
  }
  return fError.empty();  // a data error LibRaw reported on the way
}

bool TVXRawSession::Open(TVXStream& Stream) {
  int64_t remaining = 0;
  try {
    remaining = Stream.Size() - Stream.Position();
  } catch (...) {
    remaining = -1;
  }
  if (remaining <= 0) {
    fError = "the file is empty";
    return false;
  }
  if (remaining > kVXRawMaxFileBytes) {
    fError = "the file is larger than " + std::to_string(kVXRawMaxFileBytes >> 20) + " MB";
    return false;
  }
  fBytes.resize(static_cast<size_t>(remaining));
  if (!VXReadExact(Stream, fBytes.data(), remaining)) {
    fError = "unexpected end of the file";
    return false;
  }
  return OpenBuffer(fBytes.data(), fBytes.size());
}

bool TVXRawSession::OpenBuffer(const uint8_t* Data, size_t Size) {
  // LibRaw reads the buffer only; its interface is not const.
  return Check(fRaw->open_buffer(const_cast<uint8_t*>(Data), Size));
}

void TVXRawSession::OnDataError(void* Self, const char*, int) {
  // LibRaw goes on after a data error with what it could read; the image is then damaged, so the
  // load fails once the current step returns.
  auto* s = static_cast<TVXRawSession*>(Self);
  if (s->fError.empty()) s->fError = "the raw data is damaged or truncated";
}

void TVXRawSession::OnMemoryError(void* Self, const char*, const char*) {
  auto* s = static_cast<TVXRawSession*>(Self);
  if (s->fError.empty()) s->fError = "not enough memory for the image";
}

int TVXRawSession::OnProgress(void* Self, enum LibRaw_progress Stage, int, int) {
  auto* s = static_cast<TVXRawSession*>(Self);
  if (!s->Cancel) return 0;
  // The stages are single bits in processing order: the bit's position is how far LibRaw got.
  const int step = std::countr_zero(static_cast<unsigned>(Stage));
  const int percent = std::min(step, 19) * 90 / 19;
  return s->Cancel(s->CancelContext, percent) ? 1 : 0;
}

}  // namespace vx
