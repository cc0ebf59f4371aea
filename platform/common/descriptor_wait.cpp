/*
 * Keeps descriptors and callbacks in two parallel vectors, where the same index means the same
 * watch; entries are therefore disabled in place, never erased.
 */
#include "platform/common/descriptor_wait.h"

#include <utility>

namespace chroma80 {

void DescriptorWait::watch(int fd, OnReady on_ready, short events) {
  fds_.push_back({fd, events, 0});
  on_ready_.push_back(std::move(on_ready));
}

void DescriptorWait::stopWatching(int fd) {
  // poll passes over a negative descriptor.
  for (pollfd& watched : fds_) {
    if (watched.fd == fd) watched.fd = -1;
  }
}

void DescriptorWait::wait(int timeout_ms) {
  for (pollfd& fd : fds_) fd.revents = 0;
  // Zero means the time ran out, negative an error or a signal.
  if (::poll(fds_.data(), fds_.size(), timeout_ms) <= 0) return;
  for (std::size_t i = 0; i < fds_.size(); ++i) {
    if (fds_[i].revents != 0) on_ready_[i](fds_[i].revents);
  }
}

}  // namespace chroma80
