#include "defaults/PrivateFiles.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace sayloft::PrivateFiles {

namespace {

// Renames without replacing: an existing target makes it fail with EEXIST.
bool renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
    // A file system without the flag: a hard link refuses an existing name just as well.
    if (::link(from.c_str(), to.c_str()) != 0) {
        return false;
    }
    ::unlink(from.c_str());
    return true;
}

bool writeAll(int fd, const std::string& text)
{
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t count = ::write(fd, text.data() + written, text.size() - written);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        written += std::size_t(count);
    }
    return true;
}

} // namespace

bool ensureFolder(const std::filesystem::path& folder)
{
    struct stat info = {};
    std::filesystem::path partial;
    for (const auto& part : folder) {
        partial /= part;
        if (::stat(partial.c_str(), &info) != 0 && ::mkdir(partial.c_str(), kFolderMode) != 0 && errno != EEXIST) {
            return false;
        }
    }
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return false;
    }
    return (info.st_mode & 07777) == kFolderMode || ::chmod(folder.c_str(), kFolderMode) == 0;
}

bool replace(const std::filesystem::path& path, const std::string& bytes)
{
    std::string temporary = (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
    // mkostemp creates the file with mode 0600 (less under a strict umask), so its first byte is private.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool ok = ::fchmod(fd, kFileMode) == 0 && writeAll(fd, bytes) && ::fdatasync(fd) == 0;
    if (::close(fd) != 0 || !ok || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

bool moveAside(const std::filesystem::path& path)
{
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm utc {};
    gmtime_r(&now, &utc);
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    const std::string base = path.string() + ".unreadable-" + stamp;
    for (int attempt = 1; attempt <= 100; ++attempt) {
        const std::string target = attempt == 1 ? base : base + "-" + std::to_string(attempt);
        if (renameNoReplace(path, target)) {
            return true;
        }
        if (errno == ENOENT) {
            return true;
        }
        if (errno != EEXIST) {
            return false;
        }
    }
    return false;
}

} // namespace sayloft::PrivateFiles
