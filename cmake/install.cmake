# cmake --install: the tool, the static library, the public headers under
# include/cartpack/ and a CMake package, so other tools get the codecs with
#   find_package(cartpack REQUIRED)
#   target_link_libraries(my_tool PRIVATE cartpack::core)
include(CMakePackageConfigHelpers)

# The public headers: the codec contract and the format table. The other headers of
# src/codecs/ (the match search, the shared helpers, the test hooks) stay inside. Inside
# the tree they are included as "codecs/..."; the installed copies say "cartpack/...".
set(cartpack_public_headers codec.h format_table.h)
set(cartpack_public_include_dir ${CMAKE_CURRENT_BINARY_DIR}/include/cartpack)
foreach(header ${cartpack_public_headers})
  set(source ${CMAKE_CURRENT_SOURCE_DIR}/src/codecs/${header})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  file(READ ${source} text)
  string(REPLACE "#include \"codecs/" "#include \"cartpack/" text "${text}")
  file(WRITE ${cartpack_public_include_dir}/${header}.new "${text}")
  file(COPY_FILE ${cartpack_public_include_dir}/${header}.new ${cartpack_public_include_dir}/${header} ONLY_IF_DIFFERENT)
  file(REMOVE ${cartpack_public_include_dir}/${header}.new)
endforeach()
list(TRANSFORM cartpack_public_headers PREPEND ${cartpack_public_include_dir}/)

# Two components, the Debian packages' split: tool (the program, with its documents from
# packaging.cmake) and dev (the library, its headers and the CMake package).
install(TARGETS cartpack RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tool)
install(TARGETS cartpack_codecs EXPORT cartpack_targets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
install(FILES ${cartpack_public_headers} ${CMAKE_CURRENT_SOURCE_DIR}/include/cartpack/cartpack.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/cartpack COMPONENT dev)

set(cartpack_package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/cartpack)
install(EXPORT cartpack_targets NAMESPACE cartpack:: FILE cartpackTargets.cmake DESTINATION ${cartpack_package_dir}
  COMPONENT dev)
configure_package_config_file(${CMAKE_CURRENT_SOURCE_DIR}/cmake/cartpackConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/cartpackConfig.cmake INSTALL_DESTINATION ${cartpack_package_dir})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/cartpackConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/cartpackConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/cartpackConfigVersion.cmake
  DESTINATION ${cartpack_package_dir} COMPONENT dev)
