#pragma once
// What the JPEG 2000 reader and writer share of openjp2: owners of its handles, and its message
// handlers, the first error message being the reason of a failure.
#include <openjpeg.h>

#include <memory>
#include <string>

namespace vx {

// opj_codec_t and opj_stream_t are the same untyped pointer: one deleter each.
struct TVXOpjCodecFree {
  void operator()(opj_codec_t* c) const { opj_destroy_codec(c); }
};
struct TVXOpjStreamFree {
  void operator()(opj_stream_t* s) const { opj_stream_destroy(s); }
};
struct TVXOpjImageFree {
  void operator()(opj_image_t* i) const { opj_image_destroy(i); }
};
using TVXOpjCodec = std::unique_ptr<opj_codec_t, TVXOpjCodecFree>;
using TVXOpjStream = std::unique_ptr<opj_stream_t, TVXOpjStreamFree>;
using TVXOpjImage = std::unique_ptr<opj_image_t, TVXOpjImageFree>;

// Sends the codec's errors to Error (the first one kept, without its line end) and drops its
// warnings and information.
inline void VXOpjKeepFirstError(opj_codec_t* Codec, std::string& Error) {
  opj_set_error_handler(
      Codec,
      [](const char* Msg, void* User) {
        auto* e = static_cast<std::string*>(User);
        if (!e->empty() || !Msg) return;
        *e = Msg;
        while (!e->empty() && (e->back() == '\n' || e->back() == ' ')) e->pop_back();
      },
      &Error);
  opj_set_warning_handler(Codec, [](const char*, void*) {}, nullptr);
  opj_set_info_handler(Codec, [](const char*, void*) {}, nullptr);
}

}  // namespace vx
