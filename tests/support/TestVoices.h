// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "speech/core/SpTypes.h"

#include <QString>

#include <vector>

// Voice tokens for the text front end's tests: ids, names, genders and
// languages as the installed voices have them, without the speech platform
// behind them. The front end reads a voice's language from its "Language"
// attribute, as from any token.
namespace TestVoices {

// eSpeak NG's Japanese voice and its female variant, its US English voice,
// and two Flite voices (awb speaks Scottish and US English).
const std::vector<SpTokenPtr>& all();
// nullptr when there is no such token.
SpTokenPtr byId(const QString& id);
// A voice tag's choice among the tokens, as the platform makes it among the
// installed voices: the first with the required attributes, those with more
// optional ones first; nullptr when none has the required ones.
SpTokenPtr resolve(const QString& required, const QString& optional);

} // namespace TestVoices
