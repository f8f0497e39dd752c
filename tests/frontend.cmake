# SPDX-License-Identifier: GPL-3.0-or-later
# The speech text front end: markup, Japanese readings, numbers, and what they sound like.
# The front end's own tests link its library and the dictionary alone, with test voices.
orvel_test(test_markup SOURCES test_markup.cpp TEXT_MAIN)
orvel_test(test_english_katakana SOURCES test_english_katakana.cpp TEXT_MAIN)
orvel_test(test_japanese SOURCES test_japanese.cpp TEXT_MAIN)
# The reading table, read with the lexicons a Speak reads with: over the platform.
orvel_test(test_reading_table SOURCES test_reading_table.cpp LIBS orvel_speech)
target_compile_definitions(test_reading_table PRIVATE
  ORVEL_READINGS_TABLE="${PROJECT_SOURCE_DIR}/tests/data/japanese-readings.tsv"
  ORVEL_AOZORA_TABLE="${PROJECT_SOURCE_DIR}/tests/data/aozora-readings.tsv")
pkg_check_modules(FRONTEND_TEST_SNDFILE REQUIRED IMPORTED_TARGET sndfile)
orvel_test(test_frontend_audio SOURCES test_frontend_audio.cpp LIBS orvel_speech PkgConfig::FRONTEND_TEST_SNDFILE)
