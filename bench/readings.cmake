# Exact-match rates of the Japanese reading table, by category.
add_executable(bench_readings ${CMAKE_CURRENT_LIST_DIR}/bench_readings.cpp)
target_link_libraries(bench_readings PRIVATE orvel_speech Qt6::Core)
target_compile_definitions(bench_readings PRIVATE
  ORVEL_READINGS_TABLE="${PROJECT_SOURCE_DIR}/tests/data/japanese-readings.tsv")
