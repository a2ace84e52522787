# The change-detection engine: update and check of a large tree against the
# least the host must do for them.
add_executable(bench_change_detect ${CMAKE_CURRENT_LIST_DIR}/change_detect_bench.cpp)
target_link_libraries(bench_change_detect PRIVATE zek_change_detect zek_dos zek_test_support)
