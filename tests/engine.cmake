# SPDX-License-Identifier: GPL-3.0-or-later
orvel_test(test_file SOURCES test_file.cpp LIBS orvel_reading)
pkg_check_modules(ENGINE_TEST_SNDFILE REQUIRED IMPORTED_TARGET sndfile)
pkg_check_modules(ENGINE_TEST_PULSE REQUIRED IMPORTED_TARGET libpulse-simple)
orvel_test(test_reading SOURCES test_reading.cpp LIBS orvel_reading PkgConfig::ENGINE_TEST_SNDFILE
  PkgConfig::ENGINE_TEST_PULSE LABELS sound-server)
# The reading session over test outputs: no sound server needed.
orvel_test(test_session SOURCES test_session.cpp LIBS orvel_reading)
# Texts in another character set than the system's, and files that are no
# text, read by the Japanese voice into WAV files: no sound server needed.
orvel_test(test_reading_encodings SOURCES test_reading_encodings.cpp LIBS orvel_reading
  PkgConfig::ENGINE_TEST_SNDFILE)
