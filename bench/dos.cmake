# The DOS layer: path lookups and small reads against plain host calls.
add_executable(bench_dos_lookup dos_lookup.cpp)
target_link_libraries(bench_dos_lookup PRIVATE zek_dos zek_test_support)
