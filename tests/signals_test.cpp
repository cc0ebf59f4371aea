// The process's signals as every front-end shares them: one pipe that brings a loop's signals to
// its wait, one device given back by the signals that end the process, signals held while
// something must not be cut short, and the VT's speaker silenced only once a pitch being set is.
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/signals/ending_signals.h"
#include "platform/signals/signal_pipe.h"
#include "platform/signals/signals_held.h"
#include "platform/vt/vt_guard.h"
#include "tests/fake_vt.h"
#include "tests/run_binary.h"

namespace chroma80::testing {
namespace {

using std::chrono::seconds;

SignalHandler handlerOf(int signal_number) {
  struct sigaction now {};
  ::sigaction(signal_number, nullptr, &now);
  return now.sa_handler;
}

bool readable(int fd) {
  pollfd ready{fd, POLLIN, 0};
  return ::poll(&ready, 1, 0) == 1;
}

TEST(SignalPipe, BringsEachSignalToTheLoopInTheOrderTheyCame) {
  const SignalHandler before = handlerOf(SIGWINCH);
  {
    SignalPipe pipe;
    ASSERT_EQ(pipe.error(), 0);
    pipe.deliver(SIGWINCH);
    pipe.deliver(SIGCONT);
    EXPECT_FALSE(readable(pipe.fd()));
    EXPECT_EQ(pipe.take(), 0);
    ::raise(SIGWINCH);
    ::raise(SIGCONT);
    EXPECT_TRUE(readable(pipe.fd()));
    EXPECT_EQ(pipe.take(), SIGWINCH);
    EXPECT_EQ(pipe.take(), SIGCONT);
    EXPECT_EQ(pipe.take(), 0);
    EXPECT_THROW(SignalPipe second, std::logic_error);
    ::raise(SIGWINCH);
    EXPECT_EQ(pipe.take(), SIGWINCH) << "the first pipe still works";
  }
  EXPECT_EQ(handlerOf(SIGWINCH), before) << "the disposition found is given back";
  SignalPipe again;  // one may be made once the last has gone
  EXPECT_EQ(again.error(), 0);
}

int gives_back = 0;  // the handler's count, read after it ran
void countGiveBack(void* count) {
  ++*static_cast<int*>(count);
}

// A device whose giving back writes "r" to a pipe, for the parent to read after the child is gone.
struct Report {
  int fd;
  static void restore(void* self) {
    [[maybe_unused]] const ssize_t written = ::write(static_cast<Report*>(self)->fd, "r", 1);
  }
};

// What a child that reports on a pipe said (its first byte, if any) and how it ended. The child
// runs in_child with the pipe's writing end and must not return.
struct ChildReport {
  ssize_t count = -1;  // bytes read: 1, or 0 where the child said nothing
  char byte = 0;
  int status = 0;
};

template <typename InChild>
ChildReport reportOfChild(InChild in_child) {
  ChildReport report;
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) {
    ADD_FAILURE() << "no pipe: " << std::strerror(errno);
    return report;
  }
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_ends[0]);
    in_child(pipe_ends[1]);
    ::_exit(0);
  }
  ::close(pipe_ends[1]);
  report.count = ::read(pipe_ends[0], &report.byte, 1);
  ::close(pipe_ends[0]);
  EXPECT_EQ(::waitpid(child, &report.status, 0), child);
  return report;
}

TEST(GiveBackOnEndingSignals, AnEndingSignalGivesTheDeviceBackThenEndsTheProcessByIt) {
  const ChildReport report = reportOfChild([](int fd) {
    Report writes_back{fd};
    const GiveBackOnEndingSignals give_back(Report::restore, &writes_back);
    ::raise(SIGTERM);  // ends the process
  });
  EXPECT_EQ(report.count, 1) << "the device was not given back";
  EXPECT_TRUE(WIFSIGNALED(report.status) && WTERMSIG(report.status) == SIGTERM)
      << "status " << report.status;
}

// From now on each change of a signal's disposition raises SIGSYS in the thread making it, at once:
// a signal that comes exactly while the dispositions are being put back.
bool trapDispositionChanges() {
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_rt_sigaction, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRAP),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  const sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

