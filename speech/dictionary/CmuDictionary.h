// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "speech/core/PronouncingDictionary.h"

// The CMU pronouncing dictionary that Flite ships, with its letter-to-sound
// rules for words it lacks. One per process.
PronouncingDictionaryPtr cmuDictionary();
