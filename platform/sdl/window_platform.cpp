#include "platform/sdl/window_platform.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

#include "console/errors.h"
#include "console/pc_keys.h"
#include "console/utf8.h"
#include "platform/common/frame_schedule.h"
#include "platform/common/local_clock.h"
#include "platform/common/quiet_standard_error.h"
#include "platform/sdl/x_connection.h"
#include "platform/vga/vga_picture.h"

namespace chroma80 {
namespace {

struct NamedSdlKey {
  SDL_Keycode sdl;
  NamedKey key;
};

constexpr NamedSdlKey kNamedKeys[] = {
    {SDLK_ESCAPE, NamedKey::Esc},
    {SDLK_RETURN, NamedKey::Enter},
    {SDLK_KP_ENTER, NamedKey::Enter},
    {SDLK_TAB, NamedKey::Tab},
    {SDLK_BACKSPACE, NamedKey::Backspace},
    {SDLK_UP, NamedKey::Up},
    {SDLK_DOWN, NamedKey::Down},
    {SDLK_LEFT, NamedKey::Left},
    {SDLK_RIGHT, NamedKey::Right},
    {SDLK_HOME, NamedKey::Home},
    {SDLK_END, NamedKey::End},
    {SDLK_PAGEUP, NamedKey::PgUp},
    {SDLK_PAGEDOWN, NamedKey::PgDn},
    {SDLK_INSERT, NamedKey::Ins},
    {SDLK_DELETE, NamedKey::Del},
    {SDLK_F1, NamedKey::F1},
    {SDLK_F2, NamedKey::F2},
    {SDLK_F3, NamedKey::F3},
    {SDLK_F4, NamedKey::F4},
    {SDLK_F5, NamedKey::F5},
    {SDLK_F6, NamedKey::F6},
    {SDLK_F7, NamedKey::F7},
    {SDLK_F8, NamedKey::F8},
    {SDLK_F9, NamedKey::F9},
    {SDLK_F10, NamedKey::F10},
    {SDLK_F11, NamedKey::F11},
    {SDLK_F12, NamedKey::F12},
};

Modifiers modifiersOf(Uint16 modifiers) {
  return {(modifiers & KMOD_SHIFT) != 0, (modifiers & KMOD_CTRL) != 0, (modifiers & KMOD_ALT) != 0};
}

constexpr int kPictureRows = kRows;

}  // namespace

KeyString keyStringOfKeyDown(SDL_Keycode key, Uint16 modifiers) {
  const Modifiers held = modifiersOf(modifiers);
  for (const auto& named : kNamedKeys) {
    if (named.sdl == key) return namedKeyString(named.key, held.strongest());
  }
  // With Ctrl or Alt no text arrives; the key's own (unshifted) character decides.
  if ((held.ctrl || held.alt) && key >= 32 && key < 127) {
    return characterKeyString(static_cast<std::uint8_t>(key), held.strongest());
  }
  return {};
}

std::vector<KeyString> keyStringsOfText(const char* utf8) {
  std::vector<KeyString> keys;
  std::span<const std::uint8_t> rest(reinterpret_cast<const std::uint8_t*>(utf8),
                                     std::strlen(utf8));
  while (!rest.empty()) {
    const Utf8Result decoded = decodeUtf8(rest);
    if (decoded.status == Utf8Result::Status::NeedsMore) break;
    if (decoded.status == Utf8Result::Status::CodePoint) {
      if (const KeyString key = typedCharacterKeyString(decoded.code_point); !key.empty()) {
        keys.push_back(key);
      }
    }
    rest = rest.subspan(decoded.length);
  }
  return keys;
}

DisplayEnvironment DisplayEnvironment::fromProcess() {
  return {std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"), std::getenv("SDL_VIDEODRIVER")};
}

std::optional<std::string> whyNothingWouldShow(std::string_view video_driver,
                                               const DisplayEnvironment& environment) {
  // SDL's drivers that draw into memory only ("evdev" is the dummy driver with keys from evdev).
  constexpr std::string_view kInvisibleDrivers[] = {"offscreen", "dummy", "evdev"};
  if (std::find(std::begin(kInvisibleDrivers), std::end(kInvisibleDrivers), video_driver) ==
      std::end(kInvisibleDrivers)) {
    return std::nullopt;
  }
  const auto set = [](const char* value) { return value != nullptr && *value != '\0'; };
  if (!set(environment.x_display) && !set(environment.wayland_display)) {
    return "cannot open a window: no display (DISPLAY and WAYLAND_DISPLAY are unset)";
  }
  const auto named = [&](const char* name, const char* value) {
    return std::string(name) + (set(value) ? "=" + std::string(value) : " unset");
  };
  const std::string displays = " (" + named("DISPLAY", environment.x_display) + ", " +
                               named("WAYLAND_DISPLAY", environment.wayland_display) + ")";
  const std::string driver = "SDL's \"" + std::string(video_driver) + "\" video driver";
  if (set(environment.sdl_video_driver)) {
    return "cannot open a window: " + named("SDL_VIDEODRIVER", environment.sdl_video_driver) +
           " gives " + driver + ", which shows nothing" + displays;
  }
  return "cannot open a window: no display could be used, and " + driver + " shows nothing" +
         displays;
}

SdlSubsystem WindowPlatform::openVideo() {
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  // SDL probes each of its video drivers in turn, and their libraries may talk as it does.
  const QuietStandardError quiet;
  return SdlSubsystem(SDL_INIT_VIDEO);
}

WindowPlatform::WindowPlatform(const WindowSettings& settings, Font font)
    : settings_(settings), font_(font), video_(openVideo()) {
  if (!video_.initialised()) {
    throw WindowError(std::string("cannot open a window: ") + SDL_GetError());
  }
  const std::string_view driver = SDL_GetCurrentVideoDriver();
  if (const auto why = whyNothingWouldShow(driver, DisplayEnvironment::fromProcess())) {
    throw WindowError(*why);
  }
  if (driver == "x11") endProgramWhenXConnectionIsLost();
  const int displays = SDL_GetNumVideoDisplays();
  if (settings.display >= displays) {
    throw WindowError("there is no display " + std::to_string(settings.display) +
                      " (displays: 0 to " + std::to_string(displays - 1) + ")");
  }
  const int picture_height = kPictureRows * font_.height;
  const int shown_height = settings.aspect_4_3 ? kPictureWidth * 3 / 4 : picture_height;
  // The largest whole scale that leaves some of the desktop around the window.
  SDL_Rect usable{0, 0, kPictureWidth, shown_height};
  SDL_GetDisplayUsableBounds(settings.display, &usable);
  const int scale =
      std::max(1, std::min(usable.w * 9 / 10 / kPictureWidth, usable.h * 9 / 10 / shown_height));
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  const int centred = SDL_WINDOWPOS_CENTERED_DISPLAY(settings.display);
  SDL_Rect place{centred, centred, kPictureWidth * scale, shown_height * scale};
  if (settings.fullscreen) {
    flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    // Cover the display even where no window manager makes the window full screen.
    SDL_GetDisplayBounds(settings.display, &place);
  }
  window_.reset(SDL_CreateWindow("chroma80", place.x, place.y, place.w, place.h, flags));
  if (window_) renderer_.reset(SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_PRESENTVSYNC));
  if (renderer_) {
    texture_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_RGB888,
                                     SDL_TEXTUREACCESS_STREAMING, kPictureWidth, picture_height));
  }
  if (!texture_) throw WindowError(std::string("cannot open a window: ") + SDL_GetError());
  pixels_.resize(static_cast<std::size_t>(kPictureWidth) * picture_height);
  SDL_ShowCursor(SDL_DISABLE);
  SDL_StartTextInput();
}

