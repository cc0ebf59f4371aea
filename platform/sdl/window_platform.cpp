/*
 * Shows the program's screen in an SDL window and turns SDL's events into the program's keys.
 * Construction asks the X server and the Wayland compositor what they offer before SDL's video
 * starts, then opens the window and fits it to the display. putFrame draws at the window's size in
 * pixels, through x_pixels_ where that exists and through SDL's window surface otherwise.
 * awaitInput gathers events for handle, which queues keys, marks the frame stale or arranges the
 * end; an X error noted there is thrown from pollKey.
 */
#include "platform/sdl/window_platform.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <span>
#include <string>

#include "console/errors.h"
#include "console/pc_keys.h"
#include "platform/files/message_text.h"
#include "platform/files/quiet_standard_error.h"
#include "platform/sdl/wayland_probe.h"
#include "platform/sdl/x_connection.h"
#include "platform/sdl/x_window_pixels.h"

namespace chroma80 {
namespace {

struct NamedSdlKey {
  SDL_Keycode sdl;
  NamedKey key;
};

// Both Enter keys give the same named key. A key that is missing here counts in keyStringOfKeyDown
// only as a character with Ctrl or Alt, and otherwise has to arrive as text.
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

// Each KMOD mask covers the left and the right key, so either one counts.
Modifiers modifiersOf(Uint16 modifiers) {
  return {(modifiers & KMOD_SHIFT) != 0, (modifiers & KMOD_CTRL) != 0, (modifiers & KMOD_ALT) != 0};
}

// The local clock with its milliseconds taken from SDL; the 64-bit count does not wrap after some
// 49 days as a 32-bit one would.
FrontEndClock sdlClock() {
  FrontEndClock clock = FrontEndClock::local();
  clock.now_ms = [] { return static_cast<Millis>(SDL_GetTicks64()); };
  return clock;
}

}  // namespace

// Gives an empty string for a press that text input will report instead. A plain A is empty here
// and arrives as SDL_TEXTINPUT, while Alt+A has key 97 and is made into a key string at once.
// Without that split a letter would count twice.
KeyString keyStringOfKeyDown(SDL_Keycode key, Uint16 modifiers) {
  const Modifiers held = modifiersOf(modifiers);
  for (const auto& named : kNamedKeys) {
    if (named.sdl == key) return namedKeyString(named.key, held.strongest());
  }
  // With Ctrl or Alt no text arrives; the key's own (unshifted) character decides.
  if ((held.ctrl || held.alt) && key >= 32 && key < 127) {
    // The range 32 to 126 makes the cast exact; SDL's codes for keys without a character lie far
    // above a byte and would be cut down to an unrelated one.
    return characterKeyString(static_cast<std::uint8_t>(key), held.strongest());
  }
  return {};
}

// The left button pages by halves of the window. Doubling x avoids rounding an odd width: at width
// 641, x = 320 gives 640 and means Up, x = 321 gives 642 and means Down.
KeyString keyStringOfClick(Uint8 button, int x, int width) {
  switch (button) {
    case SDL_BUTTON_LEFT:
      return namedKeyString(2 * x >= width ? NamedKey::Down : NamedKey::Up, Modifier::None);
    case SDL_BUTTON_RIGHT:
      return namedKeyString(NamedKey::Esc, Modifier::None);
    default:
      return {};
  }
}

// Collects fractions of a notch in rest_ until they make a whole one. Three turns of 0.4 give
// nothing, nothing, then one Up with about 0.2 left over. Turning back drops the remainder first,
// so the new direction does not have to work it off.
std::vector<KeyString> WheelNotches::turned(float amount, bool flipped) {
  if (amount == 0) return {};  // sideways only
  if (flipped) amount = -amount;
  if ((amount > 0) != (rest_ > 0)) rest_ = 0;
  rest_ += amount;
  // The cast cuts towards zero, so -1.7 is one notch down with -0.7 kept. The clamp bounds the
  // keys of one call: 70 gives 64 and leaves 6 in rest_ for the next turn. With 0 notches the key
  // chosen below does not matter, as the vector is empty.
  const int notches = static_cast<int>(std::clamp(rest_, -64.0f, 64.0f));
  rest_ -= static_cast<float>(notches);
  const KeyString key = namedKeyString(notches > 0 ? NamedKey::Up : NamedKey::Down, Modifier::None);
  return std::vector<KeyString>(static_cast<std::size_t>(std::abs(notches)), key);
}

std::vector<KeyString> keyStringsOfText(const char* utf8) {
  return typedKeysOf(std::string_view(utf8)).keys;
}

// The pointers belong to the process's environment and are null for unset variables, so they hold
// only as long as the environment is not changed.
DisplayEnvironment DisplayEnvironment::fromProcess() {
  return {std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"), std::getenv("SDL_VIDEODRIVER")};
}

// Asked once SDL has started, when the driver it settled on is known; nullopt means that driver is
// not one of the invisible ones.
std::optional<std::string> whyNothingWouldShow(std::string_view video_driver,
                                               const DisplayEnvironment& environment) {
  // SDL's drivers that draw into memory only ("evdev" is the dummy driver with keys from evdev).
  constexpr std::string_view kInvisibleDrivers[] = {"offscreen", "dummy", "evdev"};
  if (std::find(std::begin(kInvisibleDrivers), std::end(kInvisibleDrivers), video_driver) ==
      std::end(kInvisibleDrivers)) {
    return std::nullopt;
  }
  // A variable set to an empty string counts as unset.
  const auto set = [](const char* value) { return value != nullptr && *value != '\0'; };
  if (!set(environment.x_display) && !set(environment.wayland_display)) {
    return "cannot open a window: no display (DISPLAY and WAYLAND_DISPLAY are unset)";
  }
  const auto named = [&](const char* name, const char* value) {
    std::string text(name);
    text += set(value) ? "=" : " unset";
    if (set(value)) text += escapedForMessage(value);
    return text;
  };
  const std::string displays = " (" + named("DISPLAY", environment.x_display) + ", " +
                               named("WAYLAND_DISPLAY", environment.wayland_display) + ")";
  const std::string driver = "SDL's \"" + std::string(video_driver) + "\" video driver";
  // A driver the user named is blamed on SDL_VIDEODRIVER; otherwise SDL fell back to it because no
  // display worked, and the message says that instead.
  if (set(environment.sdl_video_driver)) {
    return "cannot open a window: " + named("SDL_VIDEODRIVER", environment.sdl_video_driver) +
           " gives " + driver + ", which shows nothing" + displays;
  }
  return "cannot open a window: no display could be used, and " + driver + " shows nothing" +
         displays;
}

// In a window integer_scale matters only together with aspect_4_3; without the CRT shape the scale
// is whole either way.
FitRule fitRuleOf(const WindowSettings& settings) {
  if (settings.fullscreen) return fullDisplayRule(settings.integer_scale, settings.aspect_4_3);
  // A window by whole numbers, unless the CRT's shape stretches its rows anyway.
  if (!settings.aspect_4_3) return FitRule::Whole;
  return settings.integer_scale ? FitRule::WholeCrt : FitRule::Crt;
}

// The window takes the size of the picture, not of the usable area, so it opens without bars
// around it. The least size wins where the usable area is smaller, even though the window then
// does not fit.
PixelSize initialWindowSize(PixelSize usable, PixelSize cell_pixels, FitRule rule) {
  const PixelSize least = leastWholeSize(cell_pixels, rule);
  const PixelBox largest = fitCells(usable, cell_pixels, rule).picture;
  return {std::max(largest.width, least.width), std::max(largest.height, least.height)};
}

// The order counts: the plan has to be made and its hint set before the return statement, where
// SDL picks a driver and may connect to a display. Standard error stays quiet through that too,
// since the returned object is built before the locals are destroyed.
SdlSubsystem WindowPlatform::openVideo() {
  // SDL probes each of its video drivers in turn, and their libraries may talk as it does; so may
  // libwayland-client while the seat is looked for (no XDG_RUNTIME_DIR, say).
  const QuietStandardError quiet;
  const DisplayEnvironment environment = DisplayEnvironment::fromProcess();
  const XServer x_server = environment.x_display && *environment.x_display
                               ? askXServer(environment.x_display)
                               : XServer::Absent;
  const bool x_answers = x_server == XServer::Answers;
  VideoDriverPlan plan;
  // The silent server comes first because x_answers is false for it as well as for an absent one,
  // and the other branch could not tell them apart.
  if (x_server == XServer::Silent) {
    plan = planAroundSilentX(probeWaylandSeat(), environment);
  } else if (sdlWouldTryWayland(environment, x_answers)) {
    plan = planAroundWayland(probeWaylandSeat(), environment, x_answers);
  }
  if (plan.refusal) throw WindowError(*plan.refusal);
  if (plan.held_to) SDL_SetHint(SDL_HINT_VIDEODRIVER, plan.held_to);
  watchXConnection();
  return SdlSubsystem(SDL_INIT_VIDEO);
}

WindowPlatform::WindowPlatform(const WindowSettings& settings, Font font)
    : FrontEnd(static_cast<DisplayDevice&>(*this), sdlClock()),
      settings_(settings),
      font_(font),
      video_(openVideo()),
      frame_(font) {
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
  // With high DPI allowed, the window's size in pixels can be larger than its size in window
  // units, so drawing has to ask for pixels.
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
    // Not a coordinate but SDL's code for centring on this display. It is kept in place, so that
    // the window can be centred again after its size is corrected below.
    const int centred = SDL_WINDOWPOS_CENTERED_DISPLAY(settings.display);
    place = {centred, centred, size.width, size.height};
  }
  window_.reset(SDL_CreateWindow("chroma80", place.x, place.y, place.w, place.h, flags));
  if (window_ && driver == "x11") x_pixels_ = XWindowPixels::of(window_.get());
  // Asking for the surface now makes a window that cannot be drawn on fail here instead of at the
  // first frame. Where x_pixels_ exists the surface is not asked for.
  if (!window_ || (!x_pixels_ && !SDL_GetWindowSurface(window_.get()))) {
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
      // For example, a usable area of 1920 by 1080 with borders of 1 left, 1 right, 30 top and 1
      // bottom leaves 1918 by 1049 for the picture.
      const PixelSize size =
          initialWindowSize({usable.w - left - right, usable.h - top - bottom}, cell_pixels, rule);
      if (size != PixelSize{place.w, place.h}) {
        SDL_SetWindowSize(window_.get(), size.width, size.height);
        SDL_SetWindowPosition(window_.get(), place.x, place.y);
      }
    }
  }
  if (driver == "x11") noteOwnXWindow(window_.get());
  // The pointer starts hidden; awaitInput shows and hides it from then on as pointer_ says.
  SDL_ShowCursor(SDL_DISABLE);
  SDL_StartTextInput();
}

