/*
 * Turns failures into a line and an exit status, runs the program on a given platform, and writes
 * screens to files. Of what runProgram throws, runOnPlatform absorbs just ProgramEnd, which
 * carries the exit status; anything else passes upward to be reported by runReportingFailures. A
 * caller that must not throw uses describeCurrentException from its own handler instead.
 */
#include <cstdio>
#include <exception>
#include <new>

#include "app/run_modes.h"
#include "console/console.h"
#include "platform/files/message_text.h"
#include "platform/files/output_file.h"
#include "platform/vga/png_file.h"

namespace chroma80 {

int runReportingFailures(const std::function<int()>& run) {
  try {
    return run();
  } catch (const UsageError& error) {
    std::fprintf(stderr, "chroma80: %s (see chroma80 --help)\n", error.what());
    return statusCode(error.status());
  } catch (const Failure& failure) {
    std::fprintf(stderr, "chroma80: %s\n", failure.what());
    return statusCode(failure.status());
  } catch (...) {
    char line[1024];
    const ExitStatus status = describeCurrentException(line, sizeof line);
    std::fprintf(stderr, "chroma80: %s\n", line);
    return statusCode(status);
  }
}

ExitStatus describeCurrentException(char* line, std::size_t size) noexcept {
  try {
    // Rethrowing gives the exception in flight its type back, so a handler must be active: with no
    // exception being handled, this statement ends the process through std::terminate.
    throw;
  } catch (const Failure& failure) {
    std::snprintf(line, size, "%s", failure.what());
    return failure.status();
  } catch (const std::bad_alloc&) {
    // std::bad_alloc derives from std::exception, so its handler has to stay ahead of the next
    // one, or running out of memory would end with InternalFault.
    std::snprintf(line, size, "out of memory");
    return ExitStatus::WriteFailed;
  } catch (const std::exception& fault) {
    std::snprintf(line, size, "internal fault: %s (a bug: please report it)", fault.what());
  } catch (...) {
    std::snprintf(line, size,
                  "internal fault: an exception of no known type (a bug: please report it)");
  }
  return ExitStatus::InternalFault;
}

int runOnPlatform(Platform platform, const CreditLines& credits, LoopObserver& observer,
                  const UnattendedKeys& unattended) {
  // Console gets this wrapper in place of platform.keyboard, so the unattended keys reach the
  // program like typed ones.
  UnattendedKeyboard keyboard(platform.keyboard, platform.clock, unattended);
  Console console({platform.display, keyboard, platform.speaker, platform.clock});
  try {
    runProgram(console, credits, observer);
  } catch (const ProgramEnd& end) {
    return end.exit_status;
  }
  return statusCode(ExitStatus::Ended);
}

SilenceReason::~SilenceReason() {
  if (started_ && !why_.empty())
    std::fprintf(stderr, "chroma80: ran without sound (%s)\n", why_.c_str());
}

bool isPngName(const std::string& path) {
  // Just these two spellings count: shot.Png gets the raw bytes.
  return path.ends_with(".png") || path.ends_with(".PNG");
}

void writeScreenFile(const std::string& path, const ScreenBuffer& buffer, const Font* font,
                     int scale) {
  try {
    if (isPngName(path)) {
      // A PNG needs a non-null font; the raw branch uses neither font nor scale.
      writePng(path, drawPicture(buffer, *font, true), scale);
    } else {
      // The 4000 bytes as they stand, the layout text-mode art viewers read as .BIN.
      writeWholeFile(path, buffer);
    }
  } catch (const std::bad_alloc&) {
    // The picture's size comes from outside (--scale): too big for the memory there is.
    throw Failure(ExitStatus::WriteFailed,
                  "cannot write " + escapedForMessage(path) + ": out of memory");
  }
}

}  // namespace chroma80
