# The resource script loader (its target lives with the resource tests). Its
# seeds are the scripts embedded in the resources layer.
zek_add_fuzzer(resource_script ${CMAKE_CURRENT_SOURCE_DIR}/../resources/resource_script_fuzz.cpp zek_resources)
zek_check_fuzzer(resource_script script_parser.cpp)
zek_use_internals(fuzz_resource_script zek_resources)
