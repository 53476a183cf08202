/*
 * Maps a failed write's errno to one of four kinds, then turns it into lower-case words for the
 * user (`reason`) or into the file and the system's own text for the log (`describe`).
 */
#include "defaults/WriteError.h"

#include <cctype>
#include <cerrno>
#include <cstring>

namespace sayloft {

WriteError::Kind WriteError::kind() const
{
    switch (code) {
    case EROFS:
        return Kind::ReadOnly;
    case ENOSPC:
    case EDQUOT:
        return Kind::NoSpace;
    case EACCES:
    case EPERM:
        return Kind::NoPermission;
    default:
        return Kind::Other;
    }
}

std::string WriteError::reason() const
{
    switch (kind()) {
    case Kind::ReadOnly:
        return "the disk is read-only";
    case Kind::NoSpace:
        return "the disk is full";
    case Kind::NoPermission:
        return "the folder is read-only";
    case Kind::Other:
        break;
    }
    // Any other error falls back to the system's text, with only its first letter lowered so that
    // it reads after "cannot be saved: ". An empty text is returned as it is.
    std::string text = std::strerror(code);
    if (!text.empty()) {
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    }
    return text;
}

std::string WriteError::describe() const
{
    return file.string() + ": " + std::strerror(code);
}

} // namespace sayloft
