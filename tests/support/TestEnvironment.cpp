#include "TestEnvironment.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

extern char** environ;

namespace sayloft::test {

namespace {

// The home of this test process, removed when the process ends: CTest runs every case in a
// process of its own, so homes left behind would pile up by the hundred per run.
std::filesystem::path& testHome()
{
    static std::filesystem::path home;
    return home;
}

void removeTestHome()
{
    std::error_code ignored;
    std::filesystem::remove_all(testHome(), ignored);
}

} // namespace

void prepareTestEnvironment()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "sayloft-home-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        throw std::runtime_error("cannot create a test home");
    }
    const std::filesystem::path home = pattern;
    std::filesystem::create_directories(home / "config");
    std::filesystem::create_directories(home / "data");
    if (testHome().empty()) {
        std::atexit(removeTestHome);
    } else {
        removeTestHome();
    }
    testHome() = home;
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    setenv("TZ", "UTC", 1);
    tzset();
}

std::filesystem::path testLogFile(const std::string& name)
{
    const auto folder
        = testHome().empty() ? std::filesystem::temp_directory_path() / "sayloft-test-logs" : testHome() / "logs";
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    return folder / (name + ".log");
}

std::vector<std::string> environmentWithout(std::initializer_list<std::string_view> dropped)
{
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view text = *entry;
        const bool drop = std::any_of(
            dropped.begin(), dropped.end(), [&](std::string_view prefix) { return text.starts_with(prefix); });
        if (!drop) {
            environment.emplace_back(text);
        }
    }
    return environment;
}

std::filesystem::path fixturePath(const std::string& relative)
{
    return std::filesystem::path(SAYLOFT_FIXTURES_DIR) / relative;
}

std::string fileContents(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream contents;
    contents << file.rdbuf();
    return contents.str();
}

} // namespace sayloft::test
