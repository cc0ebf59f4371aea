#include "run_binary.h"

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace chroma80::testing {

std::string readFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

std::string makeTempDir() {
  std::string pattern = "/tmp/chroma80-test-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

BinaryRun runChroma80(const std::string& arguments, const std::string& input) {
  const std::string dir = makeTempDir();
  std::ofstream(dir + "/in", std::ios::binary) << input;
  const std::string command =
      "cd " + dir + " && " CHROMA80_BINARY " " + arguments + " < in > out 2> err";
  const int status = std::system(command.c_str());
  BinaryRun run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(dir + "/out"),
                readFile(dir + "/err")};
  std::system(("rm -rf " + dir).c_str());
  return run;
}

}  // namespace chroma80::testing
