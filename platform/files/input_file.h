// Files the program reads (a script, a font) opened so that a name that is no file cannot hang it:
// a named pipe that no program writes to would keep a blocking open waiting for ever.
#pragma once

#include <string>

namespace chroma80 {

struct OpenedInput {
  int fd = -1;           // open for blocking reads; -1 if it could not be opened
  std::string why_not;   // the reason, for "cannot read PATH: why_not"
  bool regular = false;  // a regular file, which can be read again from its start
  // A named pipe is tried for a writer by reading a byte; the byte read, if one was.
  int first_byte = -1;
};

// Opens path without waiting: a directory, and a named pipe with no program writing to it, are
// refused. A pipe the caller knows to have been handed over with its writer (/dev/stdin) is not
// tried for one: an empty one is just empty. The caller closes fd.
OpenedInput openForReading(const std::string& path, bool try_for_writer = true);

}  // namespace chroma80