WindowPlatform::~WindowPlatform() = default;

void WindowPlatform::setTitle(const std::string& title) {
  SDL_SetWindowTitle(window_.get(), title.c_str());
}

bool WindowPlatform::blinkChangesLook(const ScreenBuffer& screen) const {
  return frame_.blinkChangesLook(screen);
}

// Returns false only where the window has no pixels to draw on; a frame that changes nothing still
// counts as put.
bool WindowPlatform::putFrame(const FrameToShow& frame) {
  SDL_Surface* surface = nullptr;
  PixelSize size;
  if (x_pixels_) {
    SDL_GetWindowSizeInPixels(window_.get(), &size.width, &size.height);
    if (size.width <= 0 || size.height <= 0) return false;  // nothing of it to draw on
  } else {
    surface = SDL_GetWindowSurface(window_.get());
    if (!surface) throw WindowError(std::string("cannot draw the window: ") + SDL_GetError());
    size = {surface->w, surface->h};
  }
  // A new size, whether or not an event has told of it yet.
  if (size != frame_.size() || frame_.stale()) {
    frame_.fitTo(size, fitCells(size, {kCellWidth, font_.height}, fitRuleOf(settings_)));
  }
  // Stands in as a blank screen until the program has given one.
  static constexpr ScreenBuffer kNoScreenYet{};
  const ScreenBuffer& screen = frame.screen ? *frame.screen : kNoScreenYet;
  if (x_pixels_) {
    // Drawing gives back the boxes that need to reach the window, and an empty list spares the
    // transfer.
    const std::vector<PixelBox> boxes =
        frame_.draw(screen, frame.blink_visible, x_pixels_->pixelsAt(size));
    if (!boxes.empty()) x_pixels_->put(boxes);
    return true;
  }
  const Target target = targetFor(*surface);
  const std::vector<PixelBox> boxes = frame_.draw(
      screen, frame.blink_visible, {target.pixels, target.pitch_pixels, target.pixel_bits});
  if (!boxes.empty()) finishDrawing(*surface, target, boxes);
  return true;
}

