#pragma once

#include <filesystem>

namespace sayloft::test {

// A fresh temporary folder for one test, removed with everything in it when this goes away.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

} // namespace sayloft::test
