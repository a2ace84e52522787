# The virus ID file: compiler, loader, line reader, lister and notes lookup.
zek_add_fuzzer(virus_id_file ${CMAKE_CURRENT_SOURCE_DIR}/virus_id_file_fuzz.cpp
               zek_engine_frame zek_kernel zek_dos zek_ansi zek_test_support)
zek_check_fuzzer(virus_id_file virus_id_file.cpp)
zek_use_internals(fuzz_virus_id_file zek_virus_search)
zek_embed_files(fuzz_virus_id_file fuzz ${PROJECT_SOURCE_DIR}/resources/DEFAULT.VNL)
