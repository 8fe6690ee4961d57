# The Linux install's documents and the Debian packages cpack makes from it, split as
# Debian splits a tool with a library (cmake --workflow --preset deb):
#   cartpack_VERSION_ARCH.deb          /usr/bin/cartpack, cartpack(1), and in
#                                      /usr/share/doc/cartpack README.md.gz, formats.md.gz,
#                                      optimal.md.gz, addresses.md.gz, changelog.gz and copyright
#   libcartpack-dev_VERSION_ARCH.deb   libcartpack.a, the headers and the CMake package
#                                      under /usr/lib/<multiarch> and /usr/include
#   python3-cartpack_VERSION_ARCH.deb  the module in /usr/lib/python3/dist-packages
# Each has its own changelog (Debian's, made from CHANGELOG.md) and copyright file
# (Debian's machine-readable format, made from LICENSE). Documents are compressed as
# Debian's policy says (gzip -9n), the man page too; where gzip is missing they go in as
# they are.

find_program(CARTPACK_GZIP gzip)
set(cartpack_debian_dir ${CMAKE_CURRENT_BINARY_DIR}/debian)

# Sets OUT to the file that installs in place of SOURCE: SOURCE.gz made in the build
# folder, or SOURCE itself without gzip.
function(cartpack_compressed source out)
  if(NOT CARTPACK_GZIP)
    set(${out} ${source} PARENT_SCOPE)
    return()
  endif()
  get_filename_component(name ${source} NAME)
  set(compressed ${cartpack_debian_dir}/gz/${name}.gz)
  add_custom_command(OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${cartpack_debian_dir}/gz
    COMMAND ${CARTPACK_GZIP} -9 -n -c ${source} > ${compressed}
    DEPENDS ${source}
    COMMENT "Compressing ${name}")
  set_property(GLOBAL APPEND PROPERTY cartpack_compressed_files ${compressed})
  set(${out} ${compressed} PARENT_SCOPE)
endfunction()

# The man page, and a check that groff reads it without a warning.
cartpack_compressed(${CMAKE_CURRENT_SOURCE_DIR}/doc/cartpack.1 cartpack_man_page)
install(FILES ${cartpack_man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tool)
find_program(CARTPACK_GROFF groff)
if(CARTPACK_TESTS AND CARTPACK_GROFF)
  add_test(NAME man_page_is_clean COMMAND ${CMAKE_COMMAND} -DGROFF=${CARTPACK_GROFF}
    -DPAGE=${CMAKE_CURRENT_SOURCE_DIR}/doc/cartpack.1 -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/check_man_page.cmake)
endif()

# The README and the documents it links to (the benchmarks' README is for developers).
foreach(document README.md doc/formats.md doc/optimal.md doc/addresses.md)
  cartpack_compressed(${CMAKE_CURRENT_SOURCE_DIR}/${document} installed)
  install(FILES ${installed} DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT tool)
endforeach()

# Debian's changelog of a native package, made from CHANGELOG.md with project()'s version.
set(cartpack_changelog ${cartpack_debian_dir}/changelog)
add_custom_command(OUTPUT ${cartpack_changelog}
  COMMAND ${CMAKE_COMMAND} -DCHANGELOG=${CMAKE_CURRENT_SOURCE_DIR}/CHANGELOG.md -DOUTPUT=${cartpack_changelog}
    -DPACKAGE=cartpack -DVERSION=${PROJECT_VERSION} -DMAINTAINER=${CARTPACK_PACKAGE_CONTACT}
    -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/debian_changelog.cmake
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/CHANGELOG.md ${CMAKE_CURRENT_SOURCE_DIR}/cmake/debian_changelog.cmake
  COMMENT "Making Debian's changelog from CHANGELOG.md"
  VERBATIM)
cartpack_compressed(${cartpack_changelog} cartpack_changelog_installed)
get_property(cartpack_compressed_files GLOBAL PROPERTY cartpack_compressed_files)
add_custom_target(documents ALL DEPENDS ${cartpack_changelog} ${cartpack_compressed_files})

# The copyright file in Debian's machine-readable format: LICENSE's holders and terms,
# under the name Debian gives that licence.
set(cartpack_copyright_file "")
if(EXISTS ${cartpack_license})
  if(cartpack_license_name STREQUAL "MIT License")
    set(cartpack_debian_license Expat)
  else()
    message(FATAL_ERROR "LICENSE is the ${cartpack_license_name}: give its Debian short name in cmake/debian_packages.cmake")
  endif()
  string(REPLACE "\n" "\n " terms " ${cartpack_license_terms}")
  string(REGEX REPLACE "\n \n" "\n .\n" terms "${terms}")
  string(REGEX REPLACE "\n \n" "\n .\n" terms "${terms}")
  set(cartpack_copyright_file ${cartpack_debian_dir}/copyright)
  file(CONFIGURE OUTPUT ${cartpack_copyright_file} CONTENT [[
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: cartpack
Upstream-Contact: @CARTPACK_PACKAGE_CONTACT@
Source: @PROJECT_HOMEPAGE_URL@

Files: *
Copyright: @cartpack_copyright@
License: @cartpack_debian_license@

License: @cartpack_debian_license@
@terms@
]] @ONLY)
  install(FILES ${cartpack_copyright_file} DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT tool)
endif()
install(FILES ${cartpack_changelog_installed} DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT tool)

# The other packages' documents: only in the packages, not in a plain install.
foreach(component dev python)
  set(package libcartpack-dev)
  if(component STREQUAL "python")
    set(package python3-cartpack)
  endif()
  install(FILES ${cartpack_changelog_installed} ${cartpack_copyright_file}
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component} EXCLUDE_FROM_ALL)
endforeach()

