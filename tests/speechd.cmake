# SPDX-License-Identifier: GPL-3.0-or-later
# sd_orvel, the speech-dispatcher output module: over pipes, and under a
# private speech-dispatcher daemon with the sound on the test run's sink.
pkg_check_modules(SPEECHD_TEST_PULSE REQUIRED IMPORTED_TARGET libpulse-simple libpulse)
add_library(orvel_test_speechd STATIC support/SpeechdModule.cpp)
target_link_libraries(orvel_test_speechd PUBLIC orvel_test_base)
target_compile_definitions(orvel_test_speechd PRIVATE SD_ORVEL_PATH="$<TARGET_FILE:sd_orvel>")
add_dependencies(orvel_test_speechd sd_orvel)
orvel_test(test_speechd SOURCES test_speechd.cpp LIBS orvel_speechd orvel_test_speechd)
add_dependencies(test_speechd orvel-cli)
orvel_test(test_speechd_daemon SOURCES test_speechd_daemon.cpp LIBS orvel_test_speechd PkgConfig::SPEECHD_TEST_PULSE
  LABELS sound-server)
