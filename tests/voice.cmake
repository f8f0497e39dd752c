# SPDX-License-Identifier: GPL-3.0-or-later
# The voice settings dialog, the voice object configuration, the menu and the preview.
# They change the sound server's sinks or play into them: one at a time.
orvel_test(test_voiceform SOURCES test_voiceform.cpp LIBS orvel_test_window LABELS sound-server)
orvel_test(test_menu SOURCES test_menu.cpp LIBS orvel_test_window LABELS sound-server)
orvel_test(test_voiceform_preview SOURCES test_voiceform_preview.cpp LIBS orvel_test_window LABELS sound-server)
# The voice and audio output information dialogs list the sound server's sinks.
orvel_test(test_infoforms SOURCES test_infoforms.cpp LIBS orvel_test_window LABELS sound-server)
