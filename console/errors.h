// How the program stops. Every failure that ends the program is a Failure: the one line for
// stderr and the status to end with, thrown where the failure is known and caught once, in main,
// after the front-ends have unwound and given back what they took. A Console operation given an
// argument outside its range throws ConsoleFault; the end of the program (and of a scripted run)
// throws ProgramEnd, which is no failure, so that every front-end unwinds through its own guards
// before the process exits.
#pragma once

#include <stdexcept>
#include <string>

#include "console/exit_status.h"

namespace chroma80 {

class Failure : public std::runtime_error {
 public:
  Failure(ExitStatus status, const std::string& message)
      : std::runtime_error(message), status_(status) {}
  ExitStatus status() const { return status_; }

 private:
  ExitStatus status_;
};

inline constexpr int kBadArgument = statusCode(ExitStatus::BadArgument);
inline constexpr int kDoesNotFit = statusCode(ExitStatus::DoesNotFit);

class ConsoleFault : public Failure {
 public:
  ConsoleFault(int error_number, const std::string& what)
      : Failure(static_cast<ExitStatus>(error_number), what) {}
  int errorNumber() const { return statusCode(status()); }
};

struct ProgramEnd {
  int exit_status;
};

}  // namespace chroma80
