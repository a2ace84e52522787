# ARJ archives of any bytes through the native reader.
zek_add_fuzzer(arj_archive ${CMAKE_CURRENT_SOURCE_DIR}/arj_archive_fuzz.cpp zek_dos zek_ansi zek_test_support)
zek_use_internals(fuzz_arj_archive zek_dos)
