# Virus search throughput against plain reading (prints two ratios).
add_executable(virus_search_bench ${CMAKE_CURRENT_LIST_DIR}/virus_search_bench.cpp
                                  ${CMAKE_CURRENT_LIST_DIR}/bench_signatures.cpp)
target_link_libraries(virus_search_bench PRIVATE zek_virus_search zek_dos zek_kernel zek_test_support)

# The matcher alone, per chunk; against Hyperscan where it is installed.
add_executable(signature_matcher_bench ${CMAKE_CURRENT_LIST_DIR}/signature_matcher_bench.cpp
                                       ${CMAKE_CURRENT_LIST_DIR}/bench_signatures.cpp)
target_link_libraries(signature_matcher_bench PRIVATE zek_virus_search)
option(ZEK_BENCH_HYPERSCAN "Compare the matcher with Hyperscan where it is installed" ON)
find_package(PkgConfig QUIET)
if(ZEK_BENCH_HYPERSCAN AND PkgConfig_FOUND)
  pkg_check_modules(HYPERSCAN QUIET IMPORTED_TARGET libhs)
endif()
if(HYPERSCAN_FOUND)
  target_compile_definitions(signature_matcher_bench PRIVATE ZEK_HAVE_HYPERSCAN)
  target_link_libraries(signature_matcher_bench PRIVATE PkgConfig::HYPERSCAN)
endif()