WindowPlatform::~WindowPlatform() = default;

void WindowPlatform::show(const ScreenBuffer& buffer) {
  if (buffer == latest_) return;
  latest_ = buffer;
  blinking_ = anyCellBlinks(buffer);
  dirty_ = true;
}

bool WindowPlatform::blinkVisible() const {
  return blinkVisibleAt(static_cast<Millis>(SDL_GetTicks64()));
}

void WindowPlatform::presentIfDue() {
  if (blinking_ && blinkVisible() != shown_blink_visible_) dirty_ = true;
  if (!dirty_) return;
  shown_blink_visible_ = blinkVisible();
  drawPictureInto(latest_, font_, shown_blink_visible_, pixels_);
  SDL_UpdateTexture(texture_.get(), nullptr, pixels_.data(), kPictureWidth * sizeof(std::uint32_t));
  int width = 0, height = 0;
  SDL_GetRendererOutputSize(renderer_.get(), &width, &height);
  const double picture_height = kPictureRows * font_.height;
  const double shown_height = settings_.aspect_4_3 ? kPictureWidth * 3 / 4.0 : picture_height;
  // Whole scales only, so every pixel is a block of the same size; a window smaller than the
  // picture shrinks it to fit.
  double scale = std::min(width / double{kPictureWidth}, height / shown_height);
  if (scale >= 1) scale = std::floor(scale);
  const int dest_width = static_cast<int>(kPictureWidth * scale);
  const int dest_height = static_cast<int>(shown_height * scale);
  const SDL_Rect dest{(width - dest_width) / 2, (height - dest_height) / 2, dest_width,
                      dest_height};
  SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, 255);
  SDL_RenderClear(renderer_.get());
  SDL_RenderCopy(renderer_.get(), texture_.get(), nullptr, &dest);
  SDL_RenderPresent(renderer_.get());  // waits for the display's refresh where vsync is available
  dirty_ = false;
}

void WindowPlatform::handle(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      throw ProgramEnd{statusCode(ExitStatus::Ended)};
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
          event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        dirty_ = true;
      }
      break;
    case SDL_KEYDOWN:
      if (const KeyString key = keyStringOfKeyDown(event.key.keysym.sym, event.key.keysym.mod);
          !key.empty()) {
        keys_.push_back(key);
      }
      break;
    case SDL_TEXTINPUT:
      // Ctrl and Alt keys were taken as key presses already.
      if ((SDL_GetModState() & (KMOD_CTRL | KMOD_ALT)) == 0) {
        for (const KeyString& key : keyStringsOfText(event.text.text)) keys_.push_back(key);
      }
      break;
    default:
      break;
  }
}

KeyString WindowPlatform::pollKey() {
  if (keys_.empty()) {
    presentIfDue();
    const auto now = static_cast<Millis>(SDL_GetTicks64());
    WakeReasons reasons;
    reasons.next_tick = now + millisecondsToNextTick();
    if (blinking_) reasons.blink_change = nextBlinkChange(now);
    const int timeout = static_cast<int>(waitBeforeWaking(now, reasons).value_or(1000));
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, timeout)) {
      handle(event);
      while (SDL_PollEvent(&event)) handle(event);
    }
    presentIfDue();
  }
  if (keys_.empty()) return {};
  const KeyString key = keys_.front();
  keys_.pop_front();
  return key;
}

std::uint32_t WindowPlatform::ticksSinceMidnight() {
  return localTicksSinceMidnight();
}

}  // namespace chroma80
