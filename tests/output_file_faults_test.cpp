// Faults a real file system shows rarely and a test cannot provoke from outside: close() reporting
// a write the file system deferred (NFS, a full quota), and a signal arriving while the file is
// being written. This test binary's own close() stands in for the system's, so that both happen
// at the one moment that matters: the close of the temporary file.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/files/output_file.h"
#include "run_binary.h"

namespace {

enum class AtClose { Nothing, Fail, RaiseSignal };
std::atomic<AtClose> g_at_close{AtClose::Nothing};
std::atomic<int> g_signal_at_close{SIGTERM};
char g_temporary[PATH_MAX];             // the temporary file being closed
std::atomic<int> g_temporary_seen{-1};  // at the signal: 1 if it was still there, 0 if not

bool isTemporaryFile(int fd, char* path, std::size_t size) {
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t length = ::readlink(link.c_str(), path, size - 1);
  if (length < 0) return false;
  path[length] = '\0';
  return std::strstr(path, ".part-") != nullptr;
}

void noteTemporaryAtSignal(int) {
  const int saved_errno = errno;
  g_temporary_seen = ::access(g_temporary, F_OK) == 0 ? 1 : 0;
  errno = saved_errno;
}

}  // namespace

extern "C" int close(int fd) {
  using Close = int (*)(int);
  static const auto real = reinterpret_cast<Close>(::dlsym(RTLD_NEXT, "close"));
  const AtClose at_close = g_at_close;
  if (at_close == AtClose::Nothing || !isTemporaryFile(fd, g_temporary, sizeof g_temporary)) {
    return real(fd);
  }
  const int result = real(fd);
  if (at_close == AtClose::Fail) {
    errno = EIO;
    return -1;
  }
  std::raise(g_signal_at_close);
  return result;
}

namespace chroma80 {
namespace {

namespace fs = std::filesystem;
using testing::bytesOf;
using testing::namesIn;

struct AtCloseFor {
  explicit AtCloseFor(AtClose what) { g_at_close = what; }
  ~AtCloseFor() { g_at_close = AtClose::Nothing; }
};

TEST(OutputFile, AnErrorThatCloseReportsIsAFailedWriteAndTheOldFileStays) {
  const std::string dir = testing::makeTempDir();
  std::ofstream(dir + "/screen.png") << "the older picture";
  const AtCloseFor failing(AtClose::Fail);
  try {
    writeWholeFile(dir + "/screen.png", bytesOf("new"));
    ADD_FAILURE() << "the write passed for complete";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(error.what(), "cannot write " + dir + "/screen.png: Input/output error");
  }
  EXPECT_EQ(testing::readFile(dir + "/screen.png"), "the older picture");
  EXPECT_EQ(namesIn(dir), std::vector<std::string>{"screen.png"});
}

// A signal that ends the program waits until the temporary file has its name: none is left. Any
// of the ending signals, the real-time ones included.
TEST(OutputFile, ASignalDuringTheWriteIsTakenOnlyOnceTheFileIsWhole) {
  for (const int signal_number : {SIGTERM, SIGHUP, SIGIO, SIGPWR, SIGRTMIN, SIGRTMAX}) {
    SCOPED_TRACE(::strsignal(signal_number));
    const std::string dir = testing::makeTempDir();
    struct sigaction note {
    }, before{};
    note.sa_handler = noteTemporaryAtSignal;
    ::sigaction(signal_number, &note, &before);
    g_temporary_seen = -1;
    g_signal_at_close = signal_number;
    {
      const AtCloseFor raising(AtClose::RaiseSignal);
      writeWholeFile(dir + "/screen.bin", bytesOf("whole"));
    }
    ::sigaction(signal_number, &before, nullptr);
    EXPECT_EQ(g_temporary_seen, 0) << "the signal came while " << g_temporary << " was there";
    EXPECT_EQ(testing::readFile(dir + "/screen.bin"), "whole");
    EXPECT_EQ(namesIn(dir), std::vector<std::string>{"screen.bin"});
  }
}

}  // namespace
}  // namespace chroma80
