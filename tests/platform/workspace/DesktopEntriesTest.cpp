/*
 * Tests the desktop-entry lookup, which has five parts: taking the program out of an Exec line,
 * turning a file path into an id, finding an entry by id across the user and system data folders,
 * choosing a localized name, and matching a window to an entry. For each test the fixture points
 * XDG_DATA_DIRS at a temporary folder and restores the old value afterwards, so system lookups see
 * only the files that write() creates. The user folder comes from XDG_DATA_HOME, which the tests
 * read but never set. The two plain TEST cases call the static functions directly and need no
 * fixture.
 */
#include "workspace/DesktopEntries.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

namespace sayloft {
namespace {

namespace fs = std::filesystem;

// Points the system's data folders at a fresh temporary folder, so no installed application
// takes part; the user's data folder is the test home's.
class DesktopEntriesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An invalid temporary folder stops the test before the environment is touched, so
        // XDG_DATA_DIRS never points at a folder that does not exist.
        ASSERT_TRUE(m_system.isValid());
        // The old value is kept only when it existed, so TearDown can tell an unset variable from
        // an empty one and restore exactly that state.
        const char* old = std::getenv("XDG_DATA_DIRS");
        if (old)
            m_oldDataDirs = old;
        // Overwriting the variable (third argument 1) leaves the temporary folder as the only
        // system data folder searched.
        setenv("XDG_DATA_DIRS", m_system.path().toUtf8().constData(), 1);
    }
    void TearDown() override
    {
        // TearDown also runs after a failed ASSERT in the test body, so later tests in the same
        // process always get the original search path back.
        if (m_oldDataDirs)
            setenv("XDG_DATA_DIRS", m_oldDataDirs->c_str(), 1);
        else
            unsetenv("XDG_DATA_DIRS");
    }

    // Desktop files live in the applications subfolder of a data folder; this is that subfolder
    // for the temporary system folder.
    fs::path systemFolder() const { return fs::path(m_system.path().toStdString()) / "applications"; }
    // User entries go under XDG_DATA_HOME, and the override case below shows they are searched
    // ahead of the system folder.
    static fs::path userFolder() { return fs::path(std::getenv("XDG_DATA_HOME")) / "applications"; }

    // Adds the group header every entry needs and creates nested folders, so a relative path such
    // as kde/viewer.desktop works; the stream is a temporary, so the file is flushed and closed
    // before the path is returned.
    static fs::path write(const fs::path& folder, const std::string& relative, const std::string& body)
    {
        const fs::path file = folder / relative;
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "[Desktop Entry]\n" << body;
        return file;
    }

private:
    QTemporaryDir m_system;
    // An empty optional records that XDG_DATA_DIRS was unset before the test.
    std::optional<std::string> m_oldDataDirs;
};

TEST(DesktopEntries, ExecProgramUndoesTheQuotingAndSkipsEnv)
{
    // Each Exec line is paired with its expected program, or nullopt. Field codes such as %U and
    // %f are separate words and are dropped. Quotes are removed and backslash escapes inside them
    // are undone. A leading env is skipped together with its NAME=value words. Each %% becomes one
    // %, so /opt/a%%%%b/run gives /opt/a%%b/run.
    const struct
    {
        std::string exec;
        std::optional<std::string> program;
    } cases[] = {
        { "gedit %U", "gedit" },
        { "/usr/lib/firefox/firefox %u", "/usr/lib/firefox/firefox" },
        { "\"/opt/My App/run\" --new-window", "/opt/My App/run" },
        { "\"/opt/say \\\"hi\\\"/run\"", "/opt/say \"hi\"/run" },
        { "env GDK_BACKEND=x11 LANG=C /usr/bin/tool --flag", "/usr/bin/tool" },
        { "  spaced  out ", "spaced" },
        { "", std::nullopt },
        { "env A=1", std::nullopt },
        { "\"unclosed quote", std::nullopt },
        { "\"/opt/100%% sure/bin/x\"", "/opt/100% sure/bin/x" },
        { "/opt/50%%/run %f", "/opt/50%/run" },
        { "/opt/a%%%%b/run", "/opt/a%%b/run" },
        { "env A=%% /opt/%%x", "/opt/%x" },
    };
    for (const auto& c : cases) {
        // All cases share one EXPECT, so the trace names the Exec line that failed.
        SCOPED_TRACE(c.exec);
        EXPECT_EQ(DesktopEntries::execProgram(c.exec), c.program);
    }
}