// Chooses the memory to draw into. The two 32-bit formats are drawn on directly, since they differ
// only in the top byte: ARGB needs it at FF to be opaque. Other formats go through a staging
// surface, which finishDrawing converts. SDL's pitch is in bytes, so 2560 becomes 640 pixels.
WindowPlatform::Target WindowPlatform::targetFor(SDL_Surface& surface) {
  const Uint32 format = surface.format->format;
  if (format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888) {
    const std::uint32_t alpha = format == SDL_PIXELFORMAT_ARGB8888 ? 0xFF000000u : 0;
    return {static_cast<std::uint32_t*>(surface.pixels), surface.pitch / 4, alpha, nullptr};
  }
  // Staging is kept from frame to frame because only changed boxes are drawn and copied. A new
  // size replaces it, and putFrame fits the frame anew for the same reason.
  if (!staging_ || staging_->w != surface.w || staging_->h != surface.h) {
    staging_.reset(
        SDL_CreateRGBSurfaceWithFormat(0, surface.w, surface.h, 32, SDL_PIXELFORMAT_RGB888));
    if (!staging_) throw WindowError(std::string("cannot draw the window: ") + SDL_GetError());
  }
  return {static_cast<std::uint32_t*>(staging_->pixels), staging_->pitch / 4, 0, staging_.get()};
}

