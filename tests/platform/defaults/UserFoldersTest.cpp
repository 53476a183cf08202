/*
 * Checks that UserFolders follows XDG_CONFIG_HOME and XDG_DATA_HOME when they hold absolute paths.
 * When they are unset, empty or relative it falls back to .config and .local/share under HOME.
 * ScopedEnv sets each variable for one scope and restores its former state.
 */
#include "defaults/UserFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

using namespace sayloft;

namespace {

// Sets or unsets an environment variable for one scope.
class ScopedEnv
{
public:
    ScopedEnv(const char* name, std::optional<std::string> value)
        : m_name(name)
    {
        // Records whether the variable existed, so the destructor unsets it again rather than
        // leaving it set.
        if (const char* old = std::getenv(name)) {
            m_old = old;
        }
        set(value);
    }
    ~ScopedEnv() { set(m_old); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    void set(const std::optional<std::string>& value)
    {
        if (value) {
            setenv(m_name, value->c_str(), 1);
        } else {
            unsetenv(m_name);
        }
    }
    // Points at the caller's string, which must outlive this object; the tests pass literals.
    const char* m_name;
    std::optional<std::string> m_old;
};

} // namespace

TEST(UserFoldersTest, FollowsTheXdgVariablesOrTheHomeFolder)
{
    struct Row
    {
        std::optional<std::string> config;
        std::optional<std::string> data;
        std::filesystem::path expectedConfig;
        std::filesystem::path expectedData;
    };
    const Row rows[] = {
        { "/x/config", "/x/data", "/x/config", "/x/data" },
        { std::nullopt, std::nullopt, "/home/u/.config", "/home/u/.local/share" },
        { "", "", "/home/u/.config", "/home/u/.local/share" },
        { "relative/config", "relative/data", "/home/u/.config", "/home/u/.local/share" },
    };
    // HOME is fixed first so the fallback paths are known. The per-row objects are destroyed at
    // the end of each iteration, restoring both variables before the next row.
    ScopedEnv home("HOME", "/home/u");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.expectedConfig.string() + " " + row.expectedData.string());
        ScopedEnv config("XDG_CONFIG_HOME", row.config);
        ScopedEnv data("XDG_DATA_HOME", row.data);
        EXPECT_EQ(UserFolders::configHome(), row.expectedConfig);
        EXPECT_EQ(UserFolders::dataHome(), row.expectedData);
        EXPECT_EQ(UserFolders::applicationDataFolder(), row.expectedData / "Sayloft");
    }
}