// The id is the path below the first listed folder that holds the file, with / turned into - and
// .desktop removed: kde/kate.desktop gives kde-kate. A file under no listed folder is named by its
// file name alone, so /tmp/elsewhere/tool.desktop gives tool.
TEST(DesktopEntries, IdIsThePathBelowItsFolder)
{
    const std::vector<fs::path> folders { "/home/u/.local/share/applications", "/usr/share/applications" };
    EXPECT_EQ(
        DesktopEntries::idOf("/usr/share/applications/org.gnome.TextEditor.desktop", folders), "org.gnome.TextEditor");
    EXPECT_EQ(DesktopEntries::idOf("/usr/share/applications/kde/kate.desktop", folders), "kde-kate");
    EXPECT_EQ(DesktopEntries::idOf("/tmp/elsewhere/tool.desktop", folders), "tool");
}

TEST_F(DesktopEntriesTest, FindsAnIdInTheFirstFolderThatHoldsIt)
{
    write(systemFolder(), "org.example.Editor.desktop",
        "Type=Application\nName=System Editor\nExec=editor %F\nIcon=accessories-text-editor\n");
    write(systemFolder(), "kde/viewer.desktop", "Type=Application\nName=Viewer\nExec=viewer\n");
    write(systemFolder(), "org.example.Gone.desktop", "Type=Application\nName=Gone\nExec=gone\n");
    write(userFolder(), "org.example.Gone.desktop", "Type=Application\nName=Gone\nHidden=true\n");
    write(systemFolder(), "org.example.Link.desktop", "Type=Link\nName=Link\nURL=https://example.com\n");

    // The %F field code is dropped, which leaves the program editor, and file is the full path of
    // the file that matched.
    const auto editor = DesktopEntries::find("org.example.Editor", {});
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->name, "System Editor");
    EXPECT_EQ(editor->program, "editor");
    EXPECT_EQ(editor->file, systemFolder() / "org.example.Editor.desktop");
    EXPECT_EQ(editor->icon, "accessories-text-editor");

    // The same id written to the user folder after an earlier lookup must change the next answer,
    // so find has to see files added between calls and prefer the user's copy.
    write(userFolder(), "org.example.Editor.desktop", "Type=Application\nName=My Editor\nExec=my-editor\n");
    ASSERT_TRUE(DesktopEntries::find("org.example.Editor", {}));
    EXPECT_EQ(DesktopEntries::find("org.example.Editor", {})->name, "My Editor");

    ASSERT_TRUE(DesktopEntries::find("kde-viewer", {}));
    EXPECT_EQ(DesktopEntries::find("kde-viewer", {})->name, "Viewer");
    EXPECT_FALSE(DesktopEntries::find("org.example.Gone", {})) << "a hidden file in the user's folder deletes it";
    EXPECT_FALSE(DesktopEntries::find("org.example.Link", {})) << "not an application";
    EXPECT_FALSE(DesktopEntries::find("org.example.Missing", {}));
    // An id that climbs out of the folder with .. must not reach the file that sits there under
    // its own name.
    EXPECT_FALSE(DesktopEntries::find("../applications/org.example.Editor", {}));
    // The system would stop reading the name at the NUL and open the editor's file.
    EXPECT_FALSE(DesktopEntries::find(std::string("org.example.Editor.desktop\0x", 28), {}));
    // An entry with no Icon key yields an empty icon, not a missing entry.
    EXPECT_TRUE(DesktopEntries::find("kde-viewer", {})->icon.isEmpty());

    // all() must leave out the hidden Gone and the Link entry, and list Editor once even though
    // both folders hold it; sorting makes the check independent of all()'s order.
    std::vector<std::string> ids;
    for (const auto& entry : DesktopEntries::all({}))
        ids.push_back(entry.id);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::string> { "kde-viewer", "org.example.Editor" }));
}

