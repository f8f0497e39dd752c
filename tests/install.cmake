# SPDX-License-Identifier: GPL-3.0-or-later
# The installed programs, read from a temporary prefix with their installed data.
add_test(NAME test_install COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/test_install.sh ${CMAKE_BINARY_DIR})
set_tests_properties(test_install PROPERTIES TIMEOUT 300 FIXTURES_REQUIRED settings_guard)
