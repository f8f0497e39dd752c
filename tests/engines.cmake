# SPDX-License-Identifier: GPL-3.0-or-later
# Voice tokens, attribute matching, language ids, and the eSpeak NG and Flite engines.
orvel_test(test_voices SOURCES test_voices.cpp LIBS orvel_speech orvel_test_voices)
orvel_test(test_engines SOURCES test_engines.cpp LIBS orvel_speech)
