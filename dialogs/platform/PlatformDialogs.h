// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "dialogs/DialogContext.h"

// Registers the windows the speech platform offers through DisplayUI: the
// sound server's volume, eSpeak NG's settings and the word entry of Japanese
// and US English voices. Once at start-up; the context's reporter must
// outlive the registration (unregister with SpPlatformWindows::unregisterAll).
void registerPlatformDialogs(const DialogContext& context);
