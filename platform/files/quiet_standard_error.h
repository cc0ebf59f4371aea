// Libraries that SDL loads report on stderr as they are probed (ALSA's "ALSA lib ... cannot find
// card", the Wayland client's "XDG_RUNTIME_DIR is invalid"), though SDL says why it failed in its
// own words. While a guard lives, standard error goes to /dev/null, so those lines never reach
// the user's terminal; the program's own messages come after.
#pragma once

namespace chroma80 {

class QuietStandardError {
 public:
  QuietStandardError();
  ~QuietStandardError();
  QuietStandardError(const QuietStandardError&) = delete;
  QuietStandardError& operator=(const QuietStandardError&) = delete;

 private:
  int saved_;  // the real standard error, or -1 where it could not be kept
};

}  // namespace chroma80
