// Every status the program ends with, in one place: the command line, the front-ends and the
// scripted run all end through these.
#pragma once

namespace chroma80 {

enum class ExitStatus : int {
  Ended = 0,          // Esc on the menu
  CannotStart = 2,    // bad command line, script, font, terminal or display
  FrontEndGone = 2,   // the terminal or the display went away mid-run (the same number as ever)
  ScriptRanOut = 3,   // the script ended before the program did
  WriteFailed = 4,    // a dump, an export or the trace could not be written
  BadArgument = 5,    // a Console argument out of range (a bug)
  DoesNotFit = 6,     // an offset or byte that does not fit the screen (a bug)
  InternalFault = 7,  // an exception nobody expected: out of range, a thread not started (a bug)
};

constexpr int statusCode(ExitStatus status) {
  return static_cast<int>(status);
}

// A process ended by a signal that it caught reports it as the shell does.
constexpr int signalExitCode(int signal_number) {
  return 128 + signal_number;
}

}  // namespace chroma80
