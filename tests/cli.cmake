# SPDX-License-Identifier: GPL-3.0-or-later
# The console reader, run as a user would.
pkg_check_modules(CLI_TEST_SNDFILE REQUIRED IMPORTED_TARGET sndfile)
orvel_test(test_cli SOURCES test_cli.cpp LIBS PkgConfig::CLI_TEST_SNDFILE)
add_dependencies(test_cli orvel-cli)
orvel_test(test_cli_audiofiles SOURCES test_cli_audiofiles.cpp LIBS PkgConfig::CLI_TEST_SNDFILE)
add_dependencies(test_cli_audiofiles orvel-cli)
