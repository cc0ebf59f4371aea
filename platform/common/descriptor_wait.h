// A wait on a device's file descriptors: each is watched with what to do when it is ready, and
// one poll waits on them all.
#pragma once

#include <poll.h>

#include <functional>
#include <vector>

namespace chroma80 {

class DescriptorWait {
 public:
  using OnReady = std::function<void(short revents)>;

  // Where several are ready after one wait, they are acted on in the order they were watched.
  // events: what poll waits for (POLLPRI, say, for a device that tells of changes so).
  // Not to be called from inside an OnReady (stopWatching may be): adding to the list can move
  // the callbacks in it, the one running among them.
  void watch(int fd, OnReady on_ready, short events = POLLIN);
  // The descriptor is left out of the waits from now on (one that reports only errors, say).
  void stopWatching(int fd);
  // Waits at most timeout_ms (-1: until one is ready; 0: not at all), then acts on each that is.
  // A signal that interrupts the wait ends it with nothing acted on.
  void wait(int timeout_ms);

 private:
  std::vector<pollfd> fds_;
  std::vector<OnReady> on_ready_;
};

}  // namespace chroma80
