# The build the Debian packages are made from takes dpkg-buildflags' flags with every
# hardening feature on (fortify, stack protector, format checks, relro, bindnow; gcc
# makes PIE by default), as Debian's own packages are built. CMake reads no CPPFLAGS, so
# they go in front of the compile flags; the build type's flags (-O3 -DNDEBUG) still
# come after them. Included before any target is made, so every target takes them.
option(CARTPACK_DEBIAN_BUILD_FLAGS "Build with dpkg-buildflags' hardened flags (the deb preset)" OFF)
if(NOT CARTPACK_DEBIAN_BUILD_FLAGS)
  return()
endif()

find_program(CARTPACK_DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT CARTPACK_DPKG_BUILDFLAGS)
  message(FATAL_ERROR "CARTPACK_DEBIAN_BUILD_FLAGS needs dpkg-buildflags (Debian: dpkg-dev)")
endif()

function(cartpack_debian_flags kind out)
  # From the source folder, so -ffile-prefix-map maps it to "." in the debug information.
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
      ${CARTPACK_DPKG_BUILDFLAGS} --get ${kind}
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE status)
  if(NOT status STREQUAL "0")
    message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed (${status})")
  endif()
  set(${out} "${flags}" PARENT_SCOPE)
endfunction()

cartpack_debian_flags(CPPFLAGS cartpack_debian_cppflags)
cartpack_debian_flags(CXXFLAGS cartpack_debian_cxxflags)
cartpack_debian_flags(LDFLAGS cartpack_debian_ldflags)
string(APPEND CMAKE_CXX_FLAGS " ${cartpack_debian_cppflags} ${cartpack_debian_cxxflags}")
foreach(kind EXE SHARED MODULE)
  string(APPEND CMAKE_${kind}_LINKER_FLAGS " ${cartpack_debian_ldflags}")
endforeach()
message(STATUS "Debian's hardened build flags: ${cartpack_debian_cppflags} ${cartpack_debian_cxxflags}; ${cartpack_debian_ldflags}")
