// Where the window goes when the Wayland compositor has no seat, hangs up, answers in error or
// with noise (SDL's Wayland driver would crash there) or does not answer (SDL would wait for
// ever): to the X server if one answers, else nowhere, with the reason in one line. And the probe
// itself, against compositors of the test's own that answer with a seat, without one, not at
// all, by hanging up, with an error or with noise.
#include "platform/sdl/wayland_probe.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/sdl/x_connection.h"
#include "tests/run_binary.h"

namespace chroma80 {

// For failures to name the answer.
void PrintTo(WaylandSeat seat, std::ostream* out) {
  constexpr const char* kNames[] = {"NoCompositor", "HungUp", "BadAnswer",
                                    "NoAnswer",     "NoSeat", "Seat"};
  *out << kNames[static_cast<int>(seat)];
}

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

TEST(WaylandProbe, SdlTriesWaylandOnlyWhereNoDriverBeforeItStarts) {
  const struct {
    const char* video_driver;
    const char* x_display;
    bool x_answers;
    bool tries_wayland;
  } cases[] = {
      // Unset, the order is SDL's own, which some builds change: Wayland is looked at.
      {nullptr, nullptr, false, true},
      {nullptr, ":0", true, true},
      {"", ":0", true, true},
      {"wayland", ":0", true, true},
      {"WayLand", nullptr, false, true},  // SDL matches names whatever their case
      {"x11", ":0", true, false},
      {"x11", nullptr, false, false},
      // SDL takes the first driver in the list that starts: X11's does where X answers.
      {"x11,wayland", ":0", true, false},
      {"X11,wayland", ":0", true, false},
      {"x11,wayland", ":0", false, true},  // a DISPLAY that no X server answers at
      {"x11,wayland", nullptr, false, true},
      {"x11,wayland", "", false, true},
      {"wayland,x11", ":0", true, true},
      {"offscreen,wayland", nullptr, false, false},
      // Whether KMS/DRM starts depends on the devices; Wayland is looked at in case it does not.
      {"kmsdrm,wayland", ":0", true, true},
      {"kmsdrm,x11,wayland", ":0", true, false},
      {"dummy,wayland", nullptr, false, true},  // the dummy driver starts only when named alone
      {"x11,,wayland", nullptr, false, true},
      // SDL trims no spaces: " wayland" names no driver, and "x11 " not X11's.
      {"x11, wayland", nullptr, false, false},
      {"x11 ,wayland", ":0", true, true},
      {"kmsdrm", ":0", true, false},
      {"waylandx", nullptr, false, false},
      {"dummy", nullptr, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sdlWouldTryWayland({c.x_display, "wayland-1", c.video_driver}, c.x_answers),
              c.tries_wayland)
        << "SDL_VIDEODRIVER=" << (c.video_driver ? c.video_driver : "(unset)")
        << " DISPLAY=" << (c.x_display ? c.x_display : "(unset)")
        << (c.x_answers ? " answering" : " silent");
  }
}

TEST(WaylandProbe, OnlyACompositorWithASeatIsLeftToSdlElseXIfItAnswersElseNowhere) {
  const struct {
    WaylandSeat seat;
    DisplayEnvironment environment;
    bool x_answers;
    const char* held_to;
    const char* refusal;
  } cases[] = {
      {WaylandSeat::Seat, {nullptr, "wayland-1", nullptr}, false, nullptr, nullptr},
      // SDL's Wayland driver does not start where nothing listens, and SDL goes on to the next.
      {WaylandSeat::NoCompositor, {nullptr, nullptr, nullptr}, false, nullptr, nullptr},
      {WaylandSeat::NoSeat, {":0", "wayland-1", nullptr}, true, "x11", nullptr},
      {WaylandSeat::NoAnswer, {":0", "wayland-1", nullptr}, true, "x11", nullptr},
      {WaylandSeat::HungUp, {":0", "wayland-1", nullptr}, true, "x11", nullptr},
      {WaylandSeat::BadAnswer, {":0", "wayland-1", nullptr}, true, "x11", nullptr},
      {WaylandSeat::NoSeat,
       {nullptr, "wayland-1", nullptr},
       false,
       nullptr,
       "cannot open a window: the Wayland compositor (WAYLAND_DISPLAY=wayland-1) has no seat (no "
       "keyboard or pointer) and DISPLAY is unset"},
      {WaylandSeat::NoSeat,
       {"", nullptr, nullptr},
       false,
       nullptr,
       "cannot open a window: the Wayland compositor (WAYLAND_DISPLAY unset: wayland-0) has no "
       "seat (no keyboard or pointer) and DISPLAY is unset"},
      {WaylandSeat::NoAnswer,
       {nullptr, "wayland-1", nullptr},
       false,
       nullptr,
       "cannot open a window: the Wayland compositor (WAYLAND_DISPLAY=wayland-1) does not answer "
       "and DISPLAY is unset"},
      {WaylandSeat::HungUp,
       {nullptr, "wayland-1", nullptr},
       false,
       nullptr,
       "cannot open a window: the Wayland compositor (WAYLAND_DISPLAY=wayland-1) hung up before "
       "it answered and DISPLAY is unset"},
      // A DISPLAY that names no X server that answers is as good as none.
      {WaylandSeat::BadAnswer,
       {":7", "wayland-1", nullptr},
       false,
       nullptr,
       "cannot open a window: the Wayland compositor (WAYLAND_DISPLAY=wayland-1) answered with an "
       "error or with what is not Wayland and no X server answers at DISPLAY=:7"},
      // Asked for by name, Wayland is not swapped for X behind the user's back.
      {WaylandSeat::NoSeat,
       {":0", "wayland-1", "wayland"},
       true,
       nullptr,
       "cannot open a window: SDL_VIDEODRIVER=wayland and the Wayland compositor "
       "(WAYLAND_DISPLAY=wayland-1) has no seat (no keyboard or pointer)"},
      {WaylandSeat::BadAnswer,
       {nullptr, "wayland-1", "wayland"},
       false,
       nullptr,
       "cannot open a window: SDL_VIDEODRIVER=wayland and the Wayland compositor "
       "(WAYLAND_DISPLAY=wayland-1) answered with an error or with what is not Wayland"},
      {WaylandSeat::NoAnswer,
       {nullptr, "wayland-1", "x11,wayland"},
       false,
       nullptr,
       "cannot open a window: SDL_VIDEODRIVER=x11,wayland and the Wayland compositor "
       "(WAYLAND_DISPLAY=wayland-1) does not answer"},
      // The variables' values stay on the one line, whatever they hold.
      {WaylandSeat::NoSeat,
       {":7\n", "w\r1", nullptr},
       false,
       nullptr,
       "cannot open a window: the Wayland compositor (WAYLAND_DISPLAY=w\\x0D1) has no seat (no "
       "keyboard or pointer) and no X server answers at DISPLAY=:7\\x0A"},
      {WaylandSeat::NoAnswer,
       {nullptr, "w1", "\x1b[2Jwayland"},
       false,
       nullptr,
       "cannot open a window: SDL_VIDEODRIVER=\\x1B[2Jwayland and the Wayland compositor "
       "(WAYLAND_DISPLAY=w1) does not answer"},
  };
  for (const auto& c : cases) {
    const VideoDriverPlan plan = planAroundWayland(c.seat, c.environment, c.x_answers);
    EXPECT_STREQ(plan.held_to, c.held_to) << ::testing::PrintToString(c.seat);
    EXPECT_EQ(plan.refusal.value_or(""), c.refusal ? c.refusal : "")
        << ::testing::PrintToString(c.seat);
  }
}

TEST(WaylandProbe, BesideAnXServerThatNeverAnswersOnlyACompositorWithASeatTakesTheWindow) {
  const struct {
    WaylandSeat seat;
    DisplayEnvironment environment;
    const char* held_to;
    const char* refusal;
  } cases[] = {
      // SDL would try X11 first and wait there for ever: it is sent straight to Wayland.
      {WaylandSeat::Seat, {":5", "wayland-1", nullptr}, "wayland", nullptr},
      {WaylandSeat::NoCompositor,
       {":5", nullptr, nullptr},
       nullptr,
       "cannot open a window: the X server at DISPLAY=:5 does not answer"},
      {WaylandSeat::HungUp,
       {":5\n", "wayland-1", nullptr},
       nullptr,
       "cannot open a window: the X server at DISPLAY=:5\\x0A does not answer and the Wayland "
       "compositor (WAYLAND_DISPLAY=wayland-1) hung up before it answered"},
      // Named drivers are taken in their order, and X11's is never come to.
      {WaylandSeat::Seat, {":5", "wayland-1", "wayland,x11"}, nullptr, nullptr},
      {WaylandSeat::NoCompositor,
       {":5", nullptr, "wayland,x11"},
       nullptr,
       "cannot open a window: SDL_VIDEODRIVER=wayland,x11 and the X server at DISPLAY=:5 does "
       "not answer"},
      {WaylandSeat::Seat,
       {":5", "wayland-1", "x11,wayland"},
       nullptr,
       "cannot open a window: SDL_VIDEODRIVER=x11,wayland and the X server at DISPLAY=:5 does "
       "not answer"},
      {WaylandSeat::NoSeat,
       {":5", "wayland-1", "wayland"},
       nullptr,
       "cannot open a window: SDL_VIDEODRIVER=wayland and the Wayland compositor "
       "(WAYLAND_DISPLAY=wayland-1) has no seat (no keyboard or pointer)"},
      {WaylandSeat::NoCompositor, {":5", nullptr, "offscreen,x11"}, nullptr, nullptr},
      {WaylandSeat::NoCompositor, {":5", nullptr, "kmsdrm"}, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    const VideoDriverPlan plan = planAroundSilentX(c.seat, c.environment);
    const char* drivers = c.environment.sdl_video_driver;
    EXPECT_STREQ(plan.held_to, c.held_to)
        << ::testing::PrintToString(c.seat) << " SDL_VIDEODRIVER=" << (drivers ? drivers : "");
    EXPECT_EQ(plan.refusal.value_or(""), c.refusal ? c.refusal : "")
        << ::testing::PrintToString(c.seat) << " SDL_VIDEODRIVER=" << (drivers ? drivers : "");
  }
}

// Events in Wayland's wire format: the object, the message's size in bytes (high half) and its
// opcode (low half), then the arguments, all 32-bit words in the machine's order; a string is its
// length with the NUL, then its bytes padded to a whole word.
using Words = std::vector<std::uint32_t>;

// The client's first objects are numbered from 2 on: its wl_registry, then its sync's wl_callback.
constexpr std::uint32_t kRegistry = 2;
constexpr std::uint32_t kSyncCallback = 3;
constexpr std::size_t kClientRequestBytes = 2 * 12;  // get_registry and sync, one new id each

void appendEvent(Words& stream, std::uint32_t object, std::uint16_t opcode, const Words& args) {
  stream.push_back(object);
  stream.push_back(static_cast<std::uint32_t>((8 + 4 * args.size()) << 16) | opcode);
  stream.insert(stream.end(), args.begin(), args.end());
}

Words globalsOf(std::initializer_list<std::string_view> interfaces) {
  Words stream;
  std::uint32_t name = 1;
  for (const std::string_view interface : interfaces) {
    Words args{name++, static_cast<std::uint32_t>(interface.size() + 1)};
    Words text(interface.size() / 4 + 1, 0);  // the string and its terminating zero, padded
    std::memcpy(text.data(), interface.data(), interface.size());
    args.insert(args.end(), text.begin(), text.end());
    args.push_back(1);                        // version
    appendEvent(stream, kRegistry, 0, args);  // wl_registry.global
  }
  return stream;
}

// The globals, then the end of the answer to the client's sync.
Words globalsAndDone(std::initializer_list<std::string_view> interfaces) {
  Words stream = globalsOf(interfaces);
  appendEvent(stream, kSyncCallback, 0, {1});  // wl_callback.done, serial 1
  return stream;
}

// wl_display.error about the registry: what a compositor sends before it drops a client.
Words displayError() {
  Words stream;
  const std::string_view text = "no";
  Words args{kRegistry, 1, static_cast<std::uint32_t>(text.size() + 1), 0};
  std::memcpy(&args[3], text.data(), text.size());
  appendEvent(stream, 1, 0, args);
  return stream;
}

Words registryEventOf(std::uint16_t opcode) {
  Words stream;
  appendEvent(stream, kRegistry, opcode, {1});
  return stream;
}

// Words of a fixed pseudo-random sequence (a linear congruential one), the same in every run.
Words noise(std::size_t words) {
  Words stream;
  std::uint32_t state = 0x2545F491u;
  for (std::size_t i = 0; i < words; ++i) {
    state = state * 1664525u + 1013904223u;
    stream.push_back(state);
  }
  return stream;
}

// XDG_RUNTIME_DIR and WAYLAND_DISPLAY, where libwayland-client looks for the compositor, set for
// as long as this lives.
class WaylandDisplayAt {
 public:
  WaylandDisplayAt(const std::string& runtime_dir, const char* socket)
      : saved_runtime_dir_(saved("XDG_RUNTIME_DIR")), saved_display_(saved("WAYLAND_DISPLAY")) {
    ::setenv("XDG_RUNTIME_DIR", runtime_dir.c_str(), 1);
    ::setenv("WAYLAND_DISPLAY", socket, 1);
    ::unsetenv("WAYLAND_SOCKET");
  }
  ~WaylandDisplayAt() {
    restore("XDG_RUNTIME_DIR", saved_runtime_dir_);
    restore("WAYLAND_DISPLAY", saved_display_);
  }
  WaylandDisplayAt(const WaylandDisplayAt&) = delete;
  WaylandDisplayAt& operator=(const WaylandDisplayAt&) = delete;

 private:
  static std::optional<std::string> saved(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
  }
  static void restore(const char* name, const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }

  std::optional<std::string> saved_runtime_dir_;
  std::optional<std::string> saved_display_;
};

// How long the fake compositor keeps a connection open at most: a probe that would wait for ever
// then sees a compositor that hung up, and the test fails instead of hanging.
constexpr milliseconds kHangGuard{60'000};

enum class Ending { KeepsOpen, HangsUp };

// A compositor of the test's own, where libwayland-client is told to look while it lives: it
// takes one client, reads its requests, sends what it was given to send, and then hangs up or
// keeps the connection open.
class FakeCompositor {
 public:
  FakeCompositor(Words answer, Ending ending) : answer_(std::move(answer)), ending_(ending) {
    const std::string runtime_dir = testing::makeTempDir();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = runtime_dir + "/" + kSocket;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) ||
        ::listen(listener_, 1) || ::pipe2(stop_, O_CLOEXEC)) {
      ADD_FAILURE() << "the fake compositor cannot listen at " << path << ": "
                    << std::strerror(errno);
      return;
    }
    display_.emplace(runtime_dir, kSocket);
    server_ = std::thread([this] { serve(); });
  }
  ~FakeCompositor() {
    if (server_.joinable()) {
      (void)!::write(stop_[1], "", 1);
      server_.join();
    }
    for (const int fd : {listener_, stop_[0], stop_[1]}) {
      if (fd >= 0) ::close(fd);
    }
  }
  FakeCompositor(const FakeCompositor&) = delete;
  FakeCompositor& operator=(const FakeCompositor&) = delete;

 private:
  static constexpr const char* kSocket = "chroma80-fake";

  // Whether fd has something to read before the test ends or the guard runs out.
  bool readable(int fd, steady_clock::time_point deadline) const {
    pollfd fds[] = {{fd, POLLIN, 0}, {stop_[0], POLLIN, 0}};
    const auto left = std::chrono::ceil<milliseconds>(deadline - steady_clock::now()).count();
    return left > 0 && ::poll(fds, 2, static_cast<int>(left)) > 0 && fds[1].revents == 0 &&
           fds[0].revents != 0;
  }

  void serve() {
    const auto deadline = steady_clock::now() + kHangGuard;
    if (!readable(listener_, deadline)) return;
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) return;
    std::size_t got = 0;
    char requests[kClientRequestBytes];
    while (got < sizeof requests && readable(client, deadline)) {
      const ssize_t n = ::read(client, requests + got, sizeof requests - got);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    const std::size_t bytes = answer_.size() * sizeof(std::uint32_t);
    if (got == sizeof requests && bytes > 0 && ::write(client, answer_.data(), bytes) < 0) {
      ADD_FAILURE() << "the fake compositor could not answer: " << std::strerror(errno);
    }
    if (ending_ == Ending::KeepsOpen) readable(stop_[0], deadline);
    ::close(client);
  }

  Words answer_;
  Ending ending_;
  std::optional<WaylandDisplayAt> display_;
  int listener_ = -1;
  int stop_[2] = {-1, -1};
  std::thread server_;
};

TEST(WaylandProbe, AsksTheCompositorForASeatAndWaitsForItsAnswerOnlySoLong) {
  const struct {
    const char* compositor;
    Words answer;
    Ending ending;
    milliseconds answer_within;
    WaylandSeat seat;
  } cases[] = {
      {"lists a seat", globalsAndDone({"wl_compositor", "wl_shm", "wl_seat"}), Ending::KeepsOpen,
       kCompositorAnswerTime, WaylandSeat::Seat},
      {"lists no seat", globalsAndDone({"wl_compositor", "wl_output"}), Ending::KeepsOpen,
       kCompositorAnswerTime, WaylandSeat::NoSeat},
      // Takes the connection and never says a word: the probe gives up rather than wait.
      {"is silent", {}, Ending::KeepsOpen, milliseconds(500), WaylandSeat::NoAnswer},
      {"lists globals and never ends the list", globalsOf({"wl_seat"}), Ending::KeepsOpen,
       milliseconds(500), WaylandSeat::NoAnswer},
      {"hangs up", {}, Ending::HangsUp, kCompositorAnswerTime, WaylandSeat::HungUp},
      {"hangs up before the end of its list", globalsOf({"wl_compositor", "wl_seat"}),
       Ending::HangsUp, kCompositorAnswerTime, WaylandSeat::HungUp},
      {"reports an error", displayError(), Ending::KeepsOpen, kCompositorAnswerTime,
       WaylandSeat::BadAnswer},
      {"reports an error and hangs up", displayError(), Ending::HangsUp, kCompositorAnswerTime,
       WaylandSeat::BadAnswer},
      {"sends an event the registry does not have", registryEventOf(7), Ending::KeepsOpen,
       kCompositorAnswerTime, WaylandSeat::BadAnswer},
      {"sends 64 bytes of noise and hangs up", noise(16), Ending::HangsUp, kCompositorAnswerTime,
       WaylandSeat::HungUp},
      {"sends 64 bytes of noise", noise(16), Ending::KeepsOpen, milliseconds(500),
       WaylandSeat::NoAnswer},
  };
  for (const auto& c : cases) {
    const FakeCompositor compositor(c.answer, c.ending);
    EXPECT_EQ(probeWaylandSeat(c.answer_within), c.seat) << "a compositor that " << c.compositor;
  }
}

TEST(WaylandProbe, NoCompositorWhereNoneListens) {
  const WaylandDisplayAt nowhere(testing::makeTempDir(), "chroma80-none");
  EXPECT_EQ(probeWaylandSeat(), WaylandSeat::NoCompositor);
}

// An X server of the test's own on a TCP port of the loopback (DISPLAY=127.0.0.1:N is port
// 6000+N): the kernel takes each connection into the listener's queue, and what the server does
// with it is the case's.
class FakeXServer {
 public:
  enum class Does { NeverAnswers, HangsUp, SendsNoise };

