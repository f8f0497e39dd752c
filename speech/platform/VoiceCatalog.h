// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "speech/core/Engine.h"
#include "speech/core/SpTypes.h"

#include <memory>
#include <vector>

// The installed voices of every engine, as tokens in a stable order.
namespace VoiceCatalog {

// Enumerated once per process; the same order and descriptions on every run.
const std::vector<SpTokenPtr>& voices();
// The first voice of the user's locale language, else US English; nullptr
// when no voice is installed.
SpTokenPtr defaultVoice();
// The engine that speaks a voice token; nullptr for other tokens.
std::shared_ptr<SpeechEngine> engineFor(const SpTokenPtr& token);
// Language ids of a voice token (first = primary), e.g. 0x411.
std::vector<int> languagesOf(const SpTokenPtr& token);
// The first installed voice that a voice tag's required and optional
// attributes pick; nullptr when none has the required ones.
SpTokenPtr resolveVoice(const QString& required, const QString& optional);

} // namespace VoiceCatalog
