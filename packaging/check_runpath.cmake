# Fails when one of FILES has a RUNPATH entry that the loader would take
# relative to the working directory: an empty entry, or one that begins
# with neither $ORIGIN nor "/".
#   cmake -DREADELF=readelf -DFILES=a;b -P check_runpath.cmake
foreach(file IN LISTS FILES)
  execute_process(COMMAND ${READELF} -d ${file} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${READELF} -d ${file} failed")
  endif()
  if(NOT out MATCHES "Library runpath: \\[([^]]*)\\]")
    message(FATAL_ERROR "${file}: no RUNPATH")
  endif()
  set(runpath "${CMAKE_MATCH_1}")
  if(runpath STREQUAL "" OR runpath MATCHES "(^|:)(:|$)")
    message(FATAL_ERROR "${file}: RUNPATH [${runpath}] has an empty entry (the working directory)")
  endif()
  if(runpath MATCHES "(^|:)[^$/:]")
    message(FATAL_ERROR "${file}: RUNPATH [${runpath}] has an entry relative to the working directory")
  endif()
  message(STATUS "${file}: RUNPATH [${runpath}]")
endforeach()
