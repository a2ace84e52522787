# Virus search throughput against plain reading (prints two ratios).
add_executable(virus_search_bench ${CMAKE_CURRENT_LIST_DIR}/virus_search_bench.cpp)
target_link_libraries(virus_search_bench PRIVATE zek_virus_search zek_dos zek_kernel)
