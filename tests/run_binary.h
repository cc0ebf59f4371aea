// Runs the real chroma80 binary with arguments and standard input, capturing what it prints.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace chroma80::testing {

struct BinaryRun {
  int exit_status;
  std::string out;
  std::string err;
};

// arguments are passed through the shell as they stand.
BinaryRun runChroma80(const std::string& arguments, const std::string& input = "");

// Runs a shell command line as runChroma80 runs the binary, in a fresh directory, with standard
// input, output and error taken from there unless the command redirects them itself; $CHROMA80
// names the binary.
BinaryRun runShell(const std::string& command, const std::string& input = "");

std::string readFile(const std::string& path);

// A fresh directory for one test's files, removed with what it holds when the test program ends.
std::string makeTempDir();

// Checks the condition every few milliseconds until it holds or the bound passes; whether it held.
// For waits on what another process does, with a bound generous enough for a loaded machine.
bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds bound);

// The names in a directory, sorted.
std::vector<std::string> namesIn(const std::string& dir);

std::span<const std::uint8_t> bytesOf(const std::string& text);

}  // namespace chroma80::testing
