#include "platform/signals/ending_signals.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <stdexcept>

namespace chroma80 {
namespace {

// Signals whose default action ends the process (the real-time ones are added at run time).
constexpr int kEndingSignals[] = {
    SIGHUP,    SIGINT,  SIGQUIT,   SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE,
    SIGXCPU,   SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,  SIGTRAP, SIGIO,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

struct Dispositions {
  struct sigaction previous[NSIG] = {};
  bool installed[NSIG] = {};
};
// Signal dispositions are the process's; so is their record.
Dispositions dispositions;

// What the ending signals give back: set while a GiveBackOnEndingSignals lives.
std::atomic<const GiveBackOnEndingSignals*> registered{nullptr};

extern "C" void giveBackAndEnd(int signal_number) {
  const int saved_errno = errno;
  if (const GiveBackOnEndingSignals* device = registered.load()) device->giveBack();
  endBySignal(signal_number);
  errno = saved_errno;
}

}  // namespace

void installSignalHandler(int signal_number, SignalHandler handler, bool even_if_ignored) {
  struct sigaction previous {};
  if (::sigaction(signal_number, nullptr, &previous) != 0) return;
  if (previous.sa_handler == SIG_IGN && !(previous.sa_flags & SA_SIGINFO) && !even_if_ignored) {
    return;
  }
  struct sigaction action {};
  sigfillset(&action.sa_mask);
  action.sa_handler = handler;
  action.sa_flags = 0;  // no SA_RESTART: a blocked read returns, so the loop sees the signal
  // Installed again with another handler, the disposition found first is the one to restore.
  const bool first = !dispositions.installed[signal_number];
  if (::sigaction(signal_number, &action,
                  first ? &dispositions.previous[signal_number] : nullptr) == 0) {
    dispositions.installed[signal_number] = true;
  }
}

void installEndingSignalHandlers(SignalHandler handler) {
  for (int signal_number : kEndingSignals) installSignalHandler(signal_number, handler);
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
    installSignalHandler(signal_number, handler);
  }
  for (int signal_number : kFaultSignals) installSignalHandler(signal_number, handler, true);
}

sigset_t endingSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal_number : kEndingSignals) sigaddset(&set, signal_number);
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
    sigaddset(&set, signal_number);
  }
  return set;
}

void restoreSignalHandler(int signal_number) {
  if (!dispositions.installed[signal_number]) return;
  ::sigaction(signal_number, &dispositions.previous[signal_number], nullptr);
  dispositions.installed[signal_number] = false;
}

void restoreEndingSignalHandlers() {
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    restoreSignalHandler(signal_number);
  }
}

void endBySignal(int signal_number) {
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

GiveBackOnEndingSignals::GiveBackOnEndingSignals(Restore restore, void* device)
    : restore_(restore), device_(device) {
  const GiveBackOnEndingSignals* none = nullptr;
  if (!registered.compare_exchange_strong(none, this)) {
    throw std::logic_error("a second device to give back on the ending signals");
  }
  installEndingSignalHandlers(giveBackAndEnd);
}

GiveBackOnEndingSignals::~GiveBackOnEndingSignals() {
  // First, so that no handler still installed (on any thread) calls into the device going away.
  registered = nullptr;
  restoreEndingSignalHandlers();
}

}  // namespace chroma80
