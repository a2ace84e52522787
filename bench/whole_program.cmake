# The whole program against the least its jobs need: the plain host calls
# of bench/whole_program.py's baselines.
add_executable(whole_program_baselines ${CMAKE_CURRENT_LIST_DIR}/whole_program_baselines.cpp)
