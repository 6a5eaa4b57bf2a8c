// "Other images" (id 99): the files of the library adapters that have no row of their own. Its
// extensions are the setting WICFileTypes (by default those the adapters list), its probe asks
// every adapter of id 99, and the adapters that serve it carry their own descriptors. Its writer
// is the writer of the adapter's descriptor whose extensions name the file being written; a save
// without a file name (into a stream or a buffer) takes the only such writer there is.
#include <string>

#include "base/text.h"
#include "codecs/adapters/platform_codecs.h"
#include "io/file_formats.h"
#include "io/format_descriptor.h"
#include "io/io_params.h"
#include "io/writer.h"

namespace vx {

namespace {
constexpr TVXDetectStep kOtherDetect[] = {
    {294, [](TVXStream& s, int64_t) { return VXPlatformCodecDetect(s, fftOtherWIC); }},
};

// Whether the wildcard list Patterns ("*.jxl;*.jxr") holds the extension Ext (".jxl"), in any case.
bool ListsExtension(const std::string& Patterns, const std::string& Ext) {
  const std::string list = ";" + text::LowerCase(Patterns) + ";";
  return !Ext.empty() && list.find(";*" + text::LowerCase(Ext) + ";") != std::string::npos;
}

void WriteOtherImage(TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress) {
  const std::string ext = VXExtractFileExt(IOParams.FileName());
  TVXWriteImageStream chosen = nullptr;
  int writers = 0;
  for (const TVXFormatDescriptor* d : VXFormatDescriptors()) {
    if (d->FileType != fftOtherWIC || !d->Adapter || !d->Write) continue;
    ++writers;
    if (ext.empty() ? writers == 1 : ListsExtension(d->Adapter->FileTypes, ext)) chosen = d->Write;
  }
  if (ext.empty() && writers > 1) chosen = nullptr;
  if (chosen) return chosen(Stream, Bitmap, IOParams, Progress);
  VXAbort(Progress, ext.empty() ? std::string("the file's format is not named: give the file name's extension")
                                : "this build cannot write \"" + ext + "\" files");
}
}  // namespace

extern constinit const TVXFormatDescriptor kOtherImagesFormat = {
    .FileType = fftOtherWIC,
    .FullName = "Other Windows Images",
    .Readable = true,
    .Writable = true,
    .Read = &VXReadPlatformCodecImage,
    .Write = &WriteOtherImage,
    .Detect = kOtherDetect,
    .LibraryAdapter = true,
};

}  // namespace vx
