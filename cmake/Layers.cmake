# chroma80_layer(TARGET DIR SOURCES...) makes a static library whose public include path holds
# only DIR, reached through a link farm in the build tree: ${CMAKE_BINARY_DIR}/layers/TARGET/DIR
# points at the source directory. A library sees the headers of its own layer and of the libraries
# it links, and no other; an include against the grain fails with "No such file or directory".
function(chroma80_layer target dir)
  add_library(${target} STATIC ${ARGN})
  set(farm ${CMAKE_BINARY_DIR}/layers/${target})
  get_filename_component(link_parent ${farm}/${dir} DIRECTORY)
  file(MAKE_DIRECTORY ${link_parent})
  if(NOT EXISTS ${farm}/${dir})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${dir} ${farm}/${dir} SYMBOLIC)
  endif()
  target_include_directories(${target} PUBLIC ${farm})
endfunction()
