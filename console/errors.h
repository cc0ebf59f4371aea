// How the program stops. A Console operation given an argument outside its range throws
// ConsoleFault; the end of the program (and of a scripted run) throws ProgramEnd, so that every
// front-end unwinds through its own guards before the process exits.
#pragma once

#include <stdexcept>
#include <string>

#include "console/exit_status.h"

namespace chroma80 {

inline constexpr int kBadArgument = statusCode(ExitStatus::BadArgument);
inline constexpr int kDoesNotFit = statusCode(ExitStatus::DoesNotFit);

class ConsoleFault : public std::runtime_error {
 public:
  ConsoleFault(int error_number, const std::string& what)
      : std::runtime_error(what), error_number_(error_number) {}
  int errorNumber() const { return error_number_; }

 private:
  int error_number_;
};

struct ProgramEnd {
  int exit_status;
};

}  // namespace chroma80
