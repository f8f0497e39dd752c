# SPDX-License-Identifier: GPL-3.0-or-later
# Voice objects over the real engines: without a server (logic, files) and playing into its sink.
pkg_check_modules(SPVOICE_TEST_DEPS REQUIRED IMPORTED_TARGET sndfile libpulse-simple libpulse)
orvel_test(test_spvoice_logic SOURCES test_spvoice_logic.cpp LIBS orvel_speech PkgConfig::SPVOICE_TEST_DEPS)
orvel_test(test_spvoice SOURCES test_spvoice.cpp LIBS orvel_speech PkgConfig::SPVOICE_TEST_DEPS LABELS sound-server)
orvel_test(test_lexicon SOURCES test_lexicon.cpp LIBS orvel_speech)
orvel_test(test_lexicon_index SOURCES test_lexicon_index.cpp LIBS orvel_speech)
# The user's engine settings: stored, read again when changed, heard from the next Speak.
add_executable(orvel-espeak-render support/EspeakRender.cpp)
target_link_libraries(orvel-espeak-render PRIVATE orvel_speech)
orvel_test(test_engine_settings SOURCES test_engine_settings.cpp LIBS orvel_speech PkgConfig::SPVOICE_TEST_DEPS)
target_compile_definitions(test_engine_settings PRIVATE ORVEL_ESPEAK_RENDER="$<TARGET_FILE:orvel-espeak-render>")
add_dependencies(test_engine_settings orvel-espeak-render)
