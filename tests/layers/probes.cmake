# The layer probes, for the native build (tests/layers/CMakeLists.txt) and the web page's
# (platform/web with CHROMA80_LAYER_PROBES): a library that includes a header of a layer above it
# must fail to build, and one that includes a header below it must build (so that a failure means
# the layer, not the probe). chroma80_layer_probes() makes an object library for each probe whose
# library this build has, built on demand only, and lists them in CHROMA80_PROBES as
# "target library header builds".
set(_chroma80_probe_table
  # library               header                               builds
  "chroma80_console       menu/screens.h                       no"
  "chroma80_console       patterns/patterns.h                  no"
  "chroma80_patterns      menu/transitions.h                   no"
  "chroma80_menu          platform/terminal/renderer.h         no"
  "chroma80_menu          platform/time/frame_schedule.h     no"
  "chroma80_terminal      platform/sdl/window_platform.h       no"
  "chroma80_terminal      menu/screens.h                       no"
  "chroma80_vga           platform/audio/square_wave.h         no"
  "chroma80_vga           platform/web/canvas_frame.h          no"
  "chroma80_script        app/options.h                        no"
  "chroma80_vt platform/sdl/window_platform.h       no"
  "chroma80_vt platform/script/script.h             no"
  "chroma80_vt menu/screens.h                       no"
  "chroma80_kms           platform/vt/vt_guard.h          no"
  "chroma80_kms           menu/screens.h                       no"
  "chroma80_boot          console/console.h                    no"
  "chroma80_boot          platform/time/frame_pacer.h        no"
  "chroma80_web_logic     menu/screens.h                       no"
  "chroma80_web_logic     platform/terminal/renderer.h         no"
  "chroma80_web_logic     platform/sdl/window_platform.h       no"
  "chroma80_sdl_audio     platform/sdl/window_platform.h       no"
  "chroma80_sdl_audio     platform/vga/vga_picture.h           no"
  "chroma80_menu          console/console.h                    yes"
  "chroma80_terminal      platform/time/frame_schedule.h     yes"
  "chroma80_window        platform/vga/vga_picture.h           yes"
  "chroma80_vt platform/vga/vga_picture.h           yes"
  "chroma80_kms           platform/vga/picture_fit.h           yes"
  "chroma80_boot          platform/boot/module_order.h         yes"
  "chroma80_web_logic     platform/vga/picture_fit.h           yes"
  "chroma80_sdl_audio     platform/audio/tone_queue.h          yes"
)

function(chroma80_layer_probes)
  set(probes)
  foreach(probe IN LISTS _chroma80_probe_table)
    string(REGEX REPLACE " +" ";" fields "${probe}")
    list(GET fields 0 library)
    list(GET fields 1 header)
    list(GET fields 2 builds)
    if(NOT TARGET ${library})
      continue()
    endif()
    string(MAKE_C_IDENTIFIER "layer_probe_${library}_${header}" target)
    add_library(${target} OBJECT EXCLUDE_FROM_ALL ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/probe.cpp)
    target_link_libraries(${target} PRIVATE ${library})
    target_compile_definitions(${target} PRIVATE LAYER_PROBE_HEADER="${header}")
    list(APPEND probes "${target} ${library} ${header} ${builds}")
  endforeach()
  set(CHROMA80_PROBES ${probes} PARENT_SCOPE)
endfunction()
