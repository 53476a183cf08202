/*
 * Tests QtPlatform's check of whether a Qt platform plugin exists in Qt's own plugin folders plus
 * those QT_PLUGIN_PATH adds. It also tests choose(), which sets QT_QPA_PLATFORM only for an
 * available platform. The fixture saves the three Qt environment variables before each test and
 * puts them back after it, since the tests change them.
 */
#include "shell/QtPlatform.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace sayloft {
namespace {

// Restores the variables a test changes.
class QtPlatformTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* name : { "QT_QPA_PLATFORM", "QT_PLUGIN_PATH", "QT_QPA_PLATFORM_PLUGIN_PATH" })
            m_saved.push_back({ name, qgetenv(name) });
    }
    void TearDown() override
    {
        for (const auto& [name, value] : m_saved)
            qputenv(name, value);
    }

    std::vector<std::pair<const char*, QByteArray>> m_saved;
};

TEST_F(QtPlatformTest, APluginIsFoundInQtsFoldersAndInThoseTheEnvironmentAdds)
{
    QTemporaryDir extra;
    ASSERT_TRUE(QDir().mkpath(extra.filePath(QStringLiteral("platforms"))));
    // An empty file in a platforms subfolder, named with the lib prefix and .so suffix, is enough
    // for "madeup" to count once its folder is on the plugin path.
    QFile plugin(extra.filePath(QStringLiteral("platforms/libqmadeup.so")));
    ASSERT_TRUE(plugin.open(QIODevice::WriteOnly));
    plugin.close();
    // Read before QT_PLUGIN_PATH names the temporary folder, so "madeup" is not yet among these
    // folders.
    const QStringList installed = QtPlatform::pluginFolders();
    const struct
    {
        const char* name;
        bool available;
    } cases[] = {
        { "offscreen", true },
        { "xcb", true },
        { "madeup", false },
        { "no-such-platform", false },
        { "../platforms/offscreen", false },
        { "", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QtPlatform::isAvailable(QString::fromLatin1(c.name), installed), c.available);
    }
    // Only after this do the folders pluginFolders returns include the temporary one.
    qputenv("QT_PLUGIN_PATH", extra.path().toLocal8Bit());
    EXPECT_TRUE(QtPlatform::isAvailable(QStringLiteral("madeup"), QtPlatform::pluginFolders()));
}

// Whatever the session named, the platform chosen is set; a missing one changes nothing.
TEST_F(QtPlatformTest, ChoosingSetsTheAvailablePlatformOverTheSessionsAndLeavesAMissingOneUnset)
{
    // Stands for a value the session already set.
    qputenv("QT_QPA_PLATFORM", "wayland");
    EXPECT_FALSE(QtPlatform::choose(QStringLiteral("no-such-platform")));
    EXPECT_EQ(qgetenv("QT_QPA_PLATFORM"), "wayland");
    EXPECT_TRUE(QtPlatform::choose(QStringLiteral("offscreen")));
    EXPECT_EQ(qgetenv("QT_QPA_PLATFORM"), "offscreen");
}

} // namespace
} // namespace sayloft
