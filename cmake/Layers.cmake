# The layer libraries, defined once for every build: the native one (CMakeLists.txt) and the web
# page's (platform/web, through Emscripten), which builds the layers it needs from the same
# definitions. The layers depend one way: console <- patterns <- menu <- platform/* <- app.
#
# chroma80_layer(TARGET DIR SOURCES...) makes a static library whose public include path holds
# only DIR, reached through a link farm in the build tree: ${CMAKE_BINARY_DIR}/layers/TARGET/DIR
# points at the source directory. A library sees the headers of its own layer and of the libraries
# it links, and no other; an include against the grain fails with "No such file or directory".
# SOURCES are relative to the top of the tree, whichever build includes this file.
get_filename_component(CHROMA80_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
function(chroma80_layer target dir)
  set(sources)
  foreach(source IN LISTS ARGN)
    if(IS_ABSOLUTE ${source})
      list(APPEND sources ${source})
    else()
      list(APPEND sources ${CHROMA80_ROOT}/${source})
    endif()
  endforeach()
  add_library(${target} STATIC ${sources})
  set(farm ${CMAKE_BINARY_DIR}/layers/${target})
  get_filename_component(link_parent ${farm}/${dir} DIRECTORY)
  file(MAKE_DIRECTORY ${link_parent})
  if(NOT EXISTS ${farm}/${dir})
    file(CREATE_LINK ${CHROMA80_ROOT}/${dir} ${farm}/${dir} SYMBOLIC)
  endif()
  target_include_directories(${target} PUBLIC ${farm})
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/EmbedFont.cmake)

chroma80_layer(chroma80_console console
  console/console.cpp console/cp437.cpp console/pc_keys.cpp console/text_screen.cpp
  console/tone.cpp console/utf8.cpp)

chroma80_layer(chroma80_patterns patterns
  patterns/colour_bars.cpp patterns/grids.cpp patterns/random_fill.cpp patterns/solid_fields.cpp
  patterns/text_mode.cpp)
target_link_libraries(chroma80_patterns PUBLIC chroma80_console)

chroma80_layer(chroma80_menu menu
  menu/main_menu.cpp menu/screen_loop.cpp menu/screens.cpp menu/tone_signals.cpp
  menu/transitions.cpp)
target_link_libraries(chroma80_menu PUBLIC chroma80_patterns)

# What every front-end shares: the clock, the frame and blink schedule, the keyboard buffer, keys by
# name and keys nobody types (--keys, --cycle), files written whole or not at all, libraries kept
# off stderr while they open.
chroma80_layer(chroma80_platform_common platform/common
  platform/common/descriptor_wait.cpp platform/common/ending_signals.cpp
  platform/common/frame_pacer.cpp platform/common/front_end.cpp
  platform/common/frame_schedule.cpp platform/common/input_file.cpp platform/common/key_buffer.cpp
  platform/common/key_names.cpp platform/common/local_clock.cpp platform/common/message_text.cpp
  platform/common/output_file.cpp platform/common/quiet_standard_error.cpp
  platform/common/signal_pipe.cpp platform/common/unattended_keyboard.cpp)
target_link_libraries(chroma80_platform_common PUBLIC chroma80_console)

chroma80_layer(chroma80_audio platform/audio
  platform/audio/silent_speaker.cpp platform/audio/speaker_feed.cpp platform/audio/square_wave.cpp
  platform/audio/tone_queue.cpp)
target_link_libraries(chroma80_audio PUBLIC chroma80_console)

# The VGA picture and its font, built in (the page reads no files: no PNGs, no font files there).
chroma80_embedded_font(_chroma80_font_cpp)
set(_chroma80_vga_sources platform/vga/psf_font.cpp platform/vga/vga_picture.cpp
  platform/vga/picture_fit.cpp platform/vga/cell_damage.cpp platform/vga/scaled_picture.cpp
  platform/vga/pixel_frame.cpp ${_chroma80_font_cpp})
if(NOT EMSCRIPTEN)
  list(APPEND _chroma80_vga_sources platform/vga/font_file.cpp platform/vga/png_file.cpp)
endif()
chroma80_layer(chroma80_vga platform/vga ${_chroma80_vga_sources})
target_link_libraries(chroma80_vga PUBLIC chroma80_platform_common)

