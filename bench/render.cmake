# SPDX-License-Identifier: GPL-3.0-or-later
# Rendering against the engines' own programs, paired runs.
add_executable(bench_render ${CMAKE_CURRENT_LIST_DIR}/bench_render.cpp)
add_dependencies(bench_render orvel-cli)
target_compile_definitions(bench_render PRIVATE ORVEL_CLI="$<TARGET_FILE:orvel-cli>"
  ORVEL_BENCH_DATA="${CMAKE_CURRENT_LIST_DIR}/data")
