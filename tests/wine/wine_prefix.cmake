# start: makes a fresh wine prefix and leaves its wineserver (and the wine services
# wineboot starts) running for the tests; stop: ends them. Every step is bounded in time.
# Their output goes to a log file: wine's background processes would otherwise hold
# ctest's pipe open and the step would never end.
# Called as: cmake -DWINE=... -DWINESERVER=... -DTIMEOUT=... -DPREFIX=... -DACTION=start|stop -P wine_prefix.cmake
set(log "${PREFIX}.log")
if(ACTION STREQUAL "start")
  file(REMOVE_RECURSE "${PREFIX}")
  file(REMOVE "${log}")
  file(MAKE_DIRECTORY "${PREFIX}")
  # Stays up for a minute after its last client, so the cases do not each start one.
  execute_process(COMMAND "${TIMEOUT}" 20 "${WINESERVER}" -p60 OUTPUT_FILE "${log}" ERROR_FILE "${log}.server"
    RESULT_VARIABLE status)
  if(status STREQUAL "0")
    execute_process(COMMAND "${TIMEOUT}" -k 10 240 "${WINE}" wineboot -i OUTPUT_FILE "${log}" ERROR_FILE "${log}"
      RESULT_VARIABLE status)
  endif()
  if(NOT status STREQUAL "0")
    file(READ "${log}" text)
    message(FATAL_ERROR "wine prefix ${PREFIX} could not be made (status ${status}):\n${text}")
  endif()
  message(STATUS "wine prefix ready: ${PREFIX}")
elseif(ACTION STREQUAL "stop")
  execute_process(COMMAND "${TIMEOUT}" 30 "${WINESERVER}" -k OUTPUT_QUIET ERROR_QUIET)
  execute_process(COMMAND "${TIMEOUT}" 30 "${WINESERVER}" -w OUTPUT_QUIET ERROR_QUIET)
else()
  message(FATAL_ERROR "wine_prefix.cmake: ACTION is start or stop, not '${ACTION}'")
endif()
