# FAT images: reading an image's files against reading the same bytes from
# host files.
add_executable(bench_fat_read fat_read_bench.cpp)
target_link_libraries(bench_fat_read PRIVATE zek_dos)
