# SPDX-License-Identifier: GPL-3.0-or-later
# Exact-match rates of the Japanese reading table, by category.
add_executable(bench_readings ${CMAKE_CURRENT_LIST_DIR}/bench_readings.cpp)
target_link_libraries(bench_readings PRIVATE orvel_speech Qt6::Core)
# Reads the table with the tests' own reader.
target_include_directories(bench_readings PRIVATE ${PROJECT_BINARY_DIR}/include/orvel_test_support)
target_compile_definitions(bench_readings PRIVATE
  ORVEL_READINGS_TABLE="${PROJECT_SOURCE_DIR}/tests/data/japanese-readings.tsv"
  ORVEL_AOZORA_TABLE="${PROJECT_SOURCE_DIR}/tests/data/aozora-readings.tsv")
