// The two folders the tests read from, fixed when the test program is configured.
#include "tests/test_files.h"

namespace vx::test {

const char* TestDataDir() { return VX_TEST_DATA_DIR; }
const char* CorpusDir() { return VX_CORPUS_DIR; }

}  // namespace vx::test
