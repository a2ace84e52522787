# The DOS names of host file names: the mapping, and the names as files of a drive.
zek_add_fuzzer(host_names ${CMAKE_CURRENT_SOURCE_DIR}/host_names_fuzz.cpp zek_dos zek_ansi zek_test_support)
zek_check_fuzzer(host_names dos_names.cpp)
zek_use_internals(fuzz_host_names zek_dos)
