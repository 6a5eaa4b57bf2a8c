#pragma once
// For the readers' hostile-file tests: one read of a file by a reader of the reader table on a
// small memory budget, with the bytes it takes from its stream counted (the work a read does
// grows with them), and the check that a table of hostile files is kept among a fuzzer's seeds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/stream.h"
#include "bitmap/bitmap.h"
#include "io/file_formats.h"
#include "io/io_params.h"
#include "io/reader.h"
#include "tests/test_files.h"

namespace vx::test {

// A read-only stream over bytes that counts the bytes read from it (the bytes must outlive it).
class TCountingStream : public TVXMemoryStream {
public:
  explicit TCountingStream(const std::vector<uint8_t>& Data) : TVXMemoryStream(Data.data(), Data.size()) {}
  int64_t Read(void* Buffer, int64_t Count) override {
    const int64_t n = TVXMemoryStream::Read(Buffer, Count);
    BytesRead += std::max<int64_t>(n, 0);
    return n;
  }
  int64_t BytesRead = 0;
};

// One read of File by the reader of FileType with a memory budget of Budget bytes. Set Params
// before Run.
struct TBudgetedRead {
  TBudgetedRead(const std::vector<uint8_t>& File, int64_t Budget) : Stream(File) {
    Progress.Aborting = &Aborting;
    Progress.MemoryLimit = Budget;
  }
  TBudgetedRead(const TBudgetedRead&) = delete;
  TBudgetedRead& operator=(const TBudgetedRead&) = delete;

  // True when the read succeeded; Reason() says why it did not.
  bool Run(int32_t FileType, bool Preview = false) {
    VXRunReader(VXBuiltinReadFunction(FileType), Stream, Bitmap, Params, Progress, Preview);
    return !Aborting;
  }
  const std::string& Reason() const { return Progress.AbortReason; }

  // The registry first: its start-up installs the LZW decoders the parameters record takes.
  bool Registry = (VXInitializeFileFormats(), true);
  TCountingStream Stream;
  TVXBitmap Bitmap;
  TIOParams Params;
  bool Aborting = false;
  TProgressRec Progress;
};

// Every file of Files (name, bytes) is a seed of the named fuzzer, as fuzz/corpus/<Corpus>/
// hostile_<name><Extension>. With VX_WRITE_FUZZ_SEEDS set in the environment the seeds are
// written from the table instead.
inline void ExpectHostileSeeds(const char* Corpus, const char* Extension,
                               const std::vector<std::pair<std::string, std::vector<uint8_t>>>& Files) {
  const bool write = std::getenv("VX_WRITE_FUZZ_SEEDS") != nullptr;
  for (const auto& [name, bytes] : Files) {
    const std::filesystem::path path = FuzzCorpusDir(Corpus) / ("hostile_" + name + Extension);
    if (write) {
      std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
      continue;
    }
    EXPECT_TRUE(ReadFileBytes(path) == bytes) << path << " differs from the hostile file " << name
                                              << " (VX_WRITE_FUZZ_SEEDS=1 writes the seeds again)";
  }
}

}  // namespace vx::test
