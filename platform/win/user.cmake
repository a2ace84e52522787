# USER and GDI of Windows 3.0: windows, messages, dialogs, controls, menus,
# drawing and printing. The state lives here; display drivers show it.
add_library(zek_win STATIC
  ${CMAKE_CURRENT_LIST_DIR}/win_core.cpp
  ${CMAKE_CURRENT_LIST_DIR}/win_windows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/win_messages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/win_dialogs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/win_controls.cpp
  ${CMAKE_CURRENT_LIST_DIR}/win_listbox.cpp
  ${CMAKE_CURRENT_LIST_DIR}/win_dlgdir.cpp
  ${CMAKE_CURRENT_LIST_DIR}/win_menus.cpp
  ${CMAKE_CURRENT_LIST_DIR}/win_msgbox.cpp
  ${CMAKE_CURRENT_LIST_DIR}/win_gdi.cpp)
target_include_directories(zek_win PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(zek_win PUBLIC zek_ansi zek_kernel zek_dos zek_resources)

# The headless driver of the tests: fixed metrics, scripted input, pictures.
add_library(zek_win_testdriver STATIC
  ${CMAKE_CURRENT_LIST_DIR}/testdriver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/testdriver_picture.cpp)
target_link_libraries(zek_win_testdriver PUBLIC zek_win)
