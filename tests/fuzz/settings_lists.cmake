# The list syntax of the settings file: the shared mask table and list
# reader, and the shell's list load and save on the headless display.
if(TARGET zek_shell AND TARGET zek_win_testdriver)
  zek_add_fuzzer(settings_lists ${CMAKE_CURRENT_SOURCE_DIR}/settings_lists_fuzz.cpp
                 zek_shell zek_win_testdriver zek_frontend zek_virus_search zek_kernel zek_dos zek_ansi zek_test_support)
  target_include_directories(fuzz_settings_lists PRIVATE ${PROJECT_SOURCE_DIR}/platform/dos)
endif()
if(TEST fuzz_settings_lists)
  # Every input writes and reads the settings file several times.
  set_tests_properties(fuzz_settings_lists PROPERTIES ENVIRONMENT ZEK_FUZZ_RUNS=2000)
endif()
