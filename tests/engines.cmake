# SPDX-License-Identifier: GPL-3.0-or-later
# Voice tokens, attribute matching, language ids, and the eSpeak NG and Flite engines.
orvel_test(test_voices SOURCES test_voices.cpp LIBS orvel_speech orvel_test_voices)
orvel_test(test_engines SOURCES test_engines.cpp LIBS orvel_speech)
# eSpeak NG's own memory faults on letters of other scripts, under valgrind
# (which cannot run the sanitized build).
find_program(VALGRIND valgrind)
if(VALGRIND AND NOT ORVEL_SANITIZE)
  add_test(NAME test_espeak_memory_valgrind
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/test_espeak_memory.sh $<TARGET_FILE:orvel-cli>
            ${CMAKE_CURRENT_SOURCE_DIR}/valgrind.supp)
  set_tests_properties(test_espeak_memory_valgrind PROPERTIES LABELS valgrind TIMEOUT 600
    FIXTURES_REQUIRED settings_guard)
endif()
