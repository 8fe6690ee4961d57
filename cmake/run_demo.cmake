# The quick-start demo: runs the tool on a fresh copy of the bundled image and script.
# Called as: cmake -DCARTPACK=... -DEXAMPLES=... -DWORK=... -P run_demo.cmake
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(COPY "${EXAMPLES}/demo.rom" "${EXAMPLES}/demo.txt" "${EXAMPLES}/optimal.txt" DESTINATION "${WORK}")
message(STATUS "demo: cartpack demo.rom demo.txt, in ${WORK}")
execute_process(
  COMMAND "${CARTPACK}" demo.rom demo.txt
  WORKING_DIRECTORY "${WORK}"
  RESULT_VARIABLE status)
# The demo script overflows one block on purpose, so 1 is the status it should end with.
if(NOT status STREQUAL "1")
  message(FATAL_ERROR "demo: cartpack ended with status ${status}, expected 1 (one block overflows on purpose)")
endif()
message(STATUS "demo: exit status 1 as expected (one block overflowed on purpose)")

# The default block decoded above, edited into less room than it had: 0x524 bytes. The
# original compressor's stream takes 0x52e and overflows; the shortest stream fits.
message(STATUS "demo: cartpack demo.rom optimal.txt (the block must fit in 0x524 bytes)")
execute_process(COMMAND "${CARTPACK}" demo.rom optimal.txt WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE status)
if(NOT status STREQUAL "1")
  message(FATAL_ERROR "demo: cartpack ended with status ${status}, expected 1 (the greedy stream overflows)")
endif()
message(STATUS "demo: cartpack --optimal demo.rom optimal.txt")
execute_process(COMMAND "${CARTPACK}" --optimal demo.rom optimal.txt WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE status)
if(NOT status STREQUAL "0")
  message(FATAL_ERROR "demo: cartpack --optimal ended with status ${status}, expected 0 (the shortest stream fits)")
endif()
file(READ "${WORK}/default.bin" edited HEX)
file(READ "${WORK}/default_again.bin" again HEX)
if(NOT edited STREQUAL again)
  message(FATAL_ERROR "demo: the block written with --optimal does not decode back to default.bin")
endif()
message(STATUS "demo: done; the shortest stream fits where the original compressor's did not; files are in ${WORK}")
