# Virus search throughput against plain reading (prints two ratios).
add_executable(virus_search_bench ${CMAKE_CURRENT_LIST_DIR}/virus_search_bench.cpp
                                  ${CMAKE_CURRENT_LIST_DIR}/bench_signatures.cpp)
target_link_libraries(virus_search_bench PRIVATE zek_virus_search zek_dos zek_kernel zek_test_support)

# The matcher alone, per chunk; against Hyperscan where it is installed
# (ZEK_BENCH_HYPERSCAN).
add_executable(signature_matcher_bench ${CMAKE_CURRENT_LIST_DIR}/signature_matcher_bench.cpp
                                       ${CMAKE_CURRENT_LIST_DIR}/bench_signatures.cpp)
zek_use_internals(signature_matcher_bench zek_virus_search)
if(ZEK_BENCH_HYPERSCAN)
  find_package(PkgConfig QUIET)
  if(PkgConfig_FOUND)
    pkg_check_modules(HYPERSCAN QUIET IMPORTED_TARGET libhs)
  endif()
  if(HYPERSCAN_FOUND)
    message(STATUS "signature_matcher_bench: with Hyperscan ${HYPERSCAN_VERSION}")
    target_compile_definitions(signature_matcher_bench PRIVATE ZEK_HAVE_HYPERSCAN)
    target_link_libraries(signature_matcher_bench PRIVATE PkgConfig::HYPERSCAN)
  else()
    message(STATUS "signature_matcher_bench: without Hyperscan (libhyperscan-dev is not installed)")
  endif()
endif()
