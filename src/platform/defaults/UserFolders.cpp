/*
 * Resolves the user's configuration and data folders from the XDG variables, falling back to
 * folders under the home directory.
 */
#include "defaults/UserFolders.h"

#include "defaults/Defaults.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace sayloft::UserFolders {

namespace {

std::filesystem::path homeDirectory()
{
    if (const char* home = std::getenv("HOME"); home && *home) {
        return home;
    }
    // Without HOME (a service started with a bare environment) the password database knows it.
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) {
        return entry->pw_dir;
    }
    // With neither HOME nor a password entry, the root folder is used, so a base path is still
    // returned.
    return "/";
}

std::filesystem::path fromVariable(const char* name, const std::filesystem::path& underHome)
{
    if (const char* value = std::getenv(name); value && *value) {
        std::filesystem::path path = value;
        // A relative value is ignored, so the folder never resolves against the current working
        // directory.
        if (path.is_absolute()) {
            return path;
        }
    }
    return homeDirectory() / underHome;
}

} // namespace

std::filesystem::path configHome()
{
    return fromVariable("XDG_CONFIG_HOME", ".config");
}

std::filesystem::path dataHome()
{
    return fromVariable("XDG_DATA_HOME", std::filesystem::path(".local") / "share");
}

std::filesystem::path applicationDataFolder()
{
    return dataHome() / Defaults::kDataFolderName;
}

} // namespace sayloft::UserFolders
