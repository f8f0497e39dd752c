# SPDX-License-Identifier: GPL-3.0-or-later
# The windows voice objects show through DisplayUI: which are offered, the
# engine settings and word windows (no server), and the volume window on a
# sink of the sound server.
orvel_test(test_platform_dialogs SOURCES test_platform_dialogs.cpp LIBS orvel_dialogs Qt6::Test)
orvel_test(test_platform_volume SOURCES test_platform_volume.cpp LIBS orvel_dialogs Qt6::Test
  LABELS sound-server)
