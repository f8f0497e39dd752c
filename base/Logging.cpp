// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/Logging.h"

// Debug and info messages stay off until QT_LOGGING_RULES asks for them;
// warnings show, as they do in every Qt program.
Q_LOGGING_CATEGORY(lcSpeech, "orvel.speech", QtWarningMsg)
Q_LOGGING_CATEGORY(lcAudio, "orvel.audio", QtWarningMsg)
Q_LOGGING_CATEGORY(lcReading, "orvel.reading", QtWarningMsg)
Q_LOGGING_CATEGORY(lcLexicon, "orvel.lexicon", QtWarningMsg)
