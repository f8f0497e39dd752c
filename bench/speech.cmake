# SPDX-License-Identifier: GPL-3.0-or-later
# Speech speed against the engines' own programs, and the pause between lines on the sound server.
find_package(PkgConfig REQUIRED)
pkg_check_modules(BENCH_SPEECH_DEPS REQUIRED IMPORTED_TARGET sndfile libpulse-simple libpulse)
add_executable(bench_speech ${CMAKE_CURRENT_LIST_DIR}/bench_speech.cpp)
target_link_libraries(bench_speech PRIVATE orvel_speech Qt6::Core PkgConfig::BENCH_SPEECH_DEPS)
target_include_directories(bench_speech PRIVATE ${PROJECT_BINARY_DIR}/include/orvel_test_support)
target_compile_definitions(bench_speech PRIVATE ORVEL_BENCH_DATA="${CMAKE_CURRENT_LIST_DIR}/data")

# One very long line (text or silence tags) into a WAV file: seconds and peak memory.
add_executable(bench_longline ${CMAKE_CURRENT_LIST_DIR}/bench_longline.cpp)
target_link_libraries(bench_longline PRIVATE orvel_speech Qt6::Core PkgConfig::BENCH_SPEECH_DEPS)
target_compile_definitions(bench_longline PRIVATE ORVEL_BENCH_DATA="${CMAKE_CURRENT_LIST_DIR}/data")

# How soon a voice notices a sound server that stopped answering or died.
add_executable(bench_soundserver ${CMAKE_CURRENT_LIST_DIR}/bench_soundserver.cpp)
target_link_libraries(bench_soundserver PRIVATE orvel_speech Qt6::Core)
target_include_directories(bench_soundserver PRIVATE ${PROJECT_BINARY_DIR}/include/orvel_test_support)
