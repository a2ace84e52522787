# The profile files of the KERNEL: the text layer and the calls over a file.
zek_add_fuzzer(profile_text ${CMAKE_CURRENT_SOURCE_DIR}/profile_text_fuzz.cpp zek_kernel zek_dos zek_ansi zek_test_support)
zek_check_fuzzer(profile_text kernel_profile_text.cpp)
zek_use_internals(fuzz_profile_text zek_kernel)
