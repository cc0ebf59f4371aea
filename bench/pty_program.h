// A program run in an 80x25 pseudo-terminal with TERM=xterm-256color and COLORTERM unset, its
// output read into an emulated terminal that answers its queries; every byte it sends is
// counted. For the terminal benchmark: one program, one terminal, one reader.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/emulated_terminal.h"

namespace chroma80 {

using BenchClock = std::chrono::steady_clock;
using Millis = std::chrono::milliseconds;

class PtyProgram {
 public:
  // Starts argv[0] (a path) with argv. Throws std::runtime_error if it cannot. The terminal reads
  // the program's output at read_bytes_per_second (a slow link: a slice each 50 ms), or as fast as
  // it comes where 0.
  // answers: whether the terminal answers the program's questions; one that does not stands for
  // the many terminals (and links) that answer nothing.
  explicit PtyProgram(const std::vector<std::string>& argv, int read_bytes_per_second = 0,
                      bool answers = true);
  ~PtyProgram();
  PtyProgram(const PtyProgram&) = delete;
  PtyProgram& operator=(const PtyProgram&) = delete;

  pid_t pid() const { return pid_; }
  BenchClock::time_point started() const { return started_; }
  const EmulatedTerminal& terminal() const { return terminal_; }
  std::size_t bytesReceived() const { return bytes_received_; }
  // When the first byte came after the last send (or after the start).
  std::optional<BenchClock::time_point> firstArrival() const { return first_arrival_; }
  BenchClock::time_point lastSend() const { return last_send_; }

  void send(std::string_view bytes);
  // Reads until `done` holds after some output, or `limit` passes; tells whether it held.
  bool readUntil(const std::function<bool()>& done, Millis limit);
  // Reads until nothing has come for `quiet`, at most for `limit`.
  void readUntilQuiet(Millis quiet, Millis limit);
  void readFor(Millis duration);
  // Sends the keys that end the program and waits for it; kills it if it does not end.
  void finish(std::string_view quit_keys);

 private:
  // Reads what is there within `wait`; false once nothing came.
  bool readOnce(Millis wait);

  bool answers_;
  EmulatedTerminal terminal_;
  std::size_t slice_bytes_ = 0;  // 0: no limit
  BenchClock::time_point next_slice_;
  int master_ = -1;
  pid_t pid_ = -1;
  std::size_t bytes_received_ = 0;
  BenchClock::time_point started_;
  BenchClock::time_point last_send_;
  std::optional<BenchClock::time_point> first_arrival_;
};

}  // namespace chroma80
