# cmake --install: the tool, the static library, the public headers under
# include/cartpack/ and a CMake package, so other tools get the codecs with
#   find_package(cartpack REQUIRED)
#   target_link_libraries(my_tool PRIVATE cartpack::core)
include(CMakePackageConfigHelpers)

# The public headers, installed as they are: the codec contract, the format table, the LZ
# family's encoders with their workspace, the GBA formats' codecs and the header that
# includes them. The other headers of src/codecs/ (the match search, the shared helpers,
# the workspace layouts, the test hooks) stay inside.
set(cartpack_public_headers cartpack.h codec.h format_table.h gba.h lz_family.h)
list(TRANSFORM cartpack_public_headers PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/include/cartpack/)

# Two components, the Debian packages' split: tool (the program, with its documents from
# packaging.cmake) and dev (the library, its headers and the CMake package).
install(TARGETS cartpack RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tool)
install(TARGETS cartpack_codecs EXPORT cartpack_targets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
install(FILES ${cartpack_public_headers} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/cartpack COMPONENT dev)

set(cartpack_package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/cartpack)
install(EXPORT cartpack_targets NAMESPACE cartpack:: FILE cartpackTargets.cmake DESTINATION ${cartpack_package_dir}
  COMPONENT dev)
configure_package_config_file(${CMAKE_CURRENT_SOURCE_DIR}/cmake/cartpackConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/cartpackConfig.cmake INSTALL_DESTINATION ${cartpack_package_dir})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/cartpackConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/cartpackConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/cartpackConfigVersion.cmake
  DESTINATION ${cartpack_package_dir} COMPONENT dev)
