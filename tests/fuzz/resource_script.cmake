# The resource script loader (its target lives with the resource tests).
zek_add_fuzzer(resource_script ${CMAKE_CURRENT_SOURCE_DIR}/../resources/resource_script_fuzz.cpp zek_resources)
