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

# What every front-end shares, a room for each thing a newcomer would look for apart.
# Signals: the one pipe a loop's signals arrive by, the give-back on the ending signals, the guard
# that holds signals over a critical section.
chroma80_layer(chroma80_signals platform/signals
  platform/signals/ending_signals.cpp platform/signals/signal_pipe.cpp)

# Files read and written whole or not at all, the names in their messages made safe to print, and
# libraries kept off stderr while they open.
chroma80_layer(chroma80_files platform/files
  platform/files/input_file.cpp platform/files/message_text.cpp platform/files/output_file.cpp
  platform/files/quiet_standard_error.cpp)
target_link_libraries(chroma80_files PUBLIC chroma80_signals chroma80_console)

# Time: the local clock, the frame and blink schedule, the pace of frames.
chroma80_layer(chroma80_time platform/time
  platform/time/frame_pacer.cpp platform/time/frame_schedule.cpp platform/time/local_clock.cpp)
target_link_libraries(chroma80_time PUBLIC chroma80_console)

# Keys: the keyboard buffer, keys by name and keys nobody types (--keys, --cycle).
chroma80_layer(chroma80_keys platform/keys
  platform/keys/key_buffer.cpp platform/keys/key_names.cpp platform/keys/unattended_keyboard.cpp)
target_link_libraries(chroma80_keys PUBLIC chroma80_console)

# The one front-end loop every display goes through, and the wait on a display's descriptors.
chroma80_layer(chroma80_platform_common platform/common
  platform/common/descriptor_wait.cpp platform/common/front_end.cpp)
target_link_libraries(chroma80_platform_common PUBLIC chroma80_signals chroma80_files chroma80_time
  chroma80_keys chroma80_console)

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

# Mode setting on a DRM device (the Linux console where the kernel has a GPU driver): the outputs,
# their modes, double-buffered flips, the CRTCs given back; libdrm for the kernel's interface.
pkg_check_modules(LIBDRM REQUIRED IMPORTED_TARGET libdrm)
chroma80_layer(chroma80_kms platform/kms
  platform/kms/display_mode.cpp platform/kms/drm_device.cpp platform/kms/edid.cpp
  platform/kms/kms_display.cpp platform/kms/linux_drm.cpp platform/kms/mode_choice.cpp)
target_link_libraries(chroma80_kms PUBLIC chroma80_vga chroma80_platform_common
  PRIVATE PkgConfig::LIBDRM)

# The Linux virtual terminal (--console): the VT's own screen memory, its framebuffer or a DRM
# device's outputs, its keyboard's scan codes, the PC speaker. The terminal's key decoder reads what
# the VT types itself while its keyboard is out of raw mode.
chroma80_layer(chroma80_vt platform/vt
  platform/vt/console_platform.cpp platform/vt/console_screen.cpp
  platform/vt/linux_vt.cpp platform/vt/pc_speaker.cpp platform/vt/scan_codes.cpp
  platform/vt/vt_guard.cpp)
target_link_libraries(chroma80_vt PUBLIC chroma80_kms chroma80_vga chroma80_audio
  chroma80_platform_common PRIVATE chroma80_terminal)

# The boot image's init and the tool that orders its kernel modules; Linux only.
chroma80_layer(chroma80_boot platform/boot platform/boot/boot_init.cpp
  platform/boot/linux_boot_system.cpp platform/boot/module_file.cpp platform/boot/module_order.cpp)
# Compressed kernel modules are unpacked with liblzma and libzstd where the kernel cannot.
pkg_check_modules(LZMA REQUIRED IMPORTED_TARGET liblzma)
pkg_check_modules(ZSTD REQUIRED IMPORTED_TARGET libzstd)
target_link_libraries(chroma80_boot PRIVATE PkgConfig::LZMA PkgConfig::ZSTD)
