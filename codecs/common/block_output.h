#pragma once
// The output of a writer that encodes its file into memory a block at a time: the encoder asks
// for room, fills it, and each full block goes to the stream in one call. Few calls on the stream,
// and a block still in the processor's cache when the stream copies it (a file stream hands a
// large block to the system without copying it again).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/stream.h"

namespace vx {

class TVXBlockOutput {
public:
  TVXBlockOutput(TVXStream& Stream, size_t BlockBytes) : fStream(Stream), fBlock(BlockBytes) {}

  // Room for Count more bytes at the end of the block (the block is written out first when it
  // lacks the room); Advance(Count) then keeps them.
  uint8_t* Room(size_t Count) {
    if (fUsed + Count > fBlock.size()) {
      Flush();
      if (Count > fBlock.size()) fBlock.resize(Count);
    }
    return fBlock.data() + fUsed;
  }
  void Advance(size_t Count) { fUsed += Count; }
  void Put(const std::string& Text) {
    std::memcpy(Room(Text.size()), Text.data(), Text.size());
    Advance(Text.size());
  }
  // Writes what the block holds (a stream that refuses bytes raises EVXException).
  void Flush() {
    if (fUsed) fStream.WriteBuffer(fBlock.data(), static_cast<int64_t>(fUsed));
    fUsed = 0;
  }

private:
  TVXStream& fStream;
  std::vector<uint8_t> fBlock;
  size_t fUsed = 0;
};

}  // namespace vx
