# Voice objects over the real engines: without a server (logic, files) and playing into its sink.
pkg_check_modules(SPVOICE_TEST_DEPS REQUIRED IMPORTED_TARGET sndfile libpulse-simple libpulse)
orvel_test(test_spvoice_logic SOURCES test_spvoice_logic.cpp LIBS orvel_speech PkgConfig::SPVOICE_TEST_DEPS)
orvel_test(test_spvoice SOURCES test_spvoice.cpp LIBS orvel_speech PkgConfig::SPVOICE_TEST_DEPS LABELS sound-server)
orvel_test(test_lexicon SOURCES test_lexicon.cpp LIBS orvel_speech)
