# The man page, the documents beside it, and the packages cpack makes from an install:
#   Linux:   cartpack_VERSION_ARCH.deb  (the tool, cartpack(1), README and licence under
#            share/doc/cartpack, the library, headers and CMake package)
#   Windows: cartpack-VERSION-win64.zip (cartpack.exe, README, LICENSE)
# Every version in them is project(cartpack VERSION ...).
set(cartpack_license ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)

set(CPACK_PACKAGE_NAME cartpack)
set(CPACK_PACKAGE_VENDOR "cartpack")
set(CARTPACK_PACKAGE_CONTACT "cartpack developers" CACHE STRING "The packages' maintainer (Debian: \"Name <email>\")")
set(CPACK_PACKAGE_CONTACT "${CARTPACK_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "decode and encode the compressed blocks of cartridge ROM images")
set(CPACK_PACKAGE_DESCRIPTION
  "cartpack takes compressed blocks out of a cartridge ROM image and puts them back,\n"
  "driven by a script: seven formats (default, gb, rampart, gyruss, oni2, sprite,\n"
  "nametable), a scan for the nametable blocks that 65816 code loads, and the codecs\n"
  "as a static C++ library with a CMake package.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_README ${CMAKE_CURRENT_SOURCE_DIR}/README.md)
if(EXISTS ${cartpack_license})
  set(CPACK_RESOURCE_FILE_LICENSE ${cartpack_license})
endif()
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_IGNORE_FILES "/build/" "/\\\\.git")

if(WIN32)
  # The zip a player unpacks: the .exe and the two documents in one folder, nothing else
  # of the install (the library and headers are for developers).
  install(TARGETS cartpack RUNTIME DESTINATION . COMPONENT windows_zip EXCLUDE_FROM_ALL)
  install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/README.md DESTINATION . COMPONENT windows_zip EXCLUDE_FROM_ALL)
  if(EXISTS ${cartpack_license})
    install(FILES ${cartpack_license} DESTINATION . COMPONENT windows_zip EXCLUDE_FROM_ALL)
  endif()
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME cartpack-${PROJECT_VERSION}-win64)
  set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL windows_zip)
  set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
  set(CPACK_ARCHIVE_FILE_NAME cartpack-${PROJECT_VERSION}-win64)
else()
  # Debian compresses manual pages; where gzip is missing the page goes in as it is.
  set(cartpack_man_page ${CMAKE_CURRENT_SOURCE_DIR}/doc/cartpack.1)
  find_program(CARTPACK_GZIP gzip)
  if(CARTPACK_GZIP)
    set(cartpack_man_page_gz ${CMAKE_CURRENT_BINARY_DIR}/doc/cartpack.1.gz)
    add_custom_command(OUTPUT ${cartpack_man_page_gz}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/doc
      COMMAND ${CARTPACK_GZIP} -9 -n -c ${cartpack_man_page} > ${cartpack_man_page_gz}
      DEPENDS ${cartpack_man_page}
      COMMENT "Compressing the man page")
    add_custom_target(man_page ALL DEPENDS ${cartpack_man_page_gz})
    set(cartpack_man_page ${cartpack_man_page_gz})
  endif()
  install(FILES ${cartpack_man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  find_program(CARTPACK_GROFF groff)
  if(CARTPACK_TESTS AND CARTPACK_GROFF)
    add_test(NAME man_page_is_clean COMMAND ${CMAKE_COMMAND} -DGROFF=${CARTPACK_GROFF}
      -DPAGE=${CMAKE_CURRENT_SOURCE_DIR}/doc/cartpack.1 -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/check_man_page.cmake)
  endif()
  install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
  if(EXISTS ${cartpack_license})
    # Debian keeps a package's licence as share/doc/PACKAGE/copyright.
    install(FILES ${cartpack_license} DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)
  endif()

  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # A deb installs under /usr whatever prefix the build was configured with.
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
endif()

include(CPack)