void WindowPlatform::finishDrawing(SDL_Surface& surface, const Target& target,
                                   const std::vector<PixelBox>& boxes) {
  std::vector<SDL_Rect> rects;
  for (const PixelBox& box : boxes) rects.push_back({box.x, box.y, box.width, box.height});
  if (target.staging) {
    // The rectangle is copied for each blit because SDL writes the clipped result back into it,
    // and the list is still needed for the update below.
    for (SDL_Rect rect : rects) SDL_BlitSurface(target.staging, &rect, &surface, &rect);
  }
  SDL_UpdateWindowSurfaceRects(window_.get(), rects.data(), static_cast<int>(rects.size()));
}

void WindowPlatform::handle(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      // Set along with the request to end, so that X errors met while closing do not replace the
      // normal exit status.
      closing_ = true;
      endAtNextPoll(statusCode(ExitStatus::Ended));
      break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        frame_.invalidate();  // SDL makes a new surface of the new size
        redrawNeeded();
        // Enlarging the window may bring another of these events; that one finds the size large
        // enough and asks for nothing, so the exchange ends.
        keepLeastSize(event.window.data1, event.window.data2);
      } else if (event.window.event == SDL_WINDOWEVENT_EXPOSED && !frame_.stale()) {
        // What the window showed is lost, but its copy still holds the whole frame.
        if (x_pixels_) {
          x_pixels_->putAll();
        } else {
          SDL_UpdateWindowSurface(window_.get());
        }
      } else if (event.window.event == SDL_WINDOWEVENT_LEAVE) {
        pointer_.left();
      }
      break;
    case SDL_MOUSEMOTION:
      pointer_.moved(nowMs());
      break;
    case SDL_MOUSEBUTTONDOWN: {
      // The width is in window units, as the click's x is; a width in pixels would misplace the
      // middle on a high-DPI display.
      int width = 0;
      SDL_GetWindowSize(window_.get(), &width, nullptr);
      keys().push(keyStringOfClick(event.button.button, event.button.x, width));
      break;
    }
    case SDL_MOUSEWHEEL:
      for (const KeyString& key :
           wheel_.turned(event.wheel.preciseY, event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED)) {
        keys().push(key);
      }
      break;
    case SDL_KEYDOWN:
      keys().push(keyStringOfKeyDown(event.key.keysym.sym, event.key.keysym.mod));
      break;
    case SDL_TEXTINPUT:
      // Ctrl and Alt keys were taken as key presses already.
      if ((SDL_GetModState() & (KMOD_CTRL | KMOD_ALT)) == 0) {
        // One event may carry several characters, which are queued in the order they were typed.
        for (const KeyString& key : keyStringsOfText(event.text.text)) keys().push(key);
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
  // Only a side that is too short is changed: 300 by 900 with a least size of 640 by 400 becomes
  // 640 by 900.
  if (width < least_width || height < least_height) {
    SDL_SetWindowSize(window_.get(), std::max(width, least_width), std::max(height, least_height));
  }
}

