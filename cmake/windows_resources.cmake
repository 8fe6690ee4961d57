# cartpack.exe's resources (src/driver/cartpack.rc): the version information Explorer
# shows (product name, version, description, licence) and the application manifest
# (src/driver/cartpack.manifest). Every fact comes from project() and LICENSE, through a
# header made in the build folder (windres cannot take a definition that holds a space).
include(${CMAKE_CURRENT_LIST_DIR}/license.cmake)
enable_language(RC)

set(cartpack_rc_facts_dir ${CMAKE_CURRENT_BINARY_DIR}/resources)
file(CONFIGURE OUTPUT ${cartpack_rc_facts_dir}/cartpack_resource_facts.h CONTENT [[
#define CARTPACK_RC_VERSION "@PROJECT_VERSION@"
#define CARTPACK_RC_VERSION_NUMBERS @PROJECT_VERSION_MAJOR@,@PROJECT_VERSION_MINOR@,@PROJECT_VERSION_PATCH@,0
#define CARTPACK_RC_DESCRIPTION "cartpack ROM block decoder and encoder"
#define CARTPACK_RC_COPYRIGHT "Copyright (c) @cartpack_copyright@, @cartpack_license_name@"
]] @ONLY)

set(cartpack_rc ${CMAKE_CURRENT_SOURCE_DIR}/src/driver/cartpack.rc)
target_sources(cartpack PRIVATE ${cartpack_rc})
set_source_files_properties(${cartpack_rc} PROPERTIES
  INCLUDE_DIRECTORIES ${cartpack_rc_facts_dir}
  OBJECT_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/src/driver/cartpack.manifest;${cartpack_rc_facts_dir}/cartpack_resource_facts.h")
