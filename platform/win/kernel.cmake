# KERNEL services over the host: memory, profile files, the mode flags and
# directories, and the shell's file access through the emulated DOS.
add_library(zek_kernel STATIC
  ${CMAKE_CURRENT_LIST_DIR}/kernel_beep.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kernel_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kernel_memory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kernel_mode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kernel_profile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kernel_profile_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kernel_profile_text.cpp)
target_include_directories(zek_kernel PUBLIC ${CMAKE_CURRENT_LIST_DIR})
# zek_dos is defined by platform/dos, which joins the build after this folder.
target_link_libraries(zek_kernel PUBLIC zek_dos zek_ansi)
