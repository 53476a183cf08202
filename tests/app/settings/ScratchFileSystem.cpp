/*
 * Gives tests a private, size-limited tmpfs. enterPrivateMounts moves the process into a user and
 * mount namespace, or only a mount namespace when the user one is refused, and makes / private.
 * After that, ScratchFileSystem mounts a tmpfs on a fresh temporary folder, which fill, makeRoom
 * and setReadOnly turn into a full, roomy or read-only disk until the destructor detaches and
 * deletes it.
 */
#include "ScratchFileSystem.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace sayloft::test {

namespace {

constexpr const char* kFiller = "filler";

bool writeFile(const char* path, const std::string& text)
{
    // No O_CREAT: the /proc files already exist, so a missing one fails instead of being made.
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok;
}

std::string lastError(const std::string& what)
{
    return what + ": " + std::strerror(errno);
}

} // namespace

std::optional<std::string> enterPrivateMounts()
{
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0) {
        // This process is root inside its namespace, mapped to the user it was.
        writeFile("/proc/self/setgroups", "deny");
        // Each map gives the one id the process had as id 0 here; for example uid 1000 writes "0
        // 1000 1". The kernel refuses gid_map from such a process until setgroups says deny, which
        // is why that write comes first.
        if (!writeFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1")
            || !writeFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
            return lastError("mapping the user into the namespace");
    } else if (::unshare(CLONE_NEWNS) != 0) {
        return lastError("a mount namespace of its own");
    }
    // Mounts made here must not reach the rest of the system.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return lastError("keeping mounts private");
    return std::nullopt;
}

ScratchFileSystem::ScratchFileSystem(std::size_t bytes)
{
    std::string folder = (std::filesystem::temp_directory_path() / "sayloft-scratch-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place through data(). On failure the path stays empty,
    // mounted() is false and the destructor does nothing.
    if (!::mkdtemp(folder.data()))
        return;
    m_path = folder;
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
    m_mounted = ::mount("tmpfs", m_path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
}

ScratchFileSystem::~ScratchFileSystem()
{
    if (m_mounted)
        ::umount2(m_path.c_str(), MNT_DETACH);
    if (!m_path.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
}

bool ScratchFileSystem::fill()
{
    const std::string path = (m_path / kFiller).string();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const std::string block(4096, 'x');
    bool full = false;
    // Whole blocks, then single bytes, so that not even a small file fits afterwards.
    for (std::size_t size = block.size(); size > 0 && !full;) {
        const ssize_t written = ::write(fd, block.data(), size);
        // The first ENOSPC during 4096-byte blocks drops to one byte at a time, and the next
        // ENOSPC at one byte ends with full true. Short writes just go round again, and any other
        // error ends with false.
        if (written < 0 && errno == ENOSPC) {
            if (size == 1)
                full = true;
            size = 1;
        } else if (written < 0) {
            break;
        }
    }
    ::close(fd);
    return full;
}

void ScratchFileSystem::makeRoom()
{
    ::unlink((m_path / kFiller).c_str());
}

bool ScratchFileSystem::setReadOnly(bool readOnly)
{
    // A remount replaces the mount flags, so nosuid and nodev are given again along with the
    // read-only choice.
    const unsigned long flags = MS_REMOUNT | MS_NOSUID | MS_NODEV | (readOnly ? MS_RDONLY : 0);
    return ::mount("tmpfs", m_path.c_str(), "tmpfs", flags, nullptr) == 0;
}

} // namespace sayloft::test
