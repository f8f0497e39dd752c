orvel_test(test_file SOURCES test_file.cpp LIBS orvel_engine)
pkg_check_modules(ENGINE_TEST_SNDFILE REQUIRED IMPORTED_TARGET sndfile)
orvel_test(test_reading SOURCES test_reading.cpp LIBS orvel_engine PkgConfig::ENGINE_TEST_SNDFILE
  LABELS sound-server)
# The reading session over test outputs: no sound server needed.
orvel_test(test_session SOURCES test_session.cpp LIBS orvel_engine)
