#pragma once

#include <filesystem>
#include <string>

namespace sayloft {

// Why a file of the user's data could not be written: the file and the system's error number, with
// the reason in words for the user. A plain value, equal when file and error number are equal.
struct WriteError
{
    enum class Kind { ReadOnly, NoSpace, NoPermission, Other };

    std::filesystem::path file;
    int code = 0; // errno

    // ReadOnly: the file system is mounted read-only; NoSpace: the disk or the user's quota is full;
    // NoPermission: the folder or file may not be written; Other: anything else.
    Kind kind() const;
    // Lower-case words that complete "cannot be saved: …", e.g. "the disk is full".
    std::string reason() const;
    // The file and the system's own text for the error, for the log.
    std::string describe() const;

    bool operator==(const WriteError&) const = default;
};

} // namespace sayloft
