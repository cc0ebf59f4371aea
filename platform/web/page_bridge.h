// What the page (page_library.js) does for the web platform: the canvas, the wait that gives the
// browser back, the time of day, Web Audio and the notes around the picture. Only the web platform
// calls these. None throws: declared so, a call to one needs no landing pad, which in this build's
// exceptions is a round trip through JavaScript.
#pragma once

#include <cstdint>

extern "C" {

// Puts the part of a picture of RGBA bytes inside the rectangle on the canvas.
void chroma80_page_present(const std::uint8_t* rgba, int width, int height, int changed_x,
                           int changed_y, int changed_width, int changed_height) noexcept;
// The page keeps its area for the picture in device pixels, and whether it is full screen, in
// area[0] (width), area[1] (height), area[2] (1 in full screen): now, and again at every change
// (it then wakes the program), until it is given null.
void chroma80_page_watch_area(int* area) noexcept;
// The canvas takes this size in device pixels; pans: smaller than that, the page pans over it;
// the picture's cells stand at (picture_x, picture_y), each cell_width x cell_height.
void chroma80_page_canvas(int width, int height, int pans, int picture_x, int picture_y,
                          int cell_width, int cell_height) noexcept;
// Seconds since local midnight, as the hours, minutes and seconds of the local time of day plus the
// milliseconds of the time read.
double chroma80_page_seconds_since_midnight() noexcept;
// Gives the browser back for at most the milliseconds (-1: until an event), or less if a key, a
// tap or a change of the page wakes the program first.
void chroma80_page_wait(int milliseconds) noexcept;
// The audio clock in sample frames, or -1 while no audio runs (before the first key, or while the
// browser holds the audio suspended).
double chroma80_page_audio_frame() noexcept;
double chroma80_page_audio_rate() noexcept;
// Schedules mono samples to sound from the given frame of the audio clock.
void chroma80_page_audio_play(const float* samples, int count, double start_frame) noexcept;
// Whether the menu is on the screen (the page offers the menu's letters to touch) and the letters.
void chroma80_page_menu_shown(int shown, const char* letters) noexcept;
// The screen that is up: the page's title names it, as the window's title does; while a pattern
// is shown the page keeps the display awake, until the program ends.
void chroma80_page_screen(const char* title, int pattern) noexcept;
// A setting from the page's address (chroma80.html#keys=z&cycle=60), as the bytes it spells,
// into out, at most size of them; the setting's whole length, or -1 if the address has none by
// that name.
int chroma80_page_setting(const char* name, char* out, int size) noexcept;
// Whether the program has ended; the page then says so and that Enter starts it again.
void chroma80_page_program_ended(int ended) noexcept;
// A fault of the program itself, told on the page in place of the ended note.
void chroma80_page_fault(const char* message) noexcept;
}
