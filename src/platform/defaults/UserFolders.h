#pragma once

#include <filesystem>

namespace sayloft {

// Where the current user's configuration and data live, after the XDG base-directory rules: a
// variable that is unset, empty or not an absolute path is ignored in favour of the folder under
// the home directory. Reads the environment on every call; nothing is created.
namespace UserFolders {

// $XDG_CONFIG_HOME, else ~/.config.
std::filesystem::path configHome();
// $XDG_DATA_HOME, else ~/.local/share.
std::filesystem::path dataHome();
// The application's own data folder: dataHome() / "Sayloft".
std::filesystem::path applicationDataFolder();

} // namespace UserFolders
} // namespace sayloft
