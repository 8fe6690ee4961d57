# The licence as the packages and cartpack.exe's version resource name it, read from
# LICENSE, the one place it is written:
#   cartpack_license            the file
#   cartpack_license_name       its first line ("MIT License")
#   cartpack_copyright          the copyright line's years and holders ("2026 the cartpack developers")
#   cartpack_license_terms      the text after that line
# A tree without LICENSE leaves the last three empty.
include_guard(GLOBAL)

set(cartpack_license ${CMAKE_CURRENT_LIST_DIR}/../LICENSE)
cmake_path(NORMAL_PATH cartpack_license)
set(cartpack_license_name "")
set(cartpack_copyright "")
set(cartpack_license_terms "")
if(EXISTS ${cartpack_license})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${cartpack_license})
  file(READ ${cartpack_license} cartpack_license_text)
  if(NOT cartpack_license_text MATCHES "^([^\n]+)\n.*\nCopyright \\(c\\) ([^\n]+)\n(.+)$")
    message(FATAL_ERROR "LICENSE does not read: a name, a \"Copyright (c) YEARS HOLDERS\" line, the terms")
  endif()
  set(cartpack_license_name "${CMAKE_MATCH_1}")
  set(cartpack_copyright "${CMAKE_MATCH_2}")
  string(STRIP "${CMAKE_MATCH_3}" cartpack_license_terms)
  unset(cartpack_license_text)
endif()
