# SPDX-License-Identifier: GPL-3.0-or-later
# The text front end's cost against the synthesis of the same Japanese text.
add_executable(bench_frontend ${CMAKE_CURRENT_LIST_DIR}/bench_frontend.cpp)
target_link_libraries(bench_frontend PRIVATE orvel_speech Qt6::Core)
