#pragma once
// The body of the clipboard-paste fuzzer, shared by fuzz_clipboard.cpp and the test that replays
// its corpus. The first byte of an input chooses the formats another program offers (bit 0 the
// raw record, bit 1 PNG, bit 2 BMP); the rest is the bytes offered under each of them. The paste
// runs into a bitmap that holds an image already. The checks: nothing is thrown; a failed paste
// gives a reason and leaves the image as it was; a successful one gives an image of at least one
// pixel. Faults (out-of-bounds access, leaks) are the sanitizers' to find. VXFuzzClipboardCheck
// returns null when everything held, else what failed.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bitmap/bitmap.h"
#include "codecs/clipboard/image_clipboard.h"
#include "platform/clipboard.h"
#include "platform/headless/memory_clipboard.h"

namespace vx {

// The longest input the fuzzer tries: small images in any of the three formats.
constexpr size_t kVXFuzzClipboardMaxInput = 8192;

inline const char* VXFuzzClipboardCheck(const uint8_t* Data, size_t Size) {
  if (Size < 1) return nullptr;
  TVXMemoryClipboardScope scope;
  const char* formats[] = {kVXClipboardRawFormat, kVXClipboardPNGFormat, kVXClipboardBMPFormat};
  for (int i = 0; i < 3; ++i)
    if (Data[0] & (1 << i)) scope.Clipboard.Publish(formats[i], std::vector<uint8_t>(Data + 1, Data + Size));
  TVXBitmap b(3, 2, vx24RGB);
  for (int y = 0; y < 2; ++y) std::memset(b.ScanLine(y), 40 + y, 9);
  std::string reason;
  bool ok = false;
  try {
    ok = VXPasteImageFromClipboard(b, &reason);
  } catch (...) {
    return "an exception left the paste";
  }
  if (ok) return b.Width() >= 1 && b.Height() >= 1 ? nullptr : "a paste that succeeded gave no image";
  if (reason.empty()) return "failure without a reason";
  if (b.Width() != 3 || b.Height() != 2 || b.PixelFormat() != vx24RGB) return "a failed paste changed the image";
  for (int y = 0; y < 2; ++y) {
    const auto* row = static_cast<const uint8_t*>(b.ScanLine(y));
    for (int i = 0; i < 9; ++i)
      if (row[i] != 40 + y) return "a failed paste changed the pixels";
  }
  return nullptr;
}

}  // namespace vx
