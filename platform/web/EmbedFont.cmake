# cmake -DINPUT=font.psf -DOUTPUT=embedded_font.cpp [-DHEADER=dir/embedded_font.h] -P EmbedFont.cmake:
# the font's bytes as the array behind kEmbeddedFont, which HEADER declares (the web page's by
# default; the native program's is platform/vga/embedded_font.h).
if(NOT HEADER)
  set(HEADER platform/web/embedded_font.h)
endif()
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" hex_length)
if(hex_length EQUAL 0)
  message(FATAL_ERROR "${INPUT} is empty")
endif()
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n    " bytes "${bytes}")
file(WRITE ${OUTPUT} "// Generated from ${INPUT} at build time.
#include \"${HEADER}\"

namespace chroma80 {
namespace {

const std::uint8_t kBytes[] = {
    ${bytes}
};

}  // namespace

const std::span<const std::uint8_t> kEmbeddedFont(kBytes);

}  // namespace chroma80
")