  explicit FakeXServer(Does does) : does_(does) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) ||
        ::listen(listener_, 4) ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) ||
        ntohs(address.sin_port) < 6000) {
      ADD_FAILURE() << "the fake X server cannot listen: " << std::strerror(errno);
      return;
    }
    display_ = "127.0.0.1:" + std::to_string(ntohs(address.sin_port) - 6000);
    if (does_ != Does::NeverAnswers) server_ = std::thread([this] { serve(); });
  }
  ~FakeXServer() {
    if (server_.joinable()) server_.join();
    if (listener_ >= 0) ::close(listener_);  // a connection never answered is reset here
  }
  FakeXServer(const FakeXServer&) = delete;
  FakeXServer& operator=(const FakeXServer&) = delete;

  const std::string& display() const { return display_; }

 private:
  void serve() {
    pollfd waiting{listener_, POLLIN, 0};
    if (::poll(&waiting, 1, static_cast<int>(kHangGuard.count())) != 1) return;
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) return;
    if (does_ == Does::SendsNoise) {
      const Words noise_words = noise(16);
      (void)!::write(client, noise_words.data(), noise_words.size() * sizeof(std::uint32_t));
    }
    ::close(client);
  }

  Does does_;
  int listener_ = -1;
  std::string display_;
  std::thread server_;
};

