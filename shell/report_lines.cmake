# Results lines and message-box kinds: toolkit-free, used by the window
# program and by zekwin-cli.
add_library(zek_report_lines STATIC
  ${CMAKE_CURRENT_LIST_DIR}/report_lines.cpp
  ${CMAKE_CURRENT_LIST_DIR}/message_kind.cpp)
# settings.h: zekwin-cli reads the settings' keys and flag bits from it until
# they move into a folder that both front ends share.
zek_public_headers(zek_report_lines report_lines.h message_kind.h settings.h)
target_link_libraries(zek_report_lines PUBLIC zek_ansi zek_resources)
