# Fails when one of FILES names one of LIBRARIES as NEEDED: the libraries
# that only some runs need are opened when a drive first needs one, so the
# programs and the platform library must not make every process load them.
#   cmake -DREADELF=readelf "-DFILES=a;b" "-DLIBRARIES=libx.so.1;liby.so.2" -P check_needed.cmake
cmake_minimum_required(VERSION 3.25)
foreach(file IN LISTS FILES)
  execute_process(COMMAND ${READELF} -d ${file} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${READELF} -d ${file} failed")
  endif()
  string(REGEX MATCHALL "\\(NEEDED\\)[^[]*\\[[^]]*\\]" needed "${out}")
  if(NOT needed)
    message(FATAL_ERROR "${file}: no NEEDED entries at all: not a dynamically linked file")
  endif()
  foreach(entry IN LISTS needed)
    string(REGEX REPLACE ".*\\[([^]]*)\\]" "\\1" name "${entry}")
    if(name IN_LIST LIBRARIES)
      message(FATAL_ERROR "${file} needs ${name} at its start")
    endif()
  endforeach()
  message(STATUS "${file}: none of ${LIBRARIES}")
endforeach()
