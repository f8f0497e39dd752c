# SPDX-License-Identifier: GPL-3.0-or-later
# The main window: settings panel, file dialogs, run checks. The window starts
# fully only when the voice settings dialog finds the sound server's sinks.
orvel_test(test_mainwindow SOURCES test_mainwindow.cpp LIBS orvel_test_window LABELS sound-server)
# Readings from the window, into WAV files and to the sound server, and the batch form.
orvel_test(test_mainwindow_reading SOURCES test_mainwindow_reading.cpp LIBS orvel_test_window
  LABELS sound-server)
add_dependencies(test_mainwindow_reading orvel)

# Renders the idle window and the window during a reading to PNG files.
add_executable(orvel-screenshots test_mainwindow_screenshots.cpp)
target_link_libraries(orvel-screenshots PRIVATE orvel_test_window)
# The options and about dialog and the TTS XML help need no sound server.
orvel_test(test_helpforms SOURCES test_helpforms.cpp LIBS orvel_dialogs Qt6::Test)
# Accessible names, the Tab chain and the announced phases of a reading; the
# window starts fully only with the sound server's sinks.
# Events reach a test only through Qt's own platform accessibility (private API).
orvel_test(test_accessibility SOURCES test_accessibility.cpp LIBS orvel_test_window Qt6::GuiPrivate
  LABELS sound-server)
