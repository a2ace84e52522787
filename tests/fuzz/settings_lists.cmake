# The list syntax of the settings file: the shared mask table and list
# reader, and the shell's list load and save on the headless display.
zek_add_fuzzer(settings_lists ${CMAKE_CURRENT_SOURCE_DIR}/settings_lists_fuzz.cpp
               zek_win_testdriver zek_frontend zek_virus_search zek_kernel zek_dos zek_ansi zek_test_support)
zek_check_fuzzer(settings_lists settings_file.cpp)
zek_use_internals(fuzz_settings_lists zek_shell)
if(NOT ZEK_FUZZ)
  # Every input writes and reads the settings file several times.
  set_tests_properties(fuzz_settings_lists PROPERTIES ENVIRONMENT ZEK_FUZZ_RUNS=2000)
endif()
