# Where `cmake --install` puts the program and what comes with it, in the standard places under
# the prefix: the binary, its manual page, a desktop entry that starts it full screen, an icon
# that is one of its own screens, the web page, the README, the copyright file (the program's
# licence and the built-in font's) and the changelog.
include(GNUInstallDirs)

# The icon: the colour bars as the program itself exports them, squeezed into a square.
add_executable(chroma80_make_icon packaging/make_icon.cpp)
target_link_libraries(chroma80_make_icon PRIVATE PkgConfig::STB)
set(CHROMA80_ICON_SIZE 256)
set(_chroma80_icon_dir ${CMAKE_BINARY_DIR}/icon)
set(CHROMA80_ICON ${_chroma80_icon_dir}/chroma80.png)
add_custom_command(
  OUTPUT ${CHROMA80_ICON}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${_chroma80_icon_dir}/screens
  COMMAND chroma80 --export ${_chroma80_icon_dir}/screens > /dev/null
  COMMAND chroma80_make_icon ${_chroma80_icon_dir}/screens/01-colour-bars.png
          ${CHROMA80_ICON_SIZE} ${CHROMA80_ICON}
  DEPENDS chroma80 chroma80_make_icon
  COMMENT "Drawing the icon with chroma80 --export"
  VERBATIM)
add_custom_target(chroma80_icon ALL DEPENDS ${CHROMA80_ICON})

# The manual page, compressed as Debian keeps them (-n: no name or time stamp, so the same bytes).
set(CHROMA80_MAN_PAGE ${CMAKE_BINARY_DIR}/man/chroma80.1.gz)
add_custom_command(
  OUTPUT ${CHROMA80_MAN_PAGE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
  COMMAND gzip -9 -n -c ${CMAKE_SOURCE_DIR}/man/chroma80.1 > ${CHROMA80_MAN_PAGE}
  DEPENDS ${CMAKE_SOURCE_DIR}/man/chroma80.1
  VERBATIM)
add_custom_target(chroma80_man_page ALL DEPENDS ${CHROMA80_MAN_PAGE})

# The changelog, compressed as Debian keeps a native package's.
set(CHROMA80_CHANGELOG ${CMAKE_BINARY_DIR}/doc/changelog.gz)
add_custom_command(
  OUTPUT ${CHROMA80_CHANGELOG}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/doc
  COMMAND gzip -9 -n -c ${CMAKE_SOURCE_DIR}/debian/changelog > ${CHROMA80_CHANGELOG}
  DEPENDS ${CMAKE_SOURCE_DIR}/debian/changelog
  VERBATIM)
add_custom_target(chroma80_changelog ALL DEPENDS ${CHROMA80_CHANGELOG})

# The web page (make web builds it with Emscripten); `make install` and `make deb` name it here.
set(CHROMA80_WEB_PAGE "" CACHE FILEPATH
    "The web page to install in share/chroma80 (build/web/chroma80.html), none if empty")

install(TARGETS chroma80 RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The SDL module, where the binary looks for it (CHROMA80_MODULE_DIR); a library, not a program.
install(TARGETS chroma80_sdl LIBRARY DESTINATION ${CHROMA80_MODULE_DIR}
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
install(FILES ${CHROMA80_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES packaging/chroma80.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CHROMA80_ICON}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${CHROMA80_ICON_SIZE}x${CHROMA80_ICON_SIZE}/apps)
# (The package's build leaves these to debhelper, which puts them in its own way.)
option(CHROMA80_INSTALL_DOCS "Install the README, the copyright file and the changelog" ON)
if(CHROMA80_INSTALL_DOCS)
  install(FILES README.md debian/copyright ${CHROMA80_CHANGELOG}
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()
if(CHROMA80_WEB_PAGE)
  install(FILES ${CHROMA80_WEB_PAGE} DESTINATION ${CMAKE_INSTALL_DATADIR}/chroma80)
endif()
