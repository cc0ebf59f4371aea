# CHROMA80_HARDENING: the hardening Debian builds its own packages with, for a build that does not
# get it from dpkg-buildflags (the package's build does): fortified C library calls, stack
# protector and clash protection, control-flow protection, a position-independent executable
# (static-pie for the static build) and a read-only relocation table bound at start.
option(CHROMA80_HARDENING "Build with Debian's hardening flags" OFF)
if(CHROMA80_HARDENING)
  # _FORTIFY_SOURCE needs optimisation; a build type without it gets -O2.
  string(TOUPPER "${CMAKE_BUILD_TYPE}" _chroma80_build_type)
  if(NOT "${CMAKE_CXX_FLAGS_${_chroma80_build_type}} ${CMAKE_CXX_FLAGS}" MATCHES "-O[1-3s]")
    add_compile_options(-O2)
  endif()
  add_compile_options(-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2 -fstack-protector-strong
    -fstack-clash-protection -fcf-protection)
  add_link_options(-Wl,-z,relro,-z,now)
  # And, as dpkg-buildflags does, no trace of where the tree lies in what is built.
  add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}=.)
  # Executables linked -pie (CMAKE_POSITION_INDEPENDENT_CODE is on), libraries and modules not.
  if(NOT CHROMA80_STATIC)
    include(CheckPIESupported)
    check_pie_supported()
  endif()
endif()
