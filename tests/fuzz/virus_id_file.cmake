# The virus ID file: compiler, loader, line reader, lister and notes lookup.
zek_add_fuzzer(virus_id_file ${CMAKE_CURRENT_SOURCE_DIR}/virus_id_file_fuzz.cpp
               zek_engine_frame zek_kernel zek_dos zek_ansi zek_test_support)
zek_use_internals(fuzz_virus_id_file zek_virus_search)
zek_embed_files(fuzz_virus_id_file fuzz ${PROJECT_SOURCE_DIR}/resources/DEFAULT.VNL)
