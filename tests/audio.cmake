# SPDX-License-Identifier: GPL-3.0-or-later
# Audio side of the speech platform: conversion, WAV streams, sound server outputs.
pkg_check_modules(AUDIO_TEST_SNDFILE REQUIRED IMPORTED_TARGET sndfile)
pkg_check_modules(AUDIO_TEST_PULSE REQUIRED IMPORTED_TARGET libpulse-simple libpulse)

orvel_test(test_audio SOURCES test_audio.cpp LIBS orvel_speech)
orvel_test(test_filestream SOURCES test_filestream.cpp LIBS orvel_speech PkgConfig::AUDIO_TEST_SNDFILE)
orvel_test(test_pulse SOURCES test_pulse.cpp LIBS orvel_speech PkgConfig::AUDIO_TEST_PULSE LABELS sound-server)
orvel_test(test_audiofiles SOURCES test_audiofiles.cpp LIBS orvel_speech PkgConfig::AUDIO_TEST_SNDFILE)
# The program against a sound server of the test's own that comes late,
# stops answering or dies; the window and the console reader without one.
orvel_test(test_sound_server SOURCES test_sound_server.cpp LIBS orvel_test_window)
add_dependencies(test_sound_server orvel-cli)
