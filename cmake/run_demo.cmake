# The quick-start demo: runs the tool on a fresh copy of the bundled image and script.
# Called as: cmake -DCARTPACK=... -DEXAMPLES=... -DWORK=... -P run_demo.cmake
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(COPY "${EXAMPLES}/demo.rom" "${EXAMPLES}/demo.txt" DESTINATION "${WORK}")
message(STATUS "demo: cartpack demo.rom demo.txt, in ${WORK}")
execute_process(
  COMMAND "${CARTPACK}" demo.rom demo.txt
  WORKING_DIRECTORY "${WORK}"
  RESULT_VARIABLE status)
# The demo script overflows one block on purpose, so 1 is the status it should end with.
if(NOT status STREQUAL "1")
  message(FATAL_ERROR "demo: cartpack ended with status ${status}, expected 1 (one block overflows on purpose)")
endif()
message(STATUS "demo: done, exit status 1 as expected (one block overflowed on purpose); files are in ${WORK}")
