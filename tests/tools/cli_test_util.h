#pragma once
// Shared by the tests of the `vantrix` command-line tool: the program's path, running it in a
// folder with its output caught, and writing input files.
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vx::test {

// The tool sits beside the test program's folder: <build>/tools/vantrix.
inline std::filesystem::path Tool() {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "tools" / "vantrix";
}

struct TRun {
  int status;
  std::string out, err;
};

inline std::string ReadFileText(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// Runs the tool inside `dir`, so that the arguments may name its files relatively.
inline TRun RunTool(const std::string& args, const std::filesystem::path& dir) {
  const std::filesystem::path o = dir / "stdout.txt", e = dir / "stderr.txt";
  const std::string cmd = "cd '" + dir.string() + "' && '" + Tool().string() + "' " + args + " >'" + o.string() +
                          "' 2>'" + e.string() + "'";
  const int raw = std::system(cmd.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFileText(o), ReadFileText(e)};
}

inline void WriteFileBytes(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace vx::test
