# Checks one libFuzzer target of the instrumented build (-DZEK_FUZZ=ON):
# its built-in seeds become its starting corpus, and the code under test
# carries coverage counters, so that a function of COVERED (a source file of
# the library under test) is among those the seeds reach.
#   cmake -DFUZZER=<exe> -DCORPUS=<dir> -DCOVERED=<file.cpp> -P check_fuzzer.cmake
file(REMOVE_RECURSE ${CORPUS})
file(MAKE_DIRECTORY ${CORPUS})
execute_process(COMMAND ${CMAKE_COMMAND} -E env ZEK_FUZZ_SEED_DIR=${CORPUS}
                        ${FUZZER} ${CORPUS} -runs=0 -print_coverage=1
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${FUZZER} ended with ${status}:\n${err}")
endif()
file(GLOB seeds ${CORPUS}/seed-*)
list(LENGTH seeds count)
if(count EQUAL 0)
  message(FATAL_ERROR "${FUZZER} wrote no seeds into ${CORPUS}")
endif()
string(REGEX MATCH "\nCOVERED_FUNC: [^\n]* ${COVERED}:" covered "${err}")
if(NOT covered)
  message(FATAL_ERROR "${FUZZER}: no function of ${COVERED} carries coverage counters")
endif()
string(REGEX MATCH "INITED cov: [0-9]+ ft: [0-9]+" inited "${err}")
message(STATUS "${count} seeds, ${inited}")
