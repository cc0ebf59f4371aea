# The four credit lines of the menu, kept here as build settings. Each must have exactly the
# length its place on the menu holds. The defaults point an installed user at the help there is.
set(_chroma80_default_credit_1 "chroma80 pattern program")
set(_chroma80_default_credit_2 "Free software under the MIT licence")
set(_chroma80_default_credit_3 "Manual page: man chroma80")
set(_chroma80_default_credit_4 "Usage: chroma80 --help")
set(CHROMA80_CREDIT_1 "${_chroma80_default_credit_1}" CACHE STRING "Menu credit line 1 (24 characters)")
set(CHROMA80_CREDIT_2 "${_chroma80_default_credit_2}" CACHE STRING "Menu credit line 2 (35 characters)")
set(CHROMA80_CREDIT_3 "${_chroma80_default_credit_3}" CACHE STRING "Menu credit line 3 (25 characters)")
set(CHROMA80_CREDIT_4 "${_chroma80_default_credit_4}" CACHE STRING "Menu credit line 4 (22 characters)")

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

# The README's picture of the menu shows the default lines; with others it cannot match.
set(CHROMA80_DEFAULT_CREDITS ON)
foreach(_line RANGE 1 4)
  if(NOT CHROMA80_CREDIT_${_line} STREQUAL _chroma80_default_credit_${_line})
    set(CHROMA80_DEFAULT_CREDITS OFF)
  endif()
endforeach()

configure_file(${CMAKE_CURRENT_LIST_DIR}/../app/credits.h.in
               ${CMAKE_BINARY_DIR}/generated/app/credits.h @ONLY)
