#include "platform/sdl/window_platform.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <span>
#include <string>

#include "console/errors.h"
#include "console/pc_keys.h"
#include "platform/common/local_clock.h"
#include "platform/common/quiet_standard_error.h"
#include "platform/sdl/wayland_probe.h"
#include "platform/sdl/x_connection.h"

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

Millis nowMs() {
  return static_cast<Millis>(SDL_GetTicks64());
}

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
  return typedKeysOf(std::string_view(utf8)).keys;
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
    std::string text(name);
    text += set(value) ? "=" : " unset";
    if (set(value)) text += value;
    return text;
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

FitRule fitRuleOf(const WindowSettings& settings) {
  if (settings.fullscreen) return fullDisplayRule(settings.integer_scale, settings.aspect_4_3);
  // A window by whole numbers, unless the CRT's shape stretches its rows anyway.
  return settings.aspect_4_3 ? FitRule{FitShape::Crt, settings.integer_scale}
                             : FitRule{FitShape::Picture, true};
}

PixelSize initialWindowSize(PixelSize usable, PixelSize cell_pixels, FitRule rule) {
  const PixelSize least = leastWholeSize(cell_pixels, rule);
  const PixelBox largest = fitCells(usable, cell_pixels, rule).picture;
  return {std::max(largest.width, least.width), std::max(largest.height, least.height)};
}

SdlSubsystem WindowPlatform::openVideo() {
  // SDL probes each of its video drivers in turn, and their libraries may talk as it does; so may
  // libwayland-client while the seat is looked for (no XDG_RUNTIME_DIR, say).
  const QuietStandardError quiet;
  const DisplayEnvironment environment = DisplayEnvironment::fromProcess();
  const bool x_answers = environment.x_display && xServerAnswers(environment.x_display);
  if (sdlWouldTryWayland(environment, x_answers)) {
    const VideoDriverPlan plan = planAroundWayland(probeWaylandSeat(), environment, x_answers);
    if (plan.refusal) throw WindowError(*plan.refusal);
    if (plan.held_to) SDL_SetHint(SDL_HINT_VIDEODRIVER, plan.held_to);
  }
  watchXConnection();
  return SdlSubsystem(SDL_INIT_VIDEO);
}

WindowPlatform::WindowPlatform(const WindowSettings& settings, Font font)
    : settings_(settings),
      font_(font),
      video_(openVideo()),
      picture_(static_cast<std::size_t>(kPictureWidth) * kRows * font_.height) {
  if (!video_.initialised()) {
    throw WindowError(std::string("cannot open a window: ") + SDL_GetError());
  }
  const std::string_view driver = SDL_GetCurrentVideoDriver();
  if (const auto why = whyNothingWouldShow(driver, DisplayEnvironment::fromProcess())) {
    throw WindowError(*why);
  }
  if (driver == "x11") {
    // X11 has a surface of its own in shared memory, which takes one box at a time; SDL would
    // otherwise put a GPU renderer between (and present the whole window for every change).
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  }
  const int displays = SDL_GetNumVideoDisplays();
  if (settings.display >= displays) {
    throw WindowError("there is no display " + std::to_string(settings.display) +
                      " (displays: 0 to " + std::to_string(displays - 1) + ")");
  }
  const PixelSize cell_pixels{kCellWidth, font_.height};
  const FitRule rule = fitRuleOf(settings);
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  SDL_Rect place;
  SDL_Rect usable{0, 0, 0, 0};
  if (settings.fullscreen) {
    flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    // Cover the display even where no window manager makes the window full screen.
    SDL_GetDisplayBounds(settings.display, &place);
  } else {
    SDL_GetDisplayUsableBounds(settings.display, &usable);
    const PixelSize size = initialWindowSize({usable.w, usable.h}, cell_pixels, rule);
    const int centred = SDL_WINDOWPOS_CENTERED_DISPLAY(settings.display);
    place = {centred, centred, size.width, size.height};
  }
  window_.reset(SDL_CreateWindow("chroma80", place.x, place.y, place.w, place.h, flags));
  if (!window_ || !SDL_GetWindowSurface(window_.get())) {
    throw WindowError(std::string("cannot open a window: ") + SDL_GetError());
  }
  if (!settings.fullscreen) {
    // Never below 1:1, where lines of the picture would be lost.
    const PixelSize least = leastWholeSize(cell_pixels, rule);
    SDL_SetWindowMinimumSize(window_.get(), least.width, least.height);
    // The borders a window manager gives the window are known only now: the largest size within
    // the usable area less them.
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(window_.get(), &top, &left, &bottom, &right) == 0 &&
        (top + left + bottom + right) > 0) {
      const PixelSize size =
          initialWindowSize({usable.w - left - right, usable.h - top - bottom}, cell_pixels, rule);
      if (size != PixelSize{place.w, place.h}) {
        SDL_SetWindowSize(window_.get(), size.width, size.height);
        SDL_SetWindowPosition(window_.get(), place.x, place.y);
      }
    }
  }
  if (driver == "x11") noteOwnXWindow(window_.get());
  SDL_ShowCursor(SDL_DISABLE);
  SDL_StartTextInput();
}

WindowPlatform::~WindowPlatform() = default;

void WindowPlatform::setTitle(const std::string& title) {
  SDL_SetWindowTitle(window_.get(), title.c_str());
}

void WindowPlatform::show(const ScreenBuffer& buffer) {
  if (buffer == latest_) return;
  latest_ = buffer;
  pacer_.setBlinkChangesLook(anyBlinkChangesLook(buffer, font_));
  pacer_.screenChanged();
}

