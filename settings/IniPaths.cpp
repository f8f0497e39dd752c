// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/IniPaths.h"

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A program folder "bin" with "../share/orvel" beside it is an installed
// prefix (/usr, ~/.local): its settings never go beside the program there,
// not even when the folder is writable (root, or a prefix in the home folder).
bool isInstalledPrefix(std::string folder)
{
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    const std::string::size_type slash = folder.rfind('/');
    const std::string name = slash == std::string::npos ? folder : folder.substr(slash + 1);
    if (name != "bin")
        return false;
    struct stat st {};
    return ::stat((folder + "/../share/orvel").c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

std::string defaultIniPathFor(const std::string& programFolder)
{
    std::string folder = programFolder;
    if (::access(folder.c_str(), W_OK) != 0 || isInstalledPrefix(folder)) {
        const char* config = std::getenv("XDG_CONFIG_HOME");
        const char* home = std::getenv("HOME");
        folder = (config && *config) ? std::string(config) : std::string(home ? home : "") + "/.config";
        folder += "/orvel";
    }
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder + "Orvel.ini";
}