TEST(GiveBackOnEndingSignals, ASignalWhileItIsGoingAwayLeavesTheDeviceAlone) {
  const ChildReport report = reportOfChild([](int fd) {
    Report writes_back{fd};
    auto* give_back = new GiveBackOnEndingSignals(Report::restore, &writes_back);
    if (!trapDispositionChanges()) {
      [[maybe_unused]] const ssize_t written = ::write(fd, "s", 1);
      ::_exit(0);
    }
    delete give_back;  // the owner is giving the device back itself; the first disposition put
                       // back raises SIGSYS
  });
  if (report.count == 1 && report.byte == 's') {
    GTEST_SKIP() << "no seccomp filter can be installed here";
  }
  EXPECT_EQ(report.count, 0) << "the handler called into the device going away";
  EXPECT_TRUE(WIFSIGNALED(report.status) && WTERMSIG(report.status) == SIGSYS)
      << "status " << report.status;
}

TEST(GiveBackOnEndingSignals, OneDeviceAtATimeAndTheDispositionsComeBack) {
  const SignalHandler before = handlerOf(SIGHUP);
  {
    const GiveBackOnEndingSignals give_back(countGiveBack, &gives_back);
    EXPECT_NE(handlerOf(SIGHUP), before);
    EXPECT_THROW(GiveBackOnEndingSignals(countGiveBack, &gives_back), std::logic_error);
    EXPECT_NE(handlerOf(SIGHUP), before) << "the refused second changed nothing";
  }
  EXPECT_EQ(handlerOf(SIGHUP), before);
  EXPECT_EQ(gives_back, 0);
}

std::atomic<int> usr2_seen{0};
extern "C" void noteUsr2(int) {
  ++usr2_seen;
}

TEST(SignalsHeld, ASignalThatComesMeanwhileActsOnceTheyAreLetGo) {
  struct sigaction note {
  }, before{};
  note.sa_handler = noteUsr2;
  ::sigaction(SIGUSR2, &note, &before);
  {
    sigset_t usr2;
    sigemptyset(&usr2);
    sigaddset(&usr2, SIGUSR2);
    const SignalsHeld held(usr2);
    ::raise(SIGUSR2);
    EXPECT_EQ(usr2_seen, 0);
  }
  EXPECT_EQ(usr2_seen, 1);
  ::sigaction(SIGUSR2, &before, nullptr);
}

// Whether the thread sleeps in the kernel (its state in /proc is S).
bool asleep(int thread) {
  std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
  std::string line;
  std::getline(stat, line);
  const std::size_t name_end = line.rfind(')');
  return name_end != std::string::npos && name_end + 2 < line.size() && line[name_end + 2] == 'S';
}

TEST(VtSpeaker, APitchBeingSetWhenTheVtIsGivenBackComesBeforeTheSilence) {
  FakeVtState* state = makeFakeVtState(25, 80, false);
  int keys[2];
  ASSERT_EQ(::pipe(keys), 0);
  {
    FakeVt vt(*state, keys[0]);
    VtGuard guard(vt);
    state->hold_pitch = true;
    std::thread speaker([&guard] { guard.sound(1193); });
    ASSERT_TRUE(waitFor([&] { return state->pitch_held.load(); }, seconds(20)));
    std::atomic<int> giver_thread{0};
    std::thread giver([&] {
      giver_thread = static_cast<int>(::syscall(SYS_gettid));
      guard.giveBack();
    });
    // The giver waits for the pitch (asleep), or silences the speaker under it.
    EXPECT_TRUE(waitFor(
        [&] { return state->silenced_under_pitch || (giver_thread != 0 && asleep(giver_thread)); },
        seconds(20)));
    state->hold_pitch = false;
    speaker.join();
    giver.join();
    EXPECT_FALSE(state->silenced_under_pitch);
    EXPECT_EQ(state->sound, 0u) << "the pitch came after the silence";
    guard.sound(1193);
    EXPECT_EQ(state->sound, 0u) << "silent for good once given back";
  }
  ::close(keys[0]);
  ::close(keys[1]);
  releaseFakeVtState(state);
}

}  // namespace
}  // namespace chroma80::testing
