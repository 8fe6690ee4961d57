# Installs this build into a fresh prefix, checks what landed there, then configures,
# builds and runs the consumer project of tests/consumer/ against the installed package.
# Called as: cmake -DBUILD_DIR=... -DCONSUMER=... -DWORK=... -DCXX=... -DNM=... [-DSANITIZE=...] -P check_install.cmake
file(REMOVE_RECURSE "${WORK}")
set(prefix "${WORK}/prefix")

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status)
  if(NOT status STREQUAL "0")
    message(FATAL_ERROR "${what} failed (${status})")
  endif()
endfunction()

run("cmake --install" "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}")

file(GLOB_RECURSE installed RELATIVE "${prefix}" "${prefix}/*")
list(SORT installed)
string(REPLACE ";" "\n  " listing "${installed}")
message(STATUS "installed:\n  ${listing}")
foreach(expected bin/cartpack include/cartpack/cartpack.h include/cartpack/codec.h include/cartpack/format_table.h include/cartpack/gba.h)
  if(NOT EXISTS "${prefix}/${expected}")
    message(FATAL_ERROR "${expected} was not installed")
  endif()
endforeach()
if(NOT installed MATCHES "libcartpack\\.a" OR NOT installed MATCHES "cmake/cartpack/cartpackConfig\\.cmake")
  message(FATAL_ERROR "the static library or the package config was not installed")
endif()
# The headers stand alone: nothing of the source tree's include paths or of the driver.
file(GLOB headers "${prefix}/include/cartpack/*")
foreach(header ${headers})
  file(STRINGS "${header}" bad_lines
    REGEX "#include \"(codecs|driver|scan)/|rom_file|problem_flag|_buffer\\[|encode_default_with|match_index|_word")
  if(bad_lines)
    message(FATAL_ERROR "${header} reaches into the source tree or the driver: ${bad_lines}")
  endif()
endforeach()

# Exactly the public headers: the codecs' internal ones stay in the source tree.
file(GLOB header_names RELATIVE "${prefix}/include/cartpack" "${prefix}/include/cartpack/*")
list(SORT header_names)
if(NOT header_names STREQUAL "cartpack.h;codec.h;format_table.h;gba.h;lz_family.h")
  message(FATAL_ERROR "installed headers are ${header_names}, not cartpack.h, codec.h, format_table.h, gba.h and lz_family.h")
endif()
# The library is the codecs alone: no symbol of the driver or the scan in it.
file(GLOB_RECURSE library "${prefix}/*/libcartpack.a")
execute_process(COMMAND "${NM}" -C "${library}" OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status STREQUAL "0")
  message(FATAL_ERROR "nm ${library} failed (${status})")
endif()
foreach(driver_symbol rom_file problem_flag input_buffer scan_buffer run_script decode_job encode_job scan_sprite
        find_nametable_call show_notice)
  if(symbols MATCHES "[^_a-z]${driver_symbol}[^_a-z]")
    message(FATAL_ERROR "the installed library holds the driver's ${driver_symbol}")
  endif()
endforeach()

# A sanitized build's library needs its runtime in the consumer too.
set(flags "")
if(SANITIZE)
  set(flags "-fsanitize=${SANITIZE}")
endif()
run("configuring the consumer" "${CMAKE_COMMAND}" -S "${CONSUMER}" -B "${WORK}/build" -G Ninja
  -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_COMPILER=${CXX}" "-DCMAKE_PREFIX_PATH=${prefix}"
  "-DCMAKE_CXX_FLAGS=${flags}" "-DCMAKE_EXE_LINKER_FLAGS=${flags}")
run("building the consumer" "${CMAKE_COMMAND}" --build "${WORK}/build")
run("the consumer's round trips" "${WORK}/build/consumer")
file(REMOVE_RECURSE "${WORK}")
