# SPDX-License-Identifier: GPL-3.0-or-later
# sd_orvel through pipes and a private speech-dispatcher: latency, stop, typing echo, memory.
find_package(PkgConfig REQUIRED)
pkg_check_modules(BENCH_SPEECHD_PULSE REQUIRED IMPORTED_TARGET libpulse-simple libpulse)
add_executable(bench_speechd ${CMAKE_CURRENT_LIST_DIR}/bench_speechd.cpp)
target_link_libraries(bench_speechd PRIVATE orvel_test_speechd Qt6::Core PkgConfig::BENCH_SPEECHD_PULSE)
