# Archives and CD images of any bytes through the libarchive glue: probing,
# listing and unpacking them in memory.
zek_add_fuzzer(archive_glue ${CMAKE_CURRENT_SOURCE_DIR}/archive_glue_fuzz.cpp zek_dos zek_ansi zek_test_support)
zek_use_internals(fuzz_archive_glue zek_dos)
