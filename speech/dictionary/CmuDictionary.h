#pragma once

#include "speech/core/PronouncingDictionary.h"

// The CMU pronouncing dictionary that Flite ships, with its letter-to-sound
// rules for words it lacks. One per process.
PronouncingDictionaryPtr cmuDictionary();
