# The man page, the documents beside it, and the packages cpack makes from an install:
#   Linux (cmake --workflow --preset deb): the Debian packages of cmake/debian_packages.cmake,
#            cartpack, libcartpack-dev and python3-cartpack
#   Windows: cartpack-VERSION-win64.zip (cartpack.exe, the README and the documents its
#            links reach, the man page as text, the changelog, the licence)
# Every version in them is project(cartpack VERSION ...).
include(${CMAKE_CURRENT_LIST_DIR}/license.cmake)

set(CPACK_PACKAGE_NAME cartpack)
set(CPACK_PACKAGE_VENDOR "cartpack")
set(CARTPACK_PACKAGE_CONTACT "cartpack developers <cartpack@example.org>" CACHE STRING
  "The packages' maintainer, as Debian writes one: \"Name <address>\"")
# The Debian packages' build takes no other form (a build tree of before keeps what it had).
if(CARTPACK_DEBIAN_BUILD_FLAGS AND NOT CARTPACK_PACKAGE_CONTACT MATCHES "^[^<>@]*[^<>@ ] <[^<>@ ]+@[^<>@ ]+>$")
  message(FATAL_ERROR "CARTPACK_PACKAGE_CONTACT is \"${CARTPACK_PACKAGE_CONTACT}\", not \"Name <address>\"")
endif()
set(CPACK_PACKAGE_CONTACT "${CARTPACK_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_README ${CMAKE_CURRENT_SOURCE_DIR}/README.md)
if(EXISTS ${cartpack_license})
  set(CPACK_RESOURCE_FILE_LICENSE ${cartpack_license})
endif()
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_IGNORE_FILES "/build/" "/\\\\.git")

# The documents the README links to, at the same places beside it.
set(cartpack_linked_documents doc/formats.md doc/optimal.md doc/addresses.md bench/README.md)

if(WIN32)
  # The zip a player unpacks: the .exe and the documents in one folder, nothing else of
  # the install (the library and headers are for developers). The README's links reach
  # their documents inside it; the man page comes as plain text.
  install(TARGETS cartpack RUNTIME DESTINATION . COMPONENT windows_zip EXCLUDE_FROM_ALL)
  install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/README.md ${CMAKE_CURRENT_SOURCE_DIR}/CHANGELOG.md
    DESTINATION . COMPONENT windows_zip EXCLUDE_FROM_ALL)
  foreach(document ${cartpack_linked_documents})
    get_filename_component(folder ${document} DIRECTORY)
    install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/${document} DESTINATION ${folder} COMPONENT windows_zip EXCLUDE_FROM_ALL)
  endforeach()
  if(EXISTS ${cartpack_license})
    install(FILES ${cartpack_license} DESTINATION . COMPONENT windows_zip EXCLUDE_FROM_ALL)
  endif()
  # groff of the build machine renders it (Debian: groff-base); without it the zip has no manual.
  find_program(CARTPACK_GROFF groff)
  if(CARTPACK_GROFF)
    set(cartpack_manual_text ${CMAKE_CURRENT_BINARY_DIR}/doc/cartpack-manual.txt)
    # Plain ASCII, no bold or underline: what Notepad shows as it is.
    add_custom_command(OUTPUT ${cartpack_manual_text}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/doc
      COMMAND ${CARTPACK_GROFF} -man -Tascii -P-c -P-b -P-u -P-o ${CMAKE_CURRENT_SOURCE_DIR}/doc/cartpack.1
        > ${cartpack_manual_text}
      DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/doc/cartpack.1
      COMMENT "Rendering the man page as text")
    add_custom_target(manual_text ALL DEPENDS ${cartpack_manual_text})
    install(FILES ${cartpack_manual_text} DESTINATION . COMPONENT windows_zip EXCLUDE_FROM_ALL)
  else()
    message(WARNING "groff not found (Debian: groff-base): the Windows zip will have no cartpack-manual.txt")
  endif()
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME cartpack-${PROJECT_VERSION}-win64)
  set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL windows_zip)
  set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
  set(CPACK_ARCHIVE_FILE_NAME cartpack-${PROJECT_VERSION}-win64)
else()
  include(${CMAKE_CURRENT_LIST_DIR}/debian_packages.cmake)
endif()

include(CPack)
