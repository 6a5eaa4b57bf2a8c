// The child process a crash-prone library decodes in: how each way of ending reaches the parent,
// and what the parent reads of the child's output.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

#include "codecs/adapters/child_decode.h"

using namespace vx;

namespace {

TVXChildOutcome RunChild(const std::function<std::string()>& Decode, int64_t TimeoutMs = 20000, bool* Aborting = nullptr) {
  TProgressRec progress;
  progress.Aborting = Aborting;
  return VXRunChildDecode(Decode, TimeoutMs, progress);
}

}  // namespace

// What the child writes into the shared output is there for the parent; what it writes into its
// own memory is not.
TEST(ChildDecode, OutputReachesTheParentThroughTheSharedMapping) {
  TVXSharedOutput out(4096);
  ASSERT_NE(out.Data(), nullptr);
  int local = 1;
  const TVXChildOutcome r = RunChild([&] {
    for (size_t i = 0; i < out.Size(); ++i) out.Data()[i] = uint8_t(i * 7);
    local = 2;
    return std::string();
  });
  EXPECT_EQ(r.Kind, TVXChildOutcome::Done) << r.Text;
  for (size_t i = 0; i < out.Size(); ++i) ASSERT_EQ(out.Data()[i], uint8_t(i * 7)) << i;
  EXPECT_EQ(local, 1);
}

// Mapping the pages at once changes no byte: what the parent wrote before the fork and what the
// child writes after its populate are both there when the parent has populated for reading.
TEST(ChildDecode, PopulatedOutputKeepsWhatEitherSideWrote) {
  TVXSharedOutput out(5 * 4096 + 100);
  ASSERT_NE(out.Data(), nullptr);
  const size_t half = out.Size() / 2;
  for (size_t i = 0; i < half; ++i) out.Data()[i] = uint8_t(i * 5 + 1);
  const TVXChildOutcome r = RunChild([&] {
    out.Populate(true);
    for (size_t i = half; i < out.Size(); ++i) out.Data()[i] = uint8_t(i * 3 + 2);
    return std::string();
  });
  EXPECT_EQ(r.Kind, TVXChildOutcome::Done) << r.Text;
  out.Populate(false);
  for (size_t i = 0; i < out.Size(); ++i) ASSERT_EQ(out.Data()[i], i < half ? uint8_t(i * 5 + 1) : uint8_t(i * 3 + 2)) << i;
}

// Each way the child ends, as the parent learns it; the parent goes on after every one.
TEST(ChildDecode, EveryEndOfTheChildIsReported) {
  const struct {
    const char* Name;
    std::function<std::string()> Decode;
    TVXChildOutcome::TKind Kind;
    const char* Text;
  } cases[] = {
      {"error", [] { return std::string("bad \x01 data"); }, TVXChildOutcome::Failed, "bad   data"},
      {"abort", []() -> std::string { std::abort(); }, TVXChildOutcome::Crashed, "signal 6 SIGABRT"},
      {"segv", []() -> std::string { std::raise(SIGSEGV); return "unreached"; }, TVXChildOutcome::Crashed,
       "signal 11 SIGSEGV"},
      {"exit", []() -> std::string { std::_Exit(3); }, TVXChildOutcome::Crashed, "exit code 3"},
      {"exit 0", []() -> std::string { std::_Exit(0); }, TVXChildOutcome::Crashed, "it ended without a result"},
      {"throw", []() -> std::string { throw 1; }, TVXChildOutcome::Failed, "the decode failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TVXChildOutcome r = RunChild(c.Decode);
    EXPECT_EQ(r.Kind, c.Kind);
    EXPECT_EQ(r.Text, c.Text);
  }
}

// A child that never ends is killed when its time is up, or as soon as the load is stopped.
TEST(ChildDecode, AHungChildIsKilled) {
  auto hang = []() -> std::string {
    for (;;) pause();
  };
  EXPECT_EQ(RunChild(hang, 300).Kind, TVXChildOutcome::TimedOut);
  bool aborting = true;
  EXPECT_EQ(RunChild(hang, 600000, &aborting).Kind, TVXChildOutcome::Stopped);
}
