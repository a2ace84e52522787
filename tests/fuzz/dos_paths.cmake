# DOS paths of any form: where they resolve, and what a create, rename and
# delete through them touch.
zek_add_fuzzer(dos_paths ${CMAKE_CURRENT_SOURCE_DIR}/dos_paths_fuzz.cpp zek_dos zek_ansi zek_test_support)
zek_check_fuzzer(dos_paths dos_files.cpp)