# A stripped install (cpack strips) goes as far as Debian's packages do: no compiler
# version notes in the program and the module, and no debugging information in the
# static library, whose symbols a consumer still links with.
# cartpack_strip_more(COMPONENT PATH [EXCLUDE_FROM_ALL] [OPTIONS strip options...])
function(cartpack_strip_more component path)
  cmake_parse_arguments(PARSE_ARGV 2 strip "EXCLUDE_FROM_ALL" "" "OPTIONS")
  set(exclude "")
  if(strip_EXCLUDE_FROM_ALL)
    set(exclude EXCLUDE_FROM_ALL)
  endif()
  install(CODE "if(CMAKE_INSTALL_DO_STRIP)
  execute_process(COMMAND \"${CMAKE_STRIP}\" ${strip_OPTIONS} --remove-section=.comment
    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${path}\" RESULT_VARIABLE status)
  if(NOT status STREQUAL \"0\")
    message(FATAL_ERROR \"strip ${path} failed (\${status})\")
  endif()
endif()" COMPONENT ${component} ${exclude})
endfunction()
if(CMAKE_STRIP)
  cartpack_strip_more(tool ${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:cartpack>)
  cartpack_strip_more(dev ${CMAKE_INSTALL_LIBDIR}/$<TARGET_FILE_NAME:cartpack_codecs>
    OPTIONS --strip-debug --enable-deterministic-archives)
  if(TARGET cartpack_python)
    cartpack_strip_more(python ${CARTPACK_PYTHON_INSTALL_DIR}/cartpack/$<TARGET_FILE_NAME:cartpack_python> EXCLUDE_FROM_ALL)
  endif()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL tool dev)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE cartpack)
# A deb installs under /usr whatever prefix the build was configured with.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

set(CPACK_DEBIAN_TOOL_PACKAGE_NAME cartpack)
set(CPACK_DEBIAN_TOOL_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_TOOL_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_TOOL_DESCRIPTION [[
decode and encode the compressed blocks of cartridge ROM images
cartpack takes the compressed blocks out of a cartridge ROM image and puts
them back, driven by a script of decode and encode commands. It writes the
very streams the games' own compressors wrote or, on request, the shortest
ones; it finds the nametable blocks that 65816 code loads, puts the header's
checksum right and makes IPS or BPS patches. A block is written whole or not
at all, and a dry run tells what a script would do without touching a file.]])

# Headers, a static library and a CMake file: nothing to run, so nothing to depend on.
set(CPACK_DEBIAN_DEV_PACKAGE_NAME libcartpack-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_DEV_DESCRIPTION [[
cartpack's codecs as a static C++20 library
The decoder and the encoder of every format cartpack knows, as a static
library with its headers and a CMake package: find_package(cartpack) gives
the target cartpack::core. The codecs are pure functions over spans: no
files, no heap, no globals, any number of threads at once.]])

if(TARGET cartpack_python)
  list(APPEND CPACK_COMPONENTS_ALL python)
  # The module is built for one Python version, as its file name says.
  string(REPLACE "." ";" python_parts ${cartpack_python_version})
  list(GET python_parts 0 python_major)
  list(GET python_parts 1 python_minor)
  math(EXPR python_next_minor "${python_minor} + 1")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-cartpack)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
    "python3 (>= ${python_major}.${python_minor}~), python3 (<< ${python_major}.${python_next_minor})")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_CONTROL_EXTRA
    ${CMAKE_CURRENT_SOURCE_DIR}/cmake/debian/python3-cartpack/postinst
    ${CMAKE_CURRENT_SOURCE_DIR}/cmake/debian/python3-cartpack/prerm)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  set(CPACK_DEBIAN_PYTHON_DESCRIPTION [[
cartpack's codecs for Python 3
import cartpack gives Python tools (randomizers, editors, build scripts) the
decoder and the encoder of every format cartpack knows, its scan for
nametable blocks and its finishing steps (the header's checksum, IPS and BPS
patches made and applied), with the bytes and the messages of the tool. Any
bytes-like object is taken, and the GIL is released while a codec runs.]])
elseif(CARTPACK_DEBIAN_BUILD_FLAGS)
  message(WARNING "The Python module is not built (CARTPACK_PYTHON, python3-dev, pybind11-dev): "
                  "cpack will make no python3-cartpack package")
endif()

# The packages are made from the deb preset's build alone: its install paths are
# Debian's (/usr, the multiarch library folder) and its flags dpkg-buildflags'.
if(NOT (CMAKE_INSTALL_PREFIX STREQUAL "/usr" AND CARTPACK_DEBIAN_BUILD_FLAGS))
  set(CPACK_PROJECT_CONFIG_FILE ${cartpack_debian_dir}/refuse_packages.cmake)
  file(WRITE ${CPACK_PROJECT_CONFIG_FILE}
    "message(FATAL_ERROR \"${CMAKE_BINARY_DIR} is not configured for the Debian packages \"\n"
    "  \"(install prefix /usr and Debian's build flags): make them with cmake --workflow --preset deb\")\n")
endif()
