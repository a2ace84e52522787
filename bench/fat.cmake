# FAT images: reading an image's files against reading the same bytes from
# host files.
add_executable(bench_fat_read fat_read_bench.cpp)
zek_use_internals(bench_fat_read zek_dos)
