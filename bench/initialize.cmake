# Initialize without asking over a list of changed files, against one update
# of the same drive.
if(TARGET zek_shell AND TARGET zek_win_testdriver)
  add_executable(initialize_bench initialize_bench.cpp)
  target_link_libraries(initialize_bench PRIVATE zek_win_testdriver zek_test_support)
  zek_use_internals(initialize_bench zek_shell zek_results)
endif()
