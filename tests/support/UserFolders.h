// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>

// Gives the process, and then each test in turn, a home and XDG config, data,
// cache and state folders of its own, new and empty, so no test reads or
// changes the files of the user who runs it (settings, lexicon, engine
// settings) or the files another test left. XDG_RUNTIME_DIR is kept: it is
// how a desktop's sound server is found; a test that starts the program
// gives it a runtime folder of its own. Called by the test mains first thing.
void isolateUserFolders();

// Sets an environment variable for a scope and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_old;
};