TEST(XServerProbe, AnXServerThatTakesTheConnectionAndNeverAnswersIsToldApart) {
  const struct {
    const char* server;
    FakeXServer::Does does;
    milliseconds answer_within;
    XServer answer;
  } cases[] = {
      {"never answers", FakeXServer::Does::NeverAnswers, milliseconds(300), XServer::Silent},
      {"hangs up", FakeXServer::Does::HangsUp, kXServerAnswerTime, XServer::Absent},
      {"sends noise and hangs up", FakeXServer::Does::SendsNoise, kXServerAnswerTime,
       XServer::Absent},
  };
  for (const auto& c : cases) {
    const FakeXServer server(c.does);
    EXPECT_EQ(askXServer(server.display(), c.answer_within), c.answer)
        << "an X server that " << c.server;
  }
}

TEST(XServerProbe, NoneWhereNothingListens) {
  // A port taken and let go: nothing listens there.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  const int taken = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_EQ(::bind(taken, reinterpret_cast<sockaddr*>(&address), size), 0) << std::strerror(errno);
  ASSERT_EQ(::getsockname(taken, reinterpret_cast<sockaddr*>(&address), &size), 0);
  ::close(taken);
  ASSERT_GE(ntohs(address.sin_port), 6000);
  EXPECT_EQ(askXServer("127.0.0.1:" + std::to_string(ntohs(address.sin_port) - 6000)),
            XServer::Absent);
}

}  // namespace
}  // namespace chroma80
