/*
 * Runs shell command lines for tests and hands back their exit status and output, with small
 * helpers for files, waiting and temporary directories. Each run gets its own directory, where
 * input is written to a file, the command is redirected to and from files, and the results are
 * read back before the directory goes. Directories are also registered in one process-wide list,
 * which is emptied from disk at normal exit.
 */
#include "run_binary.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace chroma80::testing {

std::string readFile(const std::string& path) {
  // A file that cannot be opened gives an empty string, not an error.
  std::ifstream file(path, std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds bound) {
  const auto until = std::chrono::steady_clock::now() + bound;
  while (!condition()) {
    // Tested after the condition, so even a zero bound checks once.
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

namespace {

// The directories this test program made, removed when it ends: by the process that made them,
// never by a child forked from it that ends by exit().
class MadeDirectories {
 public:
  MadeDirectories(const MadeDirectories&) = delete;
  MadeDirectories& operator=(const MadeDirectories&) = delete;
  static MadeDirectories& ofThisProgram() {
    static MadeDirectories made;
    return made;
  }
  void add(const std::string& dir) {
    const std::lock_guard lock(mutex_);
    dirs_.push_back(dir);
  }
  ~MadeDirectories() {
    if (::getpid() != owner_) return;
    for (const std::string& dir : dirs_) {
      std::error_code ignored;  // what cannot go stays, as it would without this
      std::filesystem::remove_all(dir, ignored);
    }
  }

 private:
  MadeDirectories() = default;
  const pid_t owner_ = ::getpid();
  std::mutex mutex_;
  std::vector<std::string> dirs_;
};

}  // namespace

std::string makeTempDir() {
  std::string pattern = "/tmp/chroma80-test-XXXXXX";
  // mkdtemp replaces the X's in place, so pattern then holds the real name.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  MadeDirectories::ofThisProgram().add(pattern);
  return pattern;
}

std::vector<std::string> namesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The span only views text, which must outlive it.
std::span<const std::uint8_t> bytesOf(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

BinaryRun runChroma80(const std::string& arguments, const std::string& input) {
  return runShell("\"$CHROMA80\" " + arguments, input);
}

BinaryRun runShell(const std::string& command, const std::string& input) {
  const std::string dir = makeTempDir();
  // The temporary stream closes at the semicolon, so the input is on disk before the shell starts.
  std::ofstream(dir + "/in", std::ios::binary) << input;
  // The parentheses make the redirections cover a whole command list, such as "a; b", not just its
  // last command.
  const std::string shell_line = "cd " + dir +
                                 " && CHROMA80=" CHROMA80_BINARY " && export CHROMA80 && (" +
                                 command + ") < in > out 2> err";
  const int status = std::system(shell_line.c_str());
  // -1 means the shell did not exit normally or could not be started.
  BinaryRun run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(dir + "/out"),
                readFile(dir + "/err")};
  std::filesystem::remove_all(dir);
  return run;
}

}  // namespace chroma80::testing
