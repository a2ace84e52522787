# The signature matcher and the signature index against the matching rule.
zek_add_fuzzer(signature_matcher ${CMAKE_CURRENT_SOURCE_DIR}/signature_matcher_fuzz.cpp
               zek_engine_frame zek_kernel zek_dos zek_ansi zek_test_support)
zek_check_fuzzer(signature_matcher signature_matcher.cpp)
zek_use_internals(fuzz_signature_matcher zek_virus_search)
