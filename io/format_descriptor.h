#pragma once
// A format's description of itself: everything the library needs to know of a file format, given
// once, in the format's folder under codecs/. One list names the descriptors (defined in codecs/,
// reached through VXFormatDescriptors below); the registry's rows and their order, detection's
// content tests and their order, FileTypeStr, the command-line tool's parameter prefix and the
// desktop entry's MIME types are all taken from it. io/ knows the formats only through this.
#include <cstdint>
#include <span>
#include <string>

#include "io/file_formats.h"
#include "io/read_layers.h"
#include "io/reader.h"
#include "io/writer.h"

namespace vx {

class TVXStream;
class TIOParams;
struct TVXPlatformCodec;

// ---- detection ---------------------------------------------------------------------------------
// A content test: true when the stream holds the format from its position. TotalSize is the
// stream's whole size (not the bytes after the position). It puts the position back.
using TVXProbeStream = bool (*)(TVXStream& Stream, int64_t TotalSize);

// Where a test runs in detection: the lowest Order first. The header tests (below
// kVXDetectPlugIns) run on a buffered stream and read a few bytes each; then the plug-ins'
// TryFunction tests run in registry order; then the slow probes (above kVXDetectPlugIns: the
// camera-raw engine, the library adapters), each from the entry position.
constexpr int kVXDetectPlugIns = 270;
struct TVXDetectStep {
  int Order;
  TVXProbeStream Probe;
};

// ---- descriptor --------------------------------------------------------------------------------
struct TVXFormatDescriptor {
  int32_t FileType = fftUnknown;  // the registry id
  // The registry row's display name; null: the descriptor has no row of its own. It then only
  // adds to its id what it carries (the AVI test, a library adapter behind id 99).
  const char* FullName = nullptr;
  // Upper-case extensions separated by ";", as stored in the row; a "*." before each is removed
  // (the camera-raw list is kept in a dialog filter's wildcard form). May be empty.
  const char* Extensions = "";
  // The shared-mime-info names of its files, separated by ";": the desktop entry lists those of
  // every readable format. Empty: none registered.
  const char* MimeTypes = "";
  TPreviewParams DialogPage = {};
  // Whether the row has a ReadFunction / WriteFunction at all: Read / Write when given, else the
  // placeholders that fail a load or a save with a reason.
  bool Readable = false;
  bool Writable = false;
  TVXReadImageStream Read = nullptr;
  TVXReadLayersStream ReadLayers = nullptr;  // the file's layers (PSD), or null
  TVXWriteImageStream Write = nullptr;
  // Writes a file of several images (an animation's frames, a document's pages), or null: the
  // format then holds one image.
  TVXWriteImagesStream WriteImages = nullptr;
  // The prefix of its fields in the parameters record ("TIFF_"), or null.
  const char* ParamPrefix = nullptr;
  // What FileTypeStr adds inside the brackets after the extension ("LZW"); null: nothing.
  std::string (*Describe)(const TIOParams& Params) = nullptr;
  // Its content tests, each at its place in detection.
  std::span<const TVXDetectStep> Detect = {};
  // Served by the library adapters: the row is registered only when they exist and WICFileTypes
  // is not "-" (VXPlatformCodecsAvailable).
  bool LibraryAdapter = false;
  // The library adapter that decodes its files (codecs/adapters/platform_codecs.h), or null. The
  // adapters' service is made of those the descriptors carry, in list order; io/ never looks in.
  const TVXPlatformCodec* Adapter = nullptr;
};

// Every descriptor of this build, in registry order. Defined by the list of formats
// (codecs/format_list.cpp): the one place that names every format.
std::span<const TVXFormatDescriptor* const> VXFormatDescriptors();

// The descriptor of an id's row (the first one with a name), else the first with that id; null
// for 0 and for an id no descriptor has.
const TVXFormatDescriptor* VXFormatDescriptorOf(int32_t FileType);

// The parameters-record prefix of an id's fields ("TIFF_"), or null.
const char* VXFormatParamPrefix(int32_t FileType);

}  // namespace vx
