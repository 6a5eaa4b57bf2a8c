// Loading WebP, HEIC, AVIF, JPEG 2000, JPEG XL and JPEG XR files through TVantrixIO (the platform codec
// service's adapters) against each library alone decoding the same file from memory into a buffer
// of its own, in the same process; compare the times as a ratio, per format. And the cost the
// service adds to detecting a file that is none of its formats: detection with the service
// against detection with WICFileTypes "-". The decodes' CPU time is the whole process's: libheif,
// libde265, dav1d and libjxl decode on threads of their own.
//
// The files are made once, in a temporary folder, by the libraries' own encoder tools (cwebp,
// heif-enc, opj_compress, cjxl, JxrEncApp; scripts/install-deps.sh bench) from a 1920 x 1080 PNG
// picture written with libpng (a PPM copy for JxrEncApp): a smooth picture with some noise,
// compressed about as a photograph is. The JPEG XR adapter decodes in a child process: its pair
// measures what that costs.
#include <benchmark/benchmark.h>
#include <jxl/decode.h>
#include <libheif/heif.h>
#include <openjpeg.h>
#include <png.h>
#include <sys/resource.h>
#include <webp/decode.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "base/stream.h"
#include "bench/bench_common.h"
#include "io/detect.h"
#include "io/vantrix_io.h"
#include "codecs/adapters/platform_codecs.h"
#include "settings/global_settings.h"

// libjxr's header comes last (see jxrlib_private.h).
#include "codecs/jxr/jxrlib_private.h"

using namespace vx;

