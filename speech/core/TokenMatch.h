// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "speech/core/SpTypes.h"

#include <vector>

// Selects tokens by attributes: "Name=Flite slt;Language=409". Every
// required attribute must match; tokens matching more optional attributes
// come first, otherwise the order is kept. Empty strings select everything.
// Names and values match without regard to letter case; a "Language" value
// matches when any of the token's ";"-separated ids equals it.
HRESULT matchTokens(const std::vector<SpTokenPtr>& tokens, const QString& required, const QString& optional,
                    SpObjectTokens* out);
