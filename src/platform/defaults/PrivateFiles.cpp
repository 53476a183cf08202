/*
 * Puts private files on disk with POSIX calls. ensureFolder makes the folder chain, and replace
 * writes a temporary sibling and renames it over the target. moveAside renames an unreadable file
 * to a fresh stamped name without replacing anything. Each turns a failing call into a WriteError
 * carrying the path and the errno read right after that call.
 */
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
    // RENAME_NOREPLACE makes the check for an existing target and the rename one step, so no file
    // that appears in between is replaced.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    // EINVAL or ENOSYS mean the flag or the call is unsupported; any other errno, EEXIST included,
    // is left for the caller to read.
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

WriteError failure(const std::filesystem::path& path)
{
    // errno is read here, so this must be called straight after the failing call, before anything
    // else can change it.
    return WriteError { path, errno };
}

bool writeAll(int fd, const std::string& text)
{
    std::size_t written = 0;
    while (written < text.size()) {
        // write may take fewer bytes than asked; the loop resumes from the offset until all are
        // written, and retries on EINTR.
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

std::optional<WriteError> ensureFolder(const std::filesystem::path& folder)
{
    struct stat info = {};
    std::filesystem::path partial;
    for (const auto& part : folder) {
        partial /= part;
        // EEXIST covers a folder created by someone else between the stat and the mkdir. Parents
        // are made with 0700 as the umask leaves it; only the last folder is set to the mode
        // below.
        if (::stat(partial.c_str(), &info) != 0 && ::mkdir(partial.c_str(), kFolderMode) != 0 && errno != EEXIST) {
            return failure(partial);
        }
    }
    if (::stat(folder.c_str(), &info) != 0) {
        return failure(folder);
    }
    if (!S_ISDIR(info.st_mode)) {
        return WriteError { folder, ENOTDIR };
    }
    // The 07777 mask also compares the setuid, setgid and sticky bits, so a folder at 02700 gets
    // the chmod too.
    if ((info.st_mode & 07777) != kFolderMode && ::chmod(folder.c_str(), kFolderMode) != 0) {
        return failure(folder);
    }
    return std::nullopt;
}

std::optional<WriteError> replace(const std::filesystem::path& path, const std::string& bytes)
{
    // The temporary lies in the same folder as path, so the final rename stays within one file
    // system.
    std::string temporary = (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
    // mkostemp creates the file with mode 0600 (less under a strict umask), so its first byte is private.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        return failure(path);
    }
    int error = 0;
    // fchmod sets exactly 0600 whatever the umask. The errno of the first failing call is kept,
    // and the later calls are skipped by short-circuit.
    if (::fchmod(fd, kFileMode) != 0 || !writeAll(fd, bytes) || ::fdatasync(fd) != 0) {
        error = errno;
    }
    // A full disk may only show when the data is flushed at close.
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    // rename swaps the name in one step, so a reader opens either the old file or the new one,
    // never a partial one.
    if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        ::unlink(temporary.c_str());
        return WriteError { path, error };
    }
    return std::nullopt;
}

std::optional<WriteError> moveAside(const std::filesystem::path& path)
{
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm utc {};
    gmtime_r(&now, &utc);
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    const std::string base = path.string() + ".unreadable-" + stamp;
    for (int attempt = 1; attempt <= 100; ++attempt) {
        const std::string target = attempt == 1 ? base : base + "-" + std::to_string(attempt);
        // ENOENT means the file is already gone, which counts as moved aside. The attempts use the
        // bare stamp first, then the suffixes -2 through -100.
        if (renameNoReplace(path, target) || errno == ENOENT) {
            return std::nullopt;
        }
        if (errno != EEXIST) {
            return failure(path);
        }
    }
    return WriteError { path, EEXIST };
}

} // namespace sayloft::PrivateFiles