namespace {
using namespace vx::bench;

constexpr int kCodecW = 1920, kCodecH = 1080;

enum TCodecFile { kWebP, kHEIC, kAVIF, kJP2, kJXL, kJXR, kFileCount };

const char* const kNames[kFileCount] = {"photo.webp", "photo.heic", "photo.avif", "photo.jp2", "photo.jxl", "photo.jxr"};

bool WriteSourcePng(const std::string& path) {
  std::vector<uint8_t> rgb(size_t(kCodecW) * kCodecH * 3);
  uint32_t noise = 12345;
  for (int y = 0; y < kCodecH; ++y)
    for (int x = 0; x < kCodecW; ++x) {
      noise ^= noise << 13;
      noise ^= noise >> 17;
      noise ^= noise << 5;
      const int n = int(noise & 15) - 8;
      uint8_t* p = &rgb[(size_t(y) * kCodecW + size_t(x)) * 3];
      p[0] = uint8_t((x / 8 + n) & 255);
      p[1] = uint8_t((y / 5 + n) & 255);
      p[2] = uint8_t(((x + y) / 13 - n) & 255);
    }
  {
    std::ofstream ppm(std::filesystem::path(path).replace_extension(".ppm"), std::ios::binary);
    ppm << "P6\n" << kCodecW << " " << kCodecH << "\n255\n";
    ppm.write(reinterpret_cast<const char*>(rgb.data()), std::streamsize(rgb.size()));
  }
  png_image img;
  std::memset(&img, 0, sizeof(img));
  img.version = PNG_IMAGE_VERSION;
  img.width = kCodecW;
  img.height = kCodecH;
  img.format = PNG_FORMAT_RGB;
  return png_image_write_to_file(&img, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}

std::vector<uint8_t> ReadBytes(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The file's bytes, made on first use; empty when the encoder tool is missing or failed.
const std::vector<uint8_t>& CodecFile(TCodecFile kind) {
  static std::vector<uint8_t> files[kFileCount];
  static bool made = false;
  if (!made) {
    made = true;
    const std::filesystem::path dir = BenchFilesDir("platform_codecs");
    const std::string src = (dir / "photo.png").string();
    if (WriteSourcePng(src)) {
      const std::string quiet = " >/dev/null 2>&1";
      const std::string commands[kFileCount] = {
          "cwebp -quiet -q 85 " + src + " -o " + (dir / kNames[kWebP]).string(),
          "heif-enc -q 70 " + src + " -o " + (dir / kNames[kHEIC]).string(),
          "heif-enc -A -q 70 " + src + " -o " + (dir / kNames[kAVIF]).string(),
          "opj_compress -r 20 -i " + src + " -o " + (dir / kNames[kJP2]).string(),
          "cjxl -d 1.5 " + src + " " + (dir / kNames[kJXL]).string(),
          "JxrEncApp -q 0.85 -i " + (dir / "photo.ppm").string() + " -o " + (dir / kNames[kJXR]).string(),
      };
      for (int k = 0; k < kFileCount; ++k)
        if (std::system((commands[k] + quiet).c_str()) == 0) files[k] = ReadBytes(dir / kNames[k]);
    }
  }
  return files[kind];
}

// CPU seconds used so far by this process and its ended children (the JPEG XR decodes), for
// the JPEG XR pair's manual timing: the process CPU clock leaves children out.
double CpuWithChildren() {
  rusage self, children;
  getrusage(RUSAGE_SELF, &self);
  getrusage(RUSAGE_CHILDREN, &children);
  auto sec = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
  return sec(self.ru_utime) + sec(self.ru_stime) + sec(children.ru_utime) + sec(children.ru_stime);
}

// The elapsed time of the timed part of each iteration, for the JPEG XR pair, whose manual time is
// CPU time: its mean is reported as the counter real_ms.
class TWallClock {
public:
  void Start() { fStart = std::chrono::steady_clock::now(); }
  void Stop() { fTotal += std::chrono::steady_clock::now() - fStart; }
  void SetCounter(benchmark::State& state) const {
    state.counters["real_ms"] = benchmark::Counter(std::chrono::duration<double, std::milli>(fTotal).count(),
                                                   benchmark::Counter::kAvgIterations);
  }

private:
  std::chrono::steady_clock::time_point fStart;
  std::chrono::steady_clock::duration fTotal{};
};

// TVantrixIO loading the file from memory, again and again, into the bitmap it keeps.
void AdapterLoad(benchmark::State& state, TCodecFile kind) {
  const std::vector<uint8_t>& file = CodecFile(kind);
  if (file.empty()) return state.SkipWithError("the encoder tool is missing");
  TVantrixIO io;
  TWallClock wall;
  for (auto _ : state) {
    const double cpu = CpuWithChildren();
    wall.Start();
    const bool loaded = io.LoadFromBuffer(file.data(), int64_t(file.size()));
    wall.Stop();
    if (kind == kJXR) state.SetIterationTime(CpuWithChildren() - cpu);
    if (!loaded) {
      state.SkipWithError(io.LoadError().c_str());
      break;
    }
    benchmark::DoNotOptimize(io.VXBitmap()->ScanLine(0));
    benchmark::ClobberMemory();
  }
  if (kind == kJXR) wall.SetCounter(state);
}

// ---- each library alone ------------------------------------------------------------------------

bool WebPAlone(const std::vector<uint8_t>& f) {
  int w = 0, h = 0;
  uint8_t* p = WebPDecodeBGR(f.data(), f.size(), &w, &h);
  benchmark::DoNotOptimize(p);
  WebPFree(p);
  return p != nullptr;
}

bool HeifAlone(const std::vector<uint8_t>& f) {
  heif_context* ctx = heif_context_alloc();
  heif_image_handle* h = nullptr;
  heif_image* img = nullptr;
  bool ok = heif_context_read_from_memory_without_copy(ctx, f.data(), f.size(), nullptr).code == heif_error_Ok &&
            heif_context_get_primary_image_handle(ctx, &h).code == heif_error_Ok &&
            heif_decode_image(h, &img, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr).code == heif_error_Ok;
  if (img) {
    int stride = 0;
    benchmark::DoNotOptimize(heif_image_get_plane_readonly(img, heif_channel_interleaved, &stride));
    heif_image_release(img);
  }
  if (h) heif_image_handle_release(h);
  heif_context_free(ctx);
  return ok;
}

struct TMem {
  const uint8_t* Data;
  size_t Size, Pos;
};
OPJ_SIZE_T MemRead(void* b, OPJ_SIZE_T n, void* u) {
  auto* m = static_cast<TMem*>(u);
  if (m->Pos >= m->Size) return OPJ_SIZE_T(-1);
  n = std::min<OPJ_SIZE_T>(n, m->Size - m->Pos);
  std::memcpy(b, m->Data + m->Pos, n);
  m->Pos += n;
  return n;
}
OPJ_OFF_T MemSkip(OPJ_OFF_T n, void* u) {
  auto* m = static_cast<TMem*>(u);
  m->Pos = size_t(std::clamp<int64_t>(int64_t(m->Pos) + n, 0, int64_t(m->Size)));
  return n;
}
OPJ_BOOL MemSeek(OPJ_OFF_T p, void* u) {
  auto* m = static_cast<TMem*>(u);
  if (p < 0 || size_t(p) > m->Size) return OPJ_FALSE;
  m->Pos = size_t(p);
  return OPJ_TRUE;
}

bool Jp2Alone(const std::vector<uint8_t>& f) {
  TMem m{f.data(), f.size(), 0};
  opj_codec_t* codec = opj_create_decompress(OPJ_CODEC_JP2);
  opj_dparameters_t p;
  opj_set_default_decoder_parameters(&p);
  opj_setup_decoder(codec, &p);
  opj_stream_t* s = opj_stream_create(64 * 1024, OPJ_TRUE);
  opj_stream_set_user_data(s, &m, nullptr);
  opj_stream_set_user_data_length(s, f.size());
  opj_stream_set_read_function(s, &MemRead);
  opj_stream_set_skip_function(s, &MemSkip);
  opj_stream_set_seek_function(s, &MemSeek);
  opj_image_t* img = nullptr;
  const bool ok = opj_read_header(s, codec, &img) && opj_decode(codec, s, img) && opj_end_decompress(codec, s);
  if (img) {
    benchmark::DoNotOptimize(img->comps[0].data);
    opj_image_destroy(img);
  }
  opj_stream_destroy(s);
  opj_destroy_codec(codec);
  return ok;
}

bool JxlAlone(const std::vector<uint8_t>& f, std::vector<uint8_t>& out) {
  JxlDecoder* dec = JxlDecoderCreate(nullptr);
  JxlDecoderSubscribeEvents(dec, JXL_DEC_BASIC_INFO | JXL_DEC_FULL_IMAGE);
  JxlDecoderSetInput(dec, f.data(), f.size());
  JxlDecoderCloseInput(dec);
  const JxlPixelFormat format = {3, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
  bool ok = false;
  for (;;) {
    const JxlDecoderStatus s = JxlDecoderProcessInput(dec);
    if (s == JXL_DEC_NEED_IMAGE_OUT_BUFFER) {
      size_t size = 0;
      JxlDecoderImageOutBufferSize(dec, &format, &size);
      out.resize(size);
      JxlDecoderSetImageOutBuffer(dec, &format, out.data(), out.size());
    } else if (s == JXL_DEC_FULL_IMAGE) {
      ok = true;
      break;
    } else if (s != JXL_DEC_BASIC_INFO) {
      break;
    }
  }
  JxlDecoderDestroy(dec);
  return ok;
}

bool JxrAlone(const std::vector<uint8_t>& f, std::vector<uint8_t>& out) {
  WMPStream* stream = nullptr;
  PKImageDecode* dec = nullptr;
  PKFormatConverter* conv = nullptr;
  bool ok = !Failed(CreateWS_Memory(&stream, const_cast<uint8_t*>(f.data()), f.size())) &&
            !Failed(PKImageDecode_Create_WMP(&dec)) && !Failed(dec->Initialize(dec, stream));
  if (ok) {
    I32 w = 0, h = 0;
    dec->GetSize(dec, &w, &h);
    out.resize(size_t(w) * 3 * ((size_t(h) + 15) / 16 * 16));
    const PKRect rect = {0, 0, w, h};
    ok = !Failed(PKCodecFactory_CreateFormatConverter(&conv)) &&
         !Failed(conv->Initialize(conv, dec, nullptr, GUID_PKPixelFormat24bppRGB)) &&
         !Failed(conv->Copy(conv, &rect, out.data(), U32(w) * 3));
  }
  if (conv) conv->Release(&conv);
  if (dec) dec->Release(&dec);
  if (stream) stream->Close(&stream);
  return ok;
}

void LibraryAlone(benchmark::State& state, TCodecFile kind) {
  const std::vector<uint8_t>& file = CodecFile(kind);
  if (file.empty()) return state.SkipWithError("the encoder tool is missing");
  std::vector<uint8_t> out;
  TWallClock wall;
  for (auto _ : state) {
    const double cpu = CpuWithChildren();
    wall.Start();
    bool ok = false;
    switch (kind) {
      case kWebP: ok = WebPAlone(file); break;
      case kHEIC:
      case kAVIF: ok = HeifAlone(file); break;
      case kJP2: ok = Jp2Alone(file); break;
      case kJXR: ok = JxrAlone(file, out); break;
      default: ok = JxlAlone(file, out); break;
    }
    wall.Stop();
    if (kind == kJXR) state.SetIterationTime(CpuWithChildren() - cpu);
    if (!ok) {
      state.SkipWithError("decode failed");
      break;
    }
    benchmark::ClobberMemory();
  }
  if (kind == kJXR) wall.SetCounter(state);
}

void BM_WebPAlone(benchmark::State& s) { LibraryAlone(s, kWebP); }
void BM_WebPLoad(benchmark::State& s) { AdapterLoad(s, kWebP); }
void BM_HeicAlone(benchmark::State& s) { LibraryAlone(s, kHEIC); }
void BM_HeicLoad(benchmark::State& s) { AdapterLoad(s, kHEIC); }
void BM_AvifAlone(benchmark::State& s) { LibraryAlone(s, kAVIF); }
void BM_AvifLoad(benchmark::State& s) { AdapterLoad(s, kAVIF); }
void BM_Jp2Alone(benchmark::State& s) { LibraryAlone(s, kJP2); }
void BM_Jp2Load(benchmark::State& s) { AdapterLoad(s, kJP2); }
void BM_JxlAlone(benchmark::State& s) { LibraryAlone(s, kJXL); }
void BM_JxlLoad(benchmark::State& s) { AdapterLoad(s, kJXL); }
void BM_JxrAlone(benchmark::State& s) { LibraryAlone(s, kJXR); }
void BM_JxrLoad(benchmark::State& s) { AdapterLoad(s, kJXR); }

// ---- detection of a file of none of these formats -------------------------------------------------

// 4 KB that pass no content test (no signature, no JPEG start among the first 150 bytes).
const std::vector<uint8_t>& Unknown() {
  static const std::vector<uint8_t> b = [] {
    std::vector<uint8_t> v(4096);
    for (size_t i = 0; i < v.size(); ++i) v[i] = uint8_t(0x20 + (i * 7) % 90);
    return v;
  }();
  return b;
}

void Detect(benchmark::State& state, const std::string& WICFileTypes) {
  const std::string old = VXGlobalSettings().WICFileTypes();
  VXGlobalSettings().SetWICFileTypes(WICFileTypes);
  TVXMemoryStream s(Unknown().data(), Unknown().size());
  for (auto _ : state) {
    if (VXDetectStreamFormat(s) != 0) {
      state.SkipWithError("the file was recognised");
      break;
    }
  }
  VXGlobalSettings().SetWICFileTypes(old);
}
void BM_DetectUnknownWithoutService(benchmark::State& s) { Detect(s, "-"); }
void BM_DetectUnknownWithService(benchmark::State& s) { Detect(s, VXPlatformCodecFileTypes()); }

}  // namespace

BENCHMARK(BM_WebPAlone)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_WebPLoad)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_HeicAlone)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_HeicLoad)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_AvifAlone)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_AvifLoad)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_Jp2Alone)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_Jp2Load)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_JxlAlone)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_JxlLoad)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
// The manual time of the JPEG XR pair is CPU time, the child's included; real_ms is the elapsed time.
BENCHMARK(BM_JxrAlone)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_JxrLoad)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_DetectUnknownWithoutService);
BENCHMARK(BM_DetectUnknownWithService);
