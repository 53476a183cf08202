#pragma once

#include "defaults/WriteError.h"

#include <filesystem>
#include <optional>
#include <string>

namespace sayloft {

// Files that hold the user's own data (settings, saved highlights): readable by the owner alone
// from their first byte, replaced in one step, and never overwritten when they could not be read.
// Plain functions on the calling thread; each answers nothing when it succeeded, else the file it
// could not write and the system's error, and never throws.
namespace PrivateFiles {

inline constexpr unsigned kFileMode = 0600;
inline constexpr unsigned kFolderMode = 0700;

// Creates the folder and any missing parents; the folder itself ends up with mode 0700.
std::optional<WriteError> ensureFolder(const std::filesystem::path& folder);

// Replaces `path` with `bytes` in one step: a temporary file beside it, created with mode 0600,
// written and flushed, then renamed over it. On failure the old file is left as it was and no
// temporary file stays behind.
std::optional<WriteError> replace(const std::filesystem::path& path, const std::string& bytes);

// Moves a file that could not be read out of the way as "<name>.unreadable-<UTC stamp>", never
// over an existing file. Succeeds when nothing is left at `path` (also when it was already gone).
std::optional<WriteError> moveAside(const std::filesystem::path& path);

} // namespace PrivateFiles
} // namespace sayloft