# The web page's key mapping, canvas picture and speaker, built natively too so that their tests
# need no browser; the page's own platform, which talks to the browser, only in the page's build.
set(_chroma80_web_sources platform/web/browser_keys.cpp platform/web/canvas_frame.cpp
  platform/web/tone_stream.cpp platform/web/web_speaker.cpp)
if(EMSCRIPTEN)
  list(APPEND _chroma80_web_sources platform/web/web_platform.cpp)
endif()
chroma80_layer(chroma80_web_logic platform/web ${_chroma80_web_sources})
target_link_libraries(chroma80_web_logic PUBLIC chroma80_console chroma80_audio chroma80_vga)

if(EMSCRIPTEN)
  return()
endif()

find_package(PkgConfig REQUIRED)
find_package(ZLIB REQUIRED)
pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)
# libpng writes the PNGs (Debian's libspng has no static library for the boot image's binary).
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
# (Before zlib, which it needs, for the static link.)
target_link_libraries(chroma80_vga PRIVATE PkgConfig::PNG)
target_link_libraries(chroma80_vga PUBLIC ZLIB::ZLIB PkgConfig::STB)

chroma80_layer(chroma80_script platform/script
  platform/script/script.cpp platform/script/script_file.cpp platform/script/scripted_run.cpp)
target_link_libraries(chroma80_script PUBLIC chroma80_menu chroma80_platform_common)

chroma80_layer(chroma80_terminal platform/terminal
  platform/terminal/colour_encoder.cpp platform/terminal/cursor_moves.cpp
  platform/terminal/key_decoder.cpp platform/terminal/link_fence.cpp platform/terminal/renderer.cpp
  platform/terminal/terminal_capabilities.cpp platform/terminal/terminal_guard.cpp
  platform/terminal/small_terminal_notice.cpp platform/terminal/terminal_platform.cpp)
# terminfo, for what the terminal can do (colours, bce, rep), read on a thread with a large stack.
pkg_check_modules(TINFO REQUIRED IMPORTED_TARGET tinfo)
find_package(Threads REQUIRED)
target_link_libraries(chroma80_terminal PUBLIC chroma80_platform_common
  PRIVATE PkgConfig::TINFO Threads::Threads)

if(CHROMA80_SDL)
  pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
  # The sound device through SDL, a layer of its own beside the audio it feeds.
  chroma80_layer(chroma80_sdl_audio platform/audio platform/audio/sdl_speaker.cpp)
  target_link_libraries(chroma80_sdl_audio PUBLIC chroma80_audio chroma80_platform_common
    PkgConfig::SDL2)
  # Xlib itself (SDL loads it anyway) to end the program cleanly when the X server goes away or
  # reports an error, and to put the window's pixels on it without a round trip a frame.
  pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
  # libwayland-client only to ask a Wayland compositor for a seat before SDL does (SDL 2.26
  # crashes where there is none).
  pkg_check_modules(WAYLAND_CLIENT REQUIRED IMPORTED_TARGET wayland-client)
  chroma80_layer(chroma80_window platform/sdl platform/sdl/window_platform.cpp
    platform/sdl/wayland_probe.cpp platform/sdl/x_connection.cpp
    platform/sdl/x_window_pixels.cpp)
  target_link_libraries(chroma80_window PUBLIC chroma80_vga chroma80_platform_common
    PkgConfig::SDL2 PRIVATE PkgConfig::X11 PkgConfig::WAYLAND_CLIENT)
endif()

# The Linux console: the VT's own screen memory or framebuffer, its keyboard's scan codes, the PC
# speaker; no library beyond the kernel's headers. The terminal's key decoder reads what the VT
# types itself while its keyboard is out of raw mode.
chroma80_layer(chroma80_linux_console platform/console
  platform/console/console_platform.cpp platform/console/console_screen.cpp
  platform/console/linux_vt.cpp platform/console/pc_speaker.cpp platform/console/scan_codes.cpp
  platform/console/vt_guard.cpp)
target_link_libraries(chroma80_linux_console PUBLIC chroma80_vga chroma80_audio
  chroma80_platform_common PRIVATE chroma80_terminal)

# The boot image's init and the tool that orders its kernel modules; Linux only.
chroma80_layer(chroma80_boot platform/boot platform/boot/boot_init.cpp
  platform/boot/linux_boot_system.cpp platform/boot/module_order.cpp)
