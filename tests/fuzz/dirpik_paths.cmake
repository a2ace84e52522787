# Dirpik's path routines on any text: bounded by their fields.
zek_add_fuzzer(dirpik_paths ${CMAKE_CURRENT_SOURCE_DIR}/dirpik_paths_fuzz.cpp dirpik)
zek_check_fuzzer(dirpik_paths dirpik_paths.cpp)