// Waits for events, then empties the queue before returning. A negative timeout waits without
// limit, 0 does not wait, and a positive one is in milliseconds.
void WindowPlatform::awaitInput(int timeout_ms) {
  SDL_Event event;
  if (x_pixels_) {
    x_pixels_->awaitEvents(timeout_ms);
    // SDL_PeepEvents with SDL_GETEVENT takes from SDL's queue without pumping it, so bringing new
    // events there is left to awaitEvents.
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
      handle(event);
    }
  } else {
    if (timeout_ms < 0 ? SDL_WaitEvent(&event)
                       : timeout_ms > 0 && SDL_WaitEventTimeout(&event, timeout_ms)) {
      // A successful wait has already removed this event from the queue, so the loop below would
      // not see it again.
      handle(event);
    }
    while (SDL_PollEvent(&event)) handle(event);
  }
  // Expiry is checked after the events, so a movement that just arrived counts before the pointer
  // is hidden. SDL is told only when the state changes.
  pointer_.expire(nowMs());
  if (pointer_.shown() != pointer_shown_) {
    pointer_shown_ = pointer_.shown();
    SDL_ShowCursor(pointer_shown_ ? SDL_ENABLE : SDL_DISABLE);
  }
  // A window that is being closed may meet errors about itself on the way: they do not count.
  if (std::optional<std::string> error = takeXError(); error && !closing_ && !x_error_) {
    // The first error is kept for pollKey to throw; later ones are taken and dropped.
    x_error_ = std::move(error);
  }
}

// Reports when the pointer is due to hide, so that a wait without any input can end in time for
// awaitInput to hide it.
std::optional<Millis> WindowPlatform::deadline(Millis) {
  return pointer_.hidesAt();
}

KeyString WindowPlatform::pollKey() {
  // The error is looked at after this call so that one noted while it waited is thrown in the same
  // poll; the key just read is then lost.
  const KeyString key = FrontEnd::pollKey();  // ends the program first where it was closed
  if (x_error_ && !closing_) throw WindowError(*x_error_, ExitStatus::FrontEndGone);
  return key;
}

}  // namespace chroma80
