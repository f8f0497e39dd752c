#include "settings/IniPaths.h"

#include <cstdlib>
#include <unistd.h>

std::string defaultIniPathFor(const std::string& programFolder)
{
    std::string folder = programFolder;
    if (::access(folder.c_str(), W_OK) != 0) {
        const char* config = std::getenv("XDG_CONFIG_HOME");
        const char* home = std::getenv("HOME");
        folder = (config && *config) ? std::string(config) : std::string(home ? home : "") + "/.config";
        folder += "/orvel";
    }
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder + "Orvel.ini";
}
