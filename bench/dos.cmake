# The DOS layer: path lookups and small reads against plain host calls.
add_executable(bench_dos_lookup ${CMAKE_CURRENT_LIST_DIR}/dos_lookup.cpp)
zek_use_internals(bench_dos_lookup zek_dos)
target_link_libraries(bench_dos_lookup PRIVATE zek_test_support)

# The DOS names of a directory of a million names alike, against one of
# distinct prefixes.
add_executable(bench_dos_names ${CMAKE_CURRENT_LIST_DIR}/dos_names_bench.cpp)
zek_use_internals(bench_dos_names zek_dos)
target_link_libraries(bench_dos_names PRIVATE zek_test_support)
