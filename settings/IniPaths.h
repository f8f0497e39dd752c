// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

// The default settings file for a program folder: "Orvel.ini" beside the
// program when that folder is writable and is not the "bin" folder of an
// installed prefix (one with share/orvel), else in the user's configuration
// folder ($XDG_CONFIG_HOME/orvel, by default ~/.config/orvel). Paths are in
// the system code page.
std::string defaultIniPathFor(const std::string& programFolder);
