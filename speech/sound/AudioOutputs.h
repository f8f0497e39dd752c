// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "speech/core/SpTypes.h"

#include <string>
#include <vector>

// The sound server's sinks as audio output tokens.
namespace AudioOutputs {

// In the server's order; S_OK and an empty list when no server is reachable.
HRESULT list(std::vector<SpTokenPtr>* outputs);
// The server's default sink; nullptr when no server is reachable.
SpTokenPtr defaultOutput();
// The sink name behind an output token; empty for other tokens.
std::string sinkName(const SpTokenPtr& token);

} // namespace AudioOutputs
