// Output that is whole or reported as failed: dumps and exports go to a temporary file beside
// their name and take that name only once every byte is written and the file closed, so a full
// disk never leaves a truncated picture behind; the trace and the lists go to standard output
// through a buffer that remembers why a write failed.
#pragma once

#include <bitset>
#include <cstdint>
#include <memory>
#include <span>
#include <streambuf>
#include <string>

namespace chroma80 {

// Writes the bytes to path as a whole, through a temporary file in the same directory that takes
// the name once it is complete. A regular file keeps its mode; a symbolic link is replaced by the
// file, and what it points to is never opened; a directory, a pipe, a socket or a device is
// refused without being opened. Throws Failure(WriteFailed, "cannot write PATH: reason").
void writeWholeFile(const std::string& path, std::span<const std::uint8_t> bytes);

// For the modes that write files: a file grown past the size limit (ulimit -f) is a write that
// fails with EFBIG, reported as any other, not a SIGXFSZ that kills the program on the spot.
void failWritesPastTheFileSizeLimit();

// Opens /dev/null on each of standard input, output and error that is closed, so that no file the
// program opens later takes its number and receives what is meant for the stream; gives which of
// the three were closed.
std::bitset<3> claimClosedStandardStreams();

// A stream buffer over a file descriptor that keeps the error of the first write that failed;
// from then on every write fails, so the stream using it goes bad.
class DescriptorOutput final : public std::streambuf {
 public:
  explicit DescriptorOutput(int fd);
  ~DescriptorOutput() override;
  DescriptorOutput(const DescriptorOutput&) = delete;
  DescriptorOutput& operator=(const DescriptorOutput&) = delete;

  // The errno of the failed write, 0 while none has failed.
  int errorNumber() const { return error_number_; }

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* text, std::streamsize count) override;
  int sync() override;

 private:
  bool writeOut(const char* bytes, std::size_t count);
  bool drain();

  int fd_;
  int error_number_ = 0;
  // On the heap: the program runs in a small stack.
  std::unique_ptr<char[]> buffer_;
};

}  // namespace chroma80
