# SPDX-License-Identifier: GPL-3.0-or-later
# A large user lexicon: reading, listing, changing and importing.
add_executable(bench_lexicon ${CMAKE_CURRENT_LIST_DIR}/bench_lexicon.cpp)
target_link_libraries(bench_lexicon PRIVATE orvel_reading Qt6::Core)
add_executable(bench_lexicon_browser ${CMAKE_CURRENT_LIST_DIR}/bench_lexicon_browser.cpp)
target_link_libraries(bench_lexicon_browser PRIVATE orvel_dialogs)