// Languages are tried in the order given, each first as written and then without its region: de_DE
// falls back to Name[de], fr_CA matches exactly before de is tried, it_IT finds nothing so ja_JP
// falls back to Name[ja], and with no match the plain Name stays.
TEST_F(DesktopEntriesTest, NameIsInTheFirstLanguageThatHasIt)
{
    write(systemFolder(), "org.example.Notes.desktop",
        "Type=Application\nName=Notes\nName[de]=Notizen\nName[fr_CA]=Notes QC\nName[ja]=ノート\nExec=notes\n");
    const struct
    {
        std::vector<std::string> languages;
        QString name;
    } cases[] = {
        { { "de_DE" }, "Notizen" },
        { { "fr_CA", "de" }, "Notes QC" },
        { { "it_IT", "ja_JP" }, QString::fromUtf8("ノート") },
        { { "it_IT" }, "Notes" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const auto entry = DesktopEntries::find("org.example.Notes", c.languages);
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->name, c.name);
    }
}

// A window is matched to its application as desktops do, so that programs whose executable
// differs from their desktop file (LibreOffice's soffice.bin) are named by their own entry.
TEST_F(DesktopEntriesTest, AWindowIsMatchedByItsClassThenItsApplicationId)
{
    write(systemFolder(), "libreoffice-writer.desktop",
        "Type=Application\nName=LibreOffice Writer\nExec=libreoffice --writer %U\nStartupWMClass=libreoffice-writer\n");
    write(systemFolder(), "libreoffice-startcenter.desktop",
        "Type=Application\nName=LibreOffice\nExec=libreoffice %U\nStartupWMClass=libreoffice-startcenter\n");
    write(systemFolder(), "xterm.desktop", "Type=Application\nName=XTerm\nExec=xterm\n");
    write(systemFolder(), "org.gnome.TextEditor.desktop", "Type=Application\nName=Text Editor\nExec=gnome-text-editor\n");
    write(systemFolder(), "featherpad.desktop", "Type=Application\nName=FeatherPad\nExec=featherpad\n");
    // Each window gives its instance, class name and GTK application id. Its names are matched
    // against StartupWMClass values and entry ids before the application id is used. Unknown
    // names, all-empty fields, a missing id, or an id containing .. all find nothing.
    const struct
    {
        DesktopEntries::WindowNames window;
        std::optional<std::string> id;
    } cases[] = {
        { { "soffice", "libreoffice-writer", "" }, "libreoffice-writer" },
        { { "libreoffice-startcenter", "Soffice", "" }, "libreoffice-startcenter" },
        { { "xterm", "XTerm", "" }, "xterm" },
        { { "featherpad", "FeatherPad", "" }, "featherpad" },
        { { "gnome-text-editor", "Gnome-text-editor", "org.gnome.TextEditor" }, "org.gnome.TextEditor" },
        { { "", "", "org.gnome.TextEditor" }, "org.gnome.TextEditor" },
        { { "", "", "org.example.Missing" }, std::nullopt },
        { { "unknown", "Unknown", "" }, std::nullopt },
        { { "", "", "" }, std::nullopt },
        { { "", "", "../applications/xterm" }, std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window.instance + " " + c.window.className + " " + c.window.gtkApplicationId);
        const auto entry = DesktopEntries::forWindow(c.window, {});
        // Only the id is compared, and a missing entry becomes nullopt, so one EXPECT covers both
        // outcomes.
        EXPECT_EQ(entry ? std::optional<std::string>(entry->id) : std::nullopt, c.id);
    }
}

} // namespace
} // namespace sayloft
