#pragma once
// Format detection: which registered format a stream or file holds, decided by its content; for
// files the answer is then reconciled with the extension under one of three policies.
#include <cstdint>
#include <string>

#include "base/stream.h"

namespace vx {

enum TVXDetectMode : uint8_t {
  dmContentOnly,        // the content decides; the extension only settles camera-raw and plug-in formats
  dmVerifyExtension,    // the content must agree with the extension, else 0
  dmExtensionFallback,  // the content decides; when it cannot, the extension does
};

// The format id of the content from the stream's current position on (0: not recognised). The
// size conditions of the tests compare with the stream's whole size. The position on return is
// the position on entry. Never throws: a failing read or a test that throws gives 0.
int32_t VXDetectStreamFormat(TVXStream& Stream);

// The format id of a file under an extension policy. An empty name, a missing file or a directory
// gives 0 without opening anything; a file that cannot be opened or read counts as content 0.
int32_t VXDetectFileFormat(const std::string& FileName, TVXDetectMode Mode = dmContentOnly);

}  // namespace vx
