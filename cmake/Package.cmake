# `cpack` in a build directory makes a Debian package of what cmake/Install.cmake installs, under
# /usr. Its Depends are found by dpkg-shlibdeps from the libraries the binary links (SDL2, zlib,
# libpng16-16, libdrm2, the C and C++ run-time); the font is compiled in, so nothing else is needed.
set(CHROMA80_MAINTAINER "The chroma80 developers <maintainers@chroma80.invalid>"
    CACHE STRING "Maintainer named in the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME chroma80)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${CHROMA80_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "test patterns for colour monitors on an 80x25 PC text screen")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Colour bars, a crosshatch, a dot grid, red, green, blue and white fields,
a screen of text and a random fill, for checking convergence, purity,
colour, focus and geometry of a monitor. Every picture is the PC's 80x25
colour text screen reproduced byte for byte, shown in a terminal, in a
window, over the whole display, or written to PNG files.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
