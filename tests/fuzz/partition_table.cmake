# Partition tables: the MBR's primaries and the chain of logical partitions.
zek_add_fuzzer(partition_table ${CMAKE_CURRENT_SOURCE_DIR}/partition_table_fuzz.cpp zek_dos zek_ansi zek_test_support)
zek_use_internals(fuzz_partition_table zek_dos)
