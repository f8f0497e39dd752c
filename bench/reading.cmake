# SPDX-License-Identifier: GPL-3.0-or-later
add_executable(bench_reading bench_reading.cpp)
target_link_libraries(bench_reading PRIVATE Qt6::Core)
add_dependencies(bench_reading orvel-cli)
