# Results lines and message-box kinds: toolkit-free, used by the window
# program and by zekwin-cli.
add_library(zek_report_lines STATIC
  ${CMAKE_CURRENT_LIST_DIR}/report_lines.cpp
  ${CMAKE_CURRENT_LIST_DIR}/message_kind.cpp)
target_include_directories(zek_report_lines PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(zek_report_lines PUBLIC zek_engine_protocol zek_ansi zek_resources)
