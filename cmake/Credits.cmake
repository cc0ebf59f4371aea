# The four credit lines of the menu, kept here as build settings. Each must have exactly the
# length its place on the menu holds.
set(CHROMA80_CREDIT_1 "chroma80 pattern program" CACHE STRING "Menu credit line 1 (24 characters)")
set(CHROMA80_CREDIT_2 "Free software under the MIT licence" CACHE STRING "Menu credit line 2 (35 characters)")
set(CHROMA80_CREDIT_3 "Help: run chroma80 --help" CACHE STRING "Menu credit line 3 (25 characters)")
set(CHROMA80_CREDIT_4 "See README.md for more" CACHE STRING "Menu credit line 4 (22 characters)")

set(_chroma80_credit_lengths 24 35 25 22)
foreach(_line RANGE 1 4)
  math(EXPR _index "${_line} - 1")
  list(GET _chroma80_credit_lengths ${_index} _want)
  string(LENGTH "${CHROMA80_CREDIT_${_line}}" _have)
  if(NOT _have EQUAL _want)
    message(FATAL_ERROR "CHROMA80_CREDIT_${_line} must be ${_want} characters long, "
                        "but \"${CHROMA80_CREDIT_${_line}}\" has ${_have}")
  endif()
  if(CHROMA80_CREDIT_${_line} MATCHES "[\"\\\\]")
    message(FATAL_ERROR "CHROMA80_CREDIT_${_line} may not contain quotes or backslashes")
  endif()
endforeach()

configure_file(${CMAKE_CURRENT_LIST_DIR}/../app/credits.h.in
               ${CMAKE_BINARY_DIR}/generated/app/credits.h @ONLY)
