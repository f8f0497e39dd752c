# SPDX-License-Identifier: GPL-3.0-or-later
# A huge settings file and over-long input lines: time and peak memory.
add_executable(bench_input ${CMAKE_CURRENT_LIST_DIR}/bench_input.cpp)
target_link_libraries(bench_input PRIVATE orvel_reading Qt6::Core)
