# The window program zekwin: the shell's code as a library (the tests drive
# it with the headless display driver) and the program itself, which runs it
# on the Qt display.
add_library(zek_shell STATIC
  ${CMAKE_CURRENT_LIST_DIR}/busy_bar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/busy_display.cpp
  ${CMAKE_CURRENT_LIST_DIR}/busy_pie.cpp
  ${CMAKE_CURRENT_LIST_DIR}/busy_pump.cpp
  ${CMAKE_CURRENT_LIST_DIR}/busy_window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/check_runs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dispatcher.cpp
  ${CMAKE_CURRENT_LIST_DIR}/engine_call.cpp
  ${CMAKE_CURRENT_LIST_DIR}/found_extensions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/instance_lock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lent_memory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/main_dialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/main_dialog_enabling.cpp
  ${CMAKE_CURRENT_LIST_DIR}/message_box.cpp
  ${CMAKE_CURRENT_LIST_DIR}/option_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/program.cpp
  ${CMAKE_CURRENT_LIST_DIR}/progress.cpp
  ${CMAKE_CURRENT_LIST_DIR}/report_callback.cpp
  ${CMAKE_CURRENT_LIST_DIR}/run_record.cpp
  ${CMAKE_CURRENT_LIST_DIR}/settings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shell_state.cpp)
zek_public_headers(zek_shell program.h)
target_link_libraries(zek_shell PUBLIC
  zek_win zek_kernel zek_dos zek_resources zek_frontend zek_dialogs zek_results zek_program_services
  zek_virus_search zek_change_detect
  zek_engine_frame zek_ansi dirpik)
# The shell's state for its tests, with the dialogs' parts.
zek_internal_headers(zek_shell)
target_link_libraries(zek_shell_internal INTERFACE zek_dialogs_internal)

if(ZEK_WITH_QT)
  add_executable(zekwin ${CMAKE_CURRENT_LIST_DIR}/main.cpp ${CMAKE_CURRENT_LIST_DIR}/install_files.cpp
    ${CMAKE_CURRENT_LIST_DIR}/remote_control.cpp)
  target_link_libraries(zekwin PRIVATE zek_shell zek_qt)
  target_compile_definitions(zekwin PRIVATE ZEK_VERSION="${PROJECT_VERSION}")
  # Every import bound at start: a library without one of the names the
  # program takes from it stops the start.
  target_link_options(zekwin PRIVATE -Wl,-z,now)
  # The virus ID file that a new prefix receives.
  zek_embed_files(zekwin zekwin ${PROJECT_SOURCE_DIR}/resources/DEFAULT.VNL)
endif()
