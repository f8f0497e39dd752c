// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLoggingCategory>

// Silent by default; switched on as any Qt program's are, for example
// QT_LOGGING_RULES="orvel.*.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcSpeech)  // orvel.speech: engines, voices, voice objects
Q_DECLARE_LOGGING_CATEGORY(lcAudio)   // orvel.audio: sound server, devices, streams, files
Q_DECLARE_LOGGING_CATEGORY(lcReading) // orvel.reading: readings, their lines and results
Q_DECLARE_LOGGING_CATEGORY(lcLexicon) // orvel.lexicon: lexicon files and their changes
