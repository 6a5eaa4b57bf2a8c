#include "codecs/adapters/child_decode.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

// Present when a sanitizer runtime is linked in (the fuzz build): the function its reports call
// before the process ends, which a fuzzer uses to save the input as a crash.
extern "C" void __sanitizer_set_death_callback(void (*Callback)(void)) __attribute__((weak));

namespace vx {

TVXSharedOutput::TVXSharedOutput(size_t Bytes) {
  if (Bytes == 0) return;
  void* p = mmap(nullptr, Bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return;
  fData = static_cast<uint8_t*>(p);
  fSize = Bytes;
}

TVXSharedOutput::~TVXSharedOutput() {
  if (fData) munmap(fData, fSize);
}

void TVXSharedOutput::Populate(bool ForWriting) const {
#if defined(MADV_POPULATE_READ) && defined(MADV_POPULATE_WRITE)
  if (fData) madvise(fData, fSize, ForWriting ? MADV_POPULATE_WRITE : MADV_POPULATE_READ);
#else
  (void)ForWriting;
#endif
}

namespace {

// The descriptor the child writes its error to.
constexpr int kResultFd = 3;
// The longest error text kept from a child.
constexpr size_t kMaxText = 512;

void WriteAll(int Fd, const char* Text, size_t Len) {
  while (Len > 0) {
    const ssize_t n = write(Fd, Text, Len);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    Text += n;
    Len -= size_t(n);
  }
}

// The child's side: cut it loose from the parent's handlers and files, decode, report, end.
[[noreturn]] void RunChild(int WriteFd, const std::function<std::string()>& Decode) {
  // The pipe's write end becomes descriptor 3; every other descriptor above it is closed, so the
  // child holds no pipe of another decode running in another thread (whose end it would delay).
  if (WriteFd != kResultFd) {
    if (dup2(WriteFd, kResultFd) < 0) _exit(120);
  }
  fcntl(kResultFd, F_SETFD, 0);
  close_range(kResultFd + 1, ~0U, 0);
  const int null = open("/dev/null", O_RDWR);
  if (null >= 0) {
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    if (null > kResultFd) close(null);
  }
  // A fault ends the child by its signal, with no core file and none of the parent's handlers.
  struct sigaction dfl;
  std::memset(&dfl, 0, sizeof dfl);
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  for (int s : {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL, SIGTRAP, SIGSYS}) sigaction(s, &dfl, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  const struct rlimit noCore = {0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  if (__sanitizer_set_death_callback) __sanitizer_set_death_callback(nullptr);
  prctl(PR_SET_PDEATHSIG, SIGKILL);  // the child does not outlive the parent

  std::string error;
  try {
    error = Decode();
  } catch (const std::bad_alloc&) {
    error = "out of memory";
  } catch (...) {
    error = "the decode failed";
  }
  // The result: 'D' when done, else 'F' and the error. A child that ends without it (the library
  // ended the process itself) did not finish.
  error = (error.empty() ? "D" : "F") + error;
  WriteAll(kResultFd, error.data(), std::min(error.size(), kMaxText));
  _exit(0);
}

// Printable characters of a child's text only: it comes from a process the file may have taken over.
std::string Printable(const std::string& Text) {
  std::string s;
  for (char c : Text) s += (c >= 0x20 && c < 0x7F) ? c : ' ';
  return s;
}

}  // namespace

TVXChildOutcome VXRunChildDecode(const std::function<std::string()>& Decode, int64_t TimeoutMs,
                                 const TProgressRec& Progress) {
  TVXChildOutcome r;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    r.Text = std::strerror(errno);
    return r;
  }
  const pid_t pid = fork();
  if (pid < 0) {
    r.Text = std::strerror(errno);
    close(fds[0]);
    close(fds[1]);
    return r;
  }
  if (pid == 0) RunChild(fds[1], Decode);
  close(fds[1]);

  // The child's text until its end of the pipe closes (it ended), the time is up, or the load is
  // stopped. The abort flag is looked at every 100 ms.
  using TClock = std::chrono::steady_clock;
  const TClock::time_point deadline = TClock::now() + std::chrono::milliseconds(TimeoutMs);
  std::string text;
  bool killed = false;
  for (;;) {
    if (VXAborted(Progress)) {
      r.Kind = TVXChildOutcome::Stopped;
      killed = true;
      break;
    }
    const int64_t left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now()).count();
    if (left <= 0) {
      r.Kind = TVXChildOutcome::TimedOut;
      killed = true;
      break;
    }
    pollfd p = {fds[0], POLLIN, 0};
    const int n = poll(&p, 1, static_cast<int>(std::min<int64_t>(left, 100)));
    if (n == 0 || (n < 0 && errno == EINTR)) continue;
    char buffer[256];
    const ssize_t got = n < 0 ? -1 : read(fds[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(buffer, std::min(size_t(got), kMaxText - std::min(kMaxText, text.size())));
  }
  close(fds[0]);
  if (killed) kill(pid, SIGKILL);
  int status = 0;
  pid_t waited;
  do {
    waited = waitpid(pid, &status, 0);
  } while (waited < 0 && errno == EINTR);
  if (killed) return r;
  // Without the child's status (SIGCHLD ignored by the application), its result byte tells.
  if (waited == pid && WIFSIGNALED(status)) {
    r.Kind = TVXChildOutcome::Crashed;
    const int sig = WTERMSIG(status);
    const char* name = sigabbrev_np(sig);
    r.Text = "signal " + std::to_string(sig) + (name ? std::string(" SIG") + name : std::string());
  } else if (waited == pid && WIFEXITED(status) && WEXITSTATUS(status) != 0) {
    r.Kind = TVXChildOutcome::Crashed;
    r.Text = "exit code " + std::to_string(WEXITSTATUS(status));
  } else if (text == "D") {
    r.Kind = TVXChildOutcome::Done;
  } else if (!text.empty() && text[0] == 'F') {
    r.Kind = TVXChildOutcome::Failed;
    r.Text = Printable(text.substr(1));
  } else {
    r.Kind = TVXChildOutcome::Crashed;
    r.Text = "it ended without a result";
  }
  return r;
}

}  // namespace vx
