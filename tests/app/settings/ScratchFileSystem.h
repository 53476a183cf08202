#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace sayloft::test {

// Puts this process in mount and user namespaces of its own, so that it may mount small file
// systems that nobody else sees. Call first in main(), before any thread starts. Nothing when it
// worked, else why not.
std::optional<std::string> enterPrivateMounts();

// A small tmpfs of its own, mounted on a fresh temporary folder for one test, that a test can fill
// up and make read-only as a full or read-only disk would be; unmounted and removed when this goes
// away. Needs enterPrivateMounts(); mounted() says whether mounting worked.
class ScratchFileSystem
{
public:
    explicit ScratchFileSystem(std::size_t bytes);
    ~ScratchFileSystem();
    ScratchFileSystem(const ScratchFileSystem&) = delete;
    ScratchFileSystem& operator=(const ScratchFileSystem&) = delete;

    bool mounted() const { return m_mounted; }
    const std::filesystem::path& path() const { return m_path; }

    // Writes a filler file until no byte more fits; true when the disk ended up full.
    bool fill();
    // Removes the filler, which gives the space back.
    void makeRoom();
    // Mounts it again read-only, or writable; true when that worked.
    bool setReadOnly(bool readOnly);

private:
    std::filesystem::path m_path;
    bool m_mounted = false;
};

} // namespace sayloft::test