void WindowPlatform::present(Millis now) {
  const std::optional<bool> blink_visible = pacer_.frameDue(now);
  if (!blink_visible) return;
  SDL_Surface* surface = SDL_GetWindowSurface(window_.get());
  if (!surface) throw WindowError(std::string("cannot draw the window: ") + SDL_GetError());
  // A new size that no event has told of yet.
  if (PixelSize{surface->w, surface->h} != fit_for_) surface_stale_ = true;
  const ShownFrame wanted{latest_, *blink_visible};
  const CellSet cells = changedCells(shown_, wanted, font_);
  drawCellsInto(latest_, font_, wanted.blink_visible, cells, picture_);
  shown_ = wanted;
  pacer_.frameDrawn(now, wanted.blink_visible);
  if (surface_stale_) {
    drawWhole(*surface);
    surface_stale_ = false;
  } else {
    drawBoxes(*surface, cells);
  }
}

WindowPlatform::Target WindowPlatform::targetFor(SDL_Surface& surface) {
  const Uint32 format = surface.format->format;
  if (format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888) {
    const std::uint32_t alpha = format == SDL_PIXELFORMAT_ARGB8888 ? 0xFF000000u : 0;
    return {static_cast<std::uint32_t*>(surface.pixels), surface.pitch / 4, alpha, nullptr};
  }
  if (!staging_ || staging_->w != surface.w || staging_->h != surface.h) {
    staging_.reset(
        SDL_CreateRGBSurfaceWithFormat(0, surface.w, surface.h, 32, SDL_PIXELFORMAT_RGB888));
    if (!staging_) throw WindowError(std::string("cannot draw the window: ") + SDL_GetError());
  }
  return {static_cast<std::uint32_t*>(staging_->pixels), staging_->pitch / 4, 0, staging_.get()};
}

void WindowPlatform::finishDrawing(SDL_Surface& surface, const Target& target,
                                   const std::vector<SDL_Rect>& rects) {
  if (target.staging) {
    for (SDL_Rect rect : rects) SDL_BlitSurface(target.staging, &rect, &surface, &rect);
  }
  SDL_UpdateWindowSurfaceRects(window_.get(), rects.data(), static_cast<int>(rects.size()));
}

void WindowPlatform::drawWhole(SDL_Surface& surface) {
  fit_for_ = {surface.w, surface.h};
  fit_ = fitCells(fit_for_, {kCellWidth, font_.height}, fitRuleOf(settings_));
  const Target target = targetFor(surface);
  drawWholeDisplay(picture_, latest_, fit_, fit_for_,
                   {target.pixels, target.pitch_pixels, target.pixel_bits});
  finishDrawing(surface, target, {SDL_Rect{0, 0, surface.w, surface.h}});
}

void WindowPlatform::drawBoxes(SDL_Surface& surface, const CellSet& cells) {
  const Target target = targetFor(surface);
  std::vector<SDL_Rect> rects;
  for (const PixelBox& box :
       drawChangedCells(picture_, latest_, fit_, cells,
                        {target.pixels, target.pitch_pixels, target.pixel_bits})) {
    rects.push_back({box.x, box.y, box.width, box.height});
  }
  if (!rects.empty()) finishDrawing(surface, target, rects);
}

void WindowPlatform::handle(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      quit_ = true;
      break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        surface_stale_ = true;  // SDL makes a new surface of the new size
        pacer_.redrawNeeded();
        keepLeastSize(event.window.data1, event.window.data2);
      } else if (event.window.event == SDL_WINDOWEVENT_EXPOSED && !surface_stale_) {
        SDL_UpdateWindowSurface(window_.get());  // the surface still holds the whole frame
      }
      break;
    case SDL_KEYDOWN:
      keys_.push(keyStringOfKeyDown(event.key.keysym.sym, event.key.keysym.mod));
      break;
    case SDL_TEXTINPUT:
      // Ctrl and Alt keys were taken as key presses already.
      if ((SDL_GetModState() & (KMOD_CTRL | KMOD_ALT)) == 0) {
        for (const KeyString& key : keyStringsOfText(event.text.text)) keys_.push(key);
      }
      break;
    default:
      break;
  }
}

void WindowPlatform::keepLeastSize(int width, int height) {
  // Without a window manager nothing else holds the window to its least size.
  if (settings_.fullscreen) return;
  int least_width = 0, least_height = 0;
  SDL_GetWindowMinimumSize(window_.get(), &least_width, &least_height);
  if (width < least_width || height < least_height) {
    SDL_SetWindowSize(window_.get(), std::max(width, least_width), std::max(height, least_height));
  }
}

void WindowPlatform::takeKeys() {
  SDL_Event event;
  while (SDL_PollEvent(&event)) handle(event);
}

void WindowPlatform::waitForEvent(Millis now) {
  const std::optional<Millis> wait = pacer_.sleepFor(now, millisecondsToNextTick());
  SDL_Event event;
  const bool got =
      wait ? SDL_WaitEventTimeout(
                 &event, static_cast<int>(std::min<Millis>(*wait, std::numeric_limits<int>::max())))
           : SDL_WaitEvent(&event);
  if (got) handle(event);
}

KeyString WindowPlatform::pollKey() {
  if (keys_.empty() && !quit_) {
    present(nowMs());
    waitForEvent(nowMs());
    takeKeys();
    pacer_.waited();  // what it woke for is drawn by the next poll, once the program acted on it
  }
  const std::optional<std::string> x_error = takeXError();
  // A window that is being closed may meet errors about itself on the way: they do not count.
  if (quit_) throw ProgramEnd{statusCode(ExitStatus::Ended)};
  if (x_error) throw WindowError(*x_error, ExitStatus::FrontEndGone);
  return keys_.pop();
}

std::uint32_t WindowPlatform::ticksSinceMidnight() {
  pacer_.clockRead();
  return localTicksSinceMidnight();
}

}  // namespace chroma80
