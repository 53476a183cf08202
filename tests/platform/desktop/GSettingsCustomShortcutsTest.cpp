/*
 * Tests GSettingsCustomShortcuts against a key file of the test's own, read through the media-keys
 * schema compiled from the fixture. Entries are paths under kFolder, listed in custom-keybindings.
 * The code adds its entry on a path not yet taken, changes it in place when added again and
 * removes only that entry. Without compiled schemas it reports itself unavailable and writes
 * nothing.
 */
#include "desktop/GSettingsCustomShortcuts.h"

#include "TempDir.h"

#include <QProcess>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace sayloft {
namespace {

namespace fs = std::filesystem;

// Ends in '/', like each path in the key file's list, so expected lines can be built by
// concatenation.
constexpr const char* kFolder = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/";

// A settings store in a key file of the test's own, with GNOME's two schemas compiled from the
// fixture, so nothing reaches the desktop's real shortcuts.
class GSettingsCustomShortcutsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fs::create_directories(schemas());
        fs::copy_file(
            fs::path(SAYLOFT_FIXTURES_DIR) / "gsettings/org.gnome.settings-daemon.plugins.media-keys.gschema.xml",
            schemas() / "org.gnome.settings-daemon.plugins.media-keys.gschema.xml");
        // glib-compile-schemas must succeed to produce the compiled schema the store needs; SetUp
        // stops the test otherwise.
        ASSERT_EQ(QProcess::execute(QStringLiteral("glib-compile-schemas"), { QString::fromStdString(schemas()) }), 0);
    }

    fs::path schemas() const { return m_dir.path() / "schemas"; }
    fs::path keyFile() const { return m_dir.path() / "settings.ini"; }

    // The user's own entries, as GNOME's settings would have written them; "sayloft/" is a path of
    // the user's too.
    void writeUserEntries() const
    {
        std::ofstream out(keyFile());
        // The user already owns the "sayloft/" path, so the code must pick another free path for
        // its own entry, which the test expects as "sayloft1/".
        out << "[org/gnome/settings-daemon/plugins/media-keys]\n"
            << "custom-keybindings=['" << kFolder << "custom0/', '" << kFolder << "sayloft/']\n\n"
            << "[org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom0]\n"
            << "name='Terminal'\ncommand='gnome-terminal'\nbinding='<Super>t'\n\n"
            << "[org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/sayloft]\n"
            << "name='Notes'\ncommand='gnome-text-editor'\nbinding='<Super>n'\n";
    }

    // The list of paths as the key file holds it.
    std::string listLine() const
    {
        std::ifstream in(keyFile());
        std::string line;
        while (std::getline(in, line)) {
            // Returns the first line starting with the key, or an empty string if the file has
            // none.
            if (line.rfind("custom-keybindings=", 0) == 0)
                return line;
        }
        return {};
    }

    // The schema folder and key file path make up the location, so every instance built from it
    // sees the same store.
    GSettingsCustomShortcuts::Location location() const { return { schemas().string(), keyFile().string() }; }

    test::TempDir m_dir;
};

TEST_F(GSettingsCustomShortcutsTest, AddsChangesAndRemovesOnlyItsOwnEntry)
{
    writeUserEntries();
    GSettingsCustomShortcuts shortcuts(location());
    ASSERT_TRUE(shortcuts.isAvailable());
    EXPECT_FALSE(shortcuts.find("Sayloft: read"));

    const CustomShortcut ours { "Sayloft: read", "/opt/sayloft/bin/sayloft --read", "<Shift><Super>r" };
    // add and remove return nullopt on success and a value otherwise.
    ASSERT_EQ(shortcuts.add(ours), std::nullopt);
    EXPECT_EQ(shortcuts.find("Sayloft: read"), ours);
    const std::string added = std::string("custom-keybindings=['") + kFolder + "custom0/', '" + kFolder + "sayloft/', '"
        + kFolder + "sayloft1/']";
    // Appended at the end with the user's paths kept in order.
    EXPECT_EQ(listLine(), added) << "appended on a path nobody uses";

    // Added again with another key: the same entry changes.
    const CustomShortcut changed { ours.name, ours.command, "<Control><Alt>r" };
    // Matched by name, so the same path is rewritten and the list line stays unchanged.
    ASSERT_EQ(shortcuts.add(changed), std::nullopt);
    EXPECT_EQ(shortcuts.find("Sayloft: read"), changed);
    EXPECT_EQ(listLine(), added);

    ASSERT_EQ(shortcuts.remove("Sayloft: read"), std::nullopt);
    EXPECT_FALSE(shortcuts.find("Sayloft: read"));
    EXPECT_EQ(listLine(), std::string("custom-keybindings=['") + kFolder + "custom0/', '" + kFolder + "sayloft/']");
    EXPECT_EQ(shortcuts.find("Terminal"), (CustomShortcut { "Terminal", "gnome-terminal", "<Super>t" }));
    EXPECT_EQ(shortcuts.find("Notes"), (CustomShortcut { "Notes", "gnome-text-editor", "<Super>n" }));
    // Removing an entry that no longer exists returns nullopt.
    EXPECT_EQ(shortcuts.remove("Sayloft: read"), std::nullopt) << "nothing left to remove is no error";
}

TEST_F(GSettingsCustomShortcutsTest, ReadsBackWhatAnotherInstanceWrote)
{
    const CustomShortcut ours { "Sayloft: read", "/usr/bin/sayloft --read", "<Super>r" };
    {
        GSettingsCustomShortcuts writer(location());
        ASSERT_EQ(writer.add(ours), std::nullopt);
    }
    GSettingsCustomShortcuts reader(location());
    EXPECT_EQ(reader.find("Sayloft: read"), ours);
    // The writer was destroyed before the reader was made, so the entry came from the key file;
    // with no user entries, the free path is "sayloft/".
    EXPECT_EQ(listLine(), std::string("custom-keybindings=['") + kFolder + "sayloft/']");
}

TEST_F(GSettingsCustomShortcutsTest, WithoutGnomesSchemasNothingIsWritten)
{
    const fs::path empty = m_dir.path() / "no-schemas";
    fs::create_directories(empty);
    // An empty schema folder: no media-keys schema is available.
    GSettingsCustomShortcuts shortcuts({ empty.string(), keyFile().string() });
    EXPECT_FALSE(shortcuts.isAvailable());
    EXPECT_FALSE(shortcuts.find("Sayloft: read"));
    EXPECT_TRUE(shortcuts.add({ "Sayloft: read", "sayloft --read", "<Super>r" }).has_value());
    EXPECT_TRUE(shortcuts.remove("Sayloft: read").has_value());
    // Both calls returned an error, and the key file was never created.
    EXPECT_FALSE(fs::exists(keyFile()));
}

} // namespace
} // namespace sayloft
