# SPDX-License-Identifier: GPL-3.0-or-later
# The lexicon editor: word entry dialogs, the browser, export and import, over
# the real user lexicon in a temporary data folder. No sound is made.
orvel_test(test_lexicon_forms SOURCES test_lexicon_forms.cpp LIBS orvel_test_window)
