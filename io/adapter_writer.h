#pragma once
// A hook into the library adapters (codecs/adapters), which io/ does not include: which format
// writes the files of an extension that "Other images" (id 99) reads.
#include <cstdint>
#include <string>

namespace vx {

// The row that writes the files of an extension (without its dot, any case) of "Other images":
// the format whose library adapter lists the extension and which has a writer of its own ("avif":
// HEIF); 0 when none. Defined by the adapters (codecs/adapters/platform_codecs.cpp).
int32_t VXLibraryAdapterWriterType(const std::string& Extension);

}  // namespace vx
