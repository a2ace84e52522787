# FAT images of any bytes: mounting, walking, reading and writing them.
zek_add_fuzzer(fat_image ${CMAKE_CURRENT_SOURCE_DIR}/fat_image_fuzz.cpp zek_dos zek_ansi zek_test_support)
zek_check_fuzzer(fat_image fat_volume.cpp)
zek_use_internals(fuzz_fat_image zek_dos)
