# SPDX-License-Identifier: GPL-3.0-or-later
# Start and end of the window program on an X server (bench/startup.sh runs it).
find_package(PkgConfig REQUIRED)
pkg_check_modules(BENCH_STARTUP_DEPS REQUIRED IMPORTED_TARGET xcb)
add_executable(bench_startup ${CMAKE_CURRENT_LIST_DIR}/bench_startup.cpp)
target_link_libraries(bench_startup PRIVATE Qt6::Widgets PkgConfig::BENCH_STARTUP_DEPS)
