# The man page renders without a single warning from groff at its strictest.
# Called as: cmake -DGROFF=... -DPAGE=... -P check_man_page.cmake
execute_process(COMMAND "${GROFF}" -ww -man -z "${PAGE}" RESULT_VARIABLE status ERROR_VARIABLE warnings)
if(NOT status STREQUAL "0" OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "groff -ww -man on ${PAGE} (status ${status}):\n${warnings}")
endif()
