/*
 * Builds the service's adapter list once from the format descriptors and routes detection, writer
 * lookup and decoding through it. Detection reads a small head of the stream and asks only the
 * probes of one registry id. Decoding picks the first adapter whose probe accepts the data's
 * leading bytes and runs its Decode inside the reader guard. Every function here shares the one
 * list, fixed at its first use.
 */
#include "codecs/adapters/platform_codecs.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "base/stream.h"
#include "io/adapter_writer.h"
#include "io/file_formats.h"
#include "io/format_descriptor.h"
#include "settings/global_settings.h"

namespace vx {

const std::vector<const TVXPlatformCodec*>& VXPlatformCodecList() {
  // Built on the first call and kept: an adapter carried by several descriptors appears once, at
  // its first descriptor's place.
  static const std::vector<const TVXPlatformCodec*> list = [] {
    std::vector<const TVXPlatformCodec*> adapters;
    for (const TVXFormatDescriptor* d : VXFormatDescriptors())
      if (d->Adapter && std::find(adapters.begin(), adapters.end(), d->Adapter) == adapters.end())
        adapters.push_back(d->Adapter);
    return adapters;
  }();
  return list;
}

bool VXPlatformCodecServiceAvailable() { return !VXPlatformCodecList().empty(); }
bool VXLibraryAdaptersAvailable() { return VXPlatformCodecServiceAvailable(); }

std::string VXPlatformCodecFileTypes() {
  std::string types;
  for (const TVXPlatformCodec* c : VXPlatformCodecList()) {
    // Adapters that list no extension are skipped, so the joined text gets no empty entry between
    // separators.
    if (!*c->FileTypes) continue;
    if (!types.empty()) types += ';';
    types += c->FileTypes;
  }
  return types;
}

std::string VXDefaultWICFileTypes() { return VXPlatformCodecFileTypes(); }

int32_t VXLibraryAdapterWriterType(const std::string& Extension) {
  // The ';' added to both the mask and the listed text stops a shorter extension matching a longer
  // one: "*.jp;" is not found in "*.jp2;*.jxl;". Both are lowered, so "JXL" matches "*.jxl".
  std::string mask = "*." + Extension + ";";
  std::transform(mask.begin(), mask.end(), mask.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  for (const TVXFormatDescriptor* d : VXFormatDescriptors()) {
    // The first descriptor in list order with a name, a writer and an adapter listing the
    // extension gives the id; 0 when none does.
    if (!d->FullName || !d->Write || !d->Adapter) continue;
    std::string listed = std::string(d->Adapter->FileTypes) + ";";
    std::transform(listed.begin(), listed.end(), listed.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (listed.find(mask) != std::string::npos) return d->FileType;
  }
  return 0;
}

const TVXPlatformCodec* VXPlatformCodecFor(const uint8_t* Head, size_t Len) {
  // List order decides when more than one probe would accept the bytes.
  for (const TVXPlatformCodec* c : VXPlatformCodecList())
    if (c->Probe(Head, Len)) return c;
  return nullptr;
}

bool VXPlatformCodecProbe(TVXStream& Stream, int32_t FileType) {
  // Only the adapters of that id look, and nothing is read for an id without one (32): detection
  // of a file that is none of these formats stays a few small reads.
  const auto& list = VXPlatformCodecList();
  if (std::none_of(list.begin(), list.end(), [&](const TVXPlatformCodec* c) { return c->FileType == FileType; }))
    return false;
  // A short file gives fewer than kVXCodecProbeBytes, and probes are told how many; a failed or
  // empty read answers false.
  uint8_t head[kVXCodecProbeBytes];
  const int64_t got = Stream.Read(head, sizeof(head));
  if (got <= 0) return false;
  for (const TVXPlatformCodec* c : list)
    if (c->FileType == FileType && c->Probe(head, static_cast<size_t>(got))) return true;
  return false;
}

bool VXPlatformCodecDetect(TVXStream& Stream, int32_t FileType) {
  // The setting is checked first, so with "-" the stream is never read.
  return VXGlobalSettings().WICFileTypes() != "-" && VXPlatformCodecProbe(Stream, FileType);
}

void VXPlatformCodecDecode(const uint8_t* Data, size_t Size, TVXBitmap& Bitmap, TIOParams& IOParams,
                           TProgressRec& Progress, bool Preview) {
  // Probes see at most kVXCodecProbeBytes, matching what detection showed them, while Decode gets
  // the whole data.
  const TVXPlatformCodec* c = VXPlatformCodecFor(Data, std::min(Size, kVXCodecProbeBytes));
  if (!c) {
    VXAbort(Progress, "no codec of this system reads the image");
    return;
  }
  VXGuardReader(Progress, [&] { c->Decode(Data, Size, Bitmap, IOParams, Progress, Preview); });
}

void VXReadPlatformCodecImage(TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& IOParams,
                              TProgressRec& Progress, bool Preview) {
  VXGuardReader(Progress, [&] {
    // The libraries decode from memory: the rest of the stream is read once (a memory stream
    // is used where it lies).
    const int64_t pos = Stream.Position();
    // Only the bytes from the current position on belong to the image, so a reader that already
    // consumed a prefix is respected.
    const int64_t size = Stream.Size() - pos;
    if (size <= 0) {
      VXAbort(Progress, "the file is empty");
      return;
    }
    // A memory stream's bytes are decoded in place, starting pos bytes into its memory, with no
    // copy.
    if (auto* mem = dynamic_cast<TVXMemoryStream*>(&Stream)) {
      VXPlatformCodecDecode(mem->Memory() + pos, static_cast<size_t>(size), Bitmap, IOParams, Progress, Preview);
      return;
    }
    std::vector<uint8_t> data(static_cast<size_t>(size));
    const int64_t got = Stream.Read(data.data(), size);
    if (got <= 0) {
      VXAbort(Progress, "the file could not be read");
      return;
    }
    // A short read shrinks the buffer to what arrived: asking for 1000 bytes and getting 600
    // decodes those 600.
    data.resize(static_cast<size_t>(got));
    VXPlatformCodecDecode(data.data(), data.size(), Bitmap, IOParams, Progress, Preview);
  });
}

}  // namespace vx
