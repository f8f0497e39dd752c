// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <mutex>

// Flite's process-wide state (voice registration, the CMU lexicon, the error
// trap) is only touched under this lock.
std::mutex& fliteLibraryMutex();
