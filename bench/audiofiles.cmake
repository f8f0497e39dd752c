# SPDX-License-Identifier: GPL-3.0-or-later
pkg_check_modules(BENCH_SNDFILE REQUIRED IMPORTED_TARGET sndfile)
add_executable(bench_audiofiles bench_audiofiles.cpp)
target_link_libraries(bench_audiofiles PRIVATE Qt6::Core PkgConfig::BENCH_SNDFILE orvel_sound)
add_dependencies(bench_audiofiles orvel-cli)
