# Fails when a library or object file holds a writable static object: one in .bss, .data
# or their thread-local and common kinds (nm's b, B, d, D). Constant tables, in .rodata
# or, when they hold addresses, .data.rel.ro, are fine (nm calls the latter d too, hence
# the sections). gcc 12 places a constexpr std::array whose type is deduced in .data:
# spell the type or use a plain array.
# Called as: cmake -DOBJECTS=libx.a|y.o|... -DOBJDUMP=objdump -P check_static_state.cmake
string(REPLACE "|" ";" objects "${OBJECTS}")
set(found "")
foreach(object ${objects})
  execute_process(COMMAND "${OBJDUMP}" -t -C "${object}" OUTPUT_VARIABLE table RESULT_VARIABLE status)
  if(NOT status STREQUAL "0")
    message(FATAL_ERROR "objdump -t ${object} failed (${status})")
  endif()
  string(REPLACE "\n" ";" lines "${table}")
  foreach(line ${lines})
    # flags, section, size, name: data objects only, the personality routine's address aside
    if(line MATCHES "^[0-9a-f]+ [^\t]* O ([^\t ]+)\t[0-9a-f]+ (.*)$")
      set(section "${CMAKE_MATCH_1}")
      set(name "${CMAKE_MATCH_2}")
      if(section MATCHES "^(\\.bss|\\.tbss|\\.data|\\.tdata|\\*COM\\*)" AND NOT section MATCHES "^\\.data\\.rel\\.ro"
         AND NOT name MATCHES "DW\\.ref\\.__gxx_personality_v0")
        get_filename_component(object_name "${object}" NAME)
        list(APPEND found "${object_name}: ${name} (${section})")
      endif()
    endif()
  endforeach()
endforeach()
if(found)
  string(REPLACE ";" "\n  " listing "${found}")
  message(FATAL_ERROR "writable static objects in the codecs, scan or finishing libraries:\n  ${listing}")
endif()
message(STATUS "no writable static object in ${OBJECTS}")
