# The speech text front end: markup, Japanese readings, numbers, and what they sound like.
orvel_test(test_markup SOURCES test_markup.cpp LIBS orvel_speech)
orvel_test(test_english_katakana SOURCES test_english_katakana.cpp LIBS orvel_speech)
orvel_test(test_japanese SOURCES test_japanese.cpp LIBS orvel_speech)
target_compile_definitions(test_japanese PRIVATE
  ORVEL_READINGS_TABLE="${PROJECT_SOURCE_DIR}/tests/data/japanese-readings.tsv")
pkg_check_modules(FRONTEND_TEST_SNDFILE REQUIRED IMPORTED_TARGET sndfile)
orvel_test(test_frontend_audio SOURCES test_frontend_audio.cpp LIBS orvel_speech PkgConfig::FRONTEND_TEST_SNDFILE)
