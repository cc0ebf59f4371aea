# The VGA font compiled into the program and the web page, from CHROMA80_FONT (console-data's
# default8x16, gzipped): chroma80_embedded_font(VARIABLE) sets VARIABLE to the generated source
# that defines kEmbeddedFont, which platform/vga/embedded_font.h declares. The generation itself is
# this file run as a script: cmake -DINPUT=font.psf -DOUTPUT=embedded_font.cpp -P EmbedFont.cmake.
if(NOT CMAKE_SCRIPT_MODE_FILE)
  set(CHROMA80_FONT /usr/share/consolefonts/default8x16.psf.gz CACHE FILEPATH
    "The gzipped PSF font compiled into the program and the page (console-data's VGA font)")
  function(chroma80_embedded_font variable)
    set(generated ${CMAKE_BINARY_DIR}/generated)
    add_custom_command(OUTPUT ${generated}/embedded_font.cpp
      COMMAND ${CMAKE_COMMAND} -E make_directory ${generated}
      COMMAND sh -c "gzip -dc \"$0\" > \"$1\"" ${CHROMA80_FONT} ${generated}/default8x16.psf
      COMMAND ${CMAKE_COMMAND} -DINPUT=${generated}/default8x16.psf
              -DOUTPUT=${generated}/embedded_font.cpp -P ${CMAKE_CURRENT_FUNCTION_LIST_FILE}
      DEPENDS ${CHROMA80_FONT} ${CMAKE_CURRENT_FUNCTION_LIST_FILE}
      COMMENT "Embedding the font ${CHROMA80_FONT}" VERBATIM)
    set(${variable} ${generated}/embedded_font.cpp PARENT_SCOPE)
  endfunction()
  return()
endif()

file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" hex_length)
if(hex_length EQUAL 0)
  message(FATAL_ERROR "${INPUT} is empty")
endif()
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n    " bytes "${bytes}")
file(WRITE ${OUTPUT} "// Generated from ${INPUT} at build time.
#include \"platform/vga/embedded_font.h\"

namespace chroma80 {
namespace {

const std::uint8_t kBytes[] = {
    ${bytes}
};

}  // namespace

const std::span<const std::uint8_t> kEmbeddedFont(kBytes);

}  // namespace chroma80
")
