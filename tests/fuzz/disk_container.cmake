# The disks of emulators and virtual machines: the block source's header
# sniffing, its bounds and the FAT volume on it, one target per format
# (their libraries themselves are Debian's, not instrumented).
foreach(format IN ITEMS vhd vhdx vmdk qcow2)
  set(index 0)
  if(format STREQUAL "vhdx")
    set(index 1)
  elseif(format STREQUAL "vmdk")
    set(index 2)
  elseif(format STREQUAL "qcow2")
    set(index 3)
  endif()
  zek_add_fuzzer(${format}_disk ${CMAKE_CURRENT_SOURCE_DIR}/disk_container_fuzz.cpp zek_dos zek_ansi zek_test_support)
  zek_use_internals(fuzz_${format}_disk zek_dos)
  target_compile_definitions(fuzz_${format}_disk PRIVATE ZEK_FUZZ_CONTAINER=${index})
endforeach()
