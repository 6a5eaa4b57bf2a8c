#pragma once
// Shared by the codec tests: a file loaded from memory through a fresh IO component, kept together
// with that component so a test can look at the bitmap, its alpha channel, the parameters the
// reader filled and the reason of a failure; a scoped change of the image size limit; a stream
// whose reads fail part of the way through, and one whose writes do.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/exception.h"
#include "base/stream.h"
#include "io/vantrix_io.h"
#include "settings/global_settings.h"

namespace vx::test {

struct TLoaded {
  bool ok = false;
  std::unique_ptr<TVantrixIO> io;
  TVXBitmap& bmp() { return *io->VXBitmap(); }
  TIOParams& params() { return io->Params(); }
  // Why the load failed (empty after a successful one).
  const std::string& error() const { return io->LoadError(); }
  // The alpha value at (x, y), or -1 when the image has no alpha channel.
  int alpha(int x, int y) {
    TVXBitmap* a = bmp().AlphaChannelOpt();
    return a ? a->Pixels_vx8(x, y) : -1;
  }
};

// Loads `file` as `type`, in the reader's native pixel format when asked; `bmpHandleAlpha` is the
// BMP reader's transparency option.
inline TLoaded LoadAs(const std::vector<uint8_t>& file, int32_t type, bool native = false,
                      bool bmpHandleAlpha = false) {
  TLoaded r;
  r.io = std::make_unique<TVantrixIO>();
  r.io->Params().SetBMP_HandleTransparency(bmpHandleAlpha);
  r.io->SetNativePixelFormat(native);
  r.ok = r.io->LoadFromBuffer(file.data(), int64_t(file.size()), type);
  return r;
}

// A file loaded by name as a user opening it would: by extension, by content when the extension
// is unknown.
struct TFileLoad {
  bool ok = false;
  std::string error;  // why the load failed
  TVantrixIO io;
  explicit TFileLoad(const std::string& Path) {
    ok = io.LoadFromFile(Path, true);
    error = io.LoadError();
  }
};

// Sets the global limit of image pixels for the lifetime of the object.
class TScopedPixelLimit {
public:
  explicit TScopedPixelLimit(int64_t Limit) : fOld(VXGlobalSettings().MaxImagePixels()) {
    VXGlobalSettings().SetMaxImagePixels(Limit);
  }
  ~TScopedPixelLimit() { VXGlobalSettings().SetMaxImagePixels(fOld); }
  TScopedPixelLimit(const TScopedPixelLimit&) = delete;
  TScopedPixelLimit& operator=(const TScopedPixelLimit&) = delete;

private:
  int64_t fOld;
};

// A read-only stream over bytes whose reads raise EVXException "disk read error" once they reach
// FailAt: a device that fails in the middle of a file.
class TFailingStream : public TVXStream {
public:
  TFailingStream(std::vector<uint8_t> Data, int64_t FailAt) : fData(std::move(Data)), fFailAt(FailAt) {}
  int64_t Read(void* Buffer, int64_t Count) override {
    if (Count > 0 && fPos + Count > fFailAt) throw EVXException("disk read error");
    const int64_t n = std::max<int64_t>(0, std::min<int64_t>(Count, int64_t(fData.size()) - fPos));
    if (n > 0) std::copy_n(fData.begin() + fPos, n, static_cast<uint8_t*>(Buffer));
    fPos += n;
    return n;
  }
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override {
    const int64_t base = Origin == soBeginning ? 0 : Origin == soCurrent ? fPos : int64_t(fData.size());
    const int64_t p = base + Offset;
    if (p < 0) return -1;
    fPos = p;
    return fPos;
  }
  int64_t Size() override { return int64_t(fData.size()); }

private:
  std::vector<uint8_t> fData;
  int64_t fFailAt;
  int64_t fPos = 0;
};

}  // namespace vx::test
