# The window program's runs (offscreen, bar and pie) against zekwin-cli's
# session for the same complete search and check.
if(ZEK_WITH_QT)
  find_package(nlohmann_json 3 REQUIRED)
  add_executable(run_display_bench run_display_bench.cpp)
  target_include_directories(run_display_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests/virus_search)
  target_compile_definitions(run_display_bench PRIVATE ZEK_DEFAULT_VNL="${PROJECT_SOURCE_DIR}/resources/DEFAULT.VNL")
  target_link_libraries(run_display_bench PRIVATE zek_cli zek_test_support nlohmann_json::nlohmann_json)
  zek_use_internals(run_display_bench zek_shell zek_qt)
endif()
