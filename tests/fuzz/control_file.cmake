# The control file: the section reader, and the engine's check, information
# query and flag update over the same bytes.
zek_add_fuzzer(control_file ${CMAKE_CURRENT_SOURCE_DIR}/control_file_fuzz.cpp
               zek_change_detect zek_engine_frame zek_kernel zek_dos zek_ansi zek_engine_test_support)
zek_check_fuzzer(control_file change_engine.cpp)
zek_use_internals(fuzz_control_file zek_change_detect)
if(NOT ZEK_FUZZ)
  # Every input runs three engine commands over a file of the DOS prefix.
  set_tests_properties(fuzz_control_file PROPERTIES ENVIRONMENT ZEK_FUZZ_RUNS=2000)
endif()
