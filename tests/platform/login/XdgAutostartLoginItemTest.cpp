#include "login/XdgAutostartLoginItem.h"

#include <glib.h>

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sayloft {
namespace {

struct KeyFileFree
{
    void operator()(GKeyFile* file) const { g_key_file_free(file); }
};

// What the desktop session makes of an autostart entry, read with GLib as the session does: the
// key file's string values, then the Exec line's field codes expanded and its words split by the
// quoting rules. Nothing when the file or the line does not parse.
struct ParsedEntry
{
    std::string type;
    std::string name;
    std::string tryExec;
    std::string icon;
    std::string comment;
    std::string command; // the Exec line with its field codes expanded
    std::vector<std::string> argv;
};

std::optional<ParsedEntry> parseEntry(const std::filesystem::path& path)
{
    std::unique_ptr<GKeyFile, KeyFileFree> file(g_key_file_new());
    if (!g_key_file_load_from_file(file.get(), path.c_str(), G_KEY_FILE_NONE, nullptr)) {
        return std::nullopt;
    }
    ParsedEntry entry;
    for (const auto& [key, target] :
        { std::pair { "Type", &entry.type }, std::pair { "Name", &entry.name }, std::pair { "TryExec", &entry.tryExec },
            std::pair { "Icon", &entry.icon }, std::pair { "Comment", &entry.comment } }) {
        gchar* value = g_key_file_get_string(file.get(), "Desktop Entry", key, nullptr);
        if (!value) {
            return std::nullopt;
        }
        *target = value;
        g_free(value);
    }
    gchar* exec = g_key_file_get_string(file.get(), "Desktop Entry", "Exec", nullptr);
    if (!exec) {
        return std::nullopt;
    }
    // Field codes: "%%" is a literal percent sign; this entry uses no other code.
    std::string expanded;
    for (const char* c = exec; *c; ++c) {
        if (*c == '%') {
            if (c[1] != '%') {
                g_free(exec);
                return std::nullopt;
            }
            ++c;
        }
        expanded += *c;
    }
    g_free(exec);
    entry.command = expanded;
    gchar** argv = nullptr;
    if (!g_shell_parse_argv(expanded.c_str(), nullptr, &argv, nullptr)) {
        return std::nullopt;
    }
    for (gchar** word = argv; *word; ++word) {
        entry.argv.emplace_back(*word);
    }
    g_strfreev(argv);
    return entry;
}

// What a POSIX shell makes of the command's words, for sessions that hand Exec to a shell: the
// quoting must keep every character literal, so that nothing is expanded or run.
std::string shellWords(const std::string& command)
{
    QProcess shell;
    shell.start("/bin/sh", { "-c", QString::fromStdString("printf '%s' " + command) });
    if (!shell.waitForFinished(10000)) {
        shell.kill();
        shell.waitForFinished();
    }
    return shell.readAllStandardOutput().toStdString();
}

class XdgAutostartLoginItemTest : public ::testing::Test
{
protected:
    std::filesystem::path autostart() const { return std::filesystem::path(m_home.path().toStdString()) / "autostart"; }

private:
    QTemporaryDir m_home;
};

TEST_F(XdgAutostartLoginItemTest, ExecLineStartsExactlyTheExecutable)
{
    const std::string paths[] = {
        "/usr/local/bin/sayloft",
        "/home/ann/My Apps/sayloft",
        "/opt/say\"loft\"/sayloft",
        "/opt/$HOME/${PATH}/sayloft",
        "/opt/`echo injected`/sayloft",
        "/opt/100%/%u %f/sayloft",
        "/opt/back\\slash\\\\/sayloft",
        "/opt/a; echo b && echo c | cat/sayloft",
        "/opt/line\nbreak\tand tab/sayloft",
        "/opt/ünïcödé 😀/sayloft",
    };
    for (const auto& path : paths) {
        SCOPED_TRACE(path);
        XdgAutostartLoginItem item(autostart(), path);
        item.set(true);
        ASSERT_EQ(item.entryPath(), autostart() / "com.sayloft.app.desktop");
        const auto entry = parseEntry(item.entryPath());
        ASSERT_TRUE(entry.has_value());
        EXPECT_EQ(entry->type, "Application");
        EXPECT_EQ(entry->name, "Sayloft");
        EXPECT_EQ(entry->argv, std::vector<std::string> { path });
        EXPECT_EQ(shellWords(entry->command), path);
        // The session skips the entry once the program is gone (uninstalled), instead of failing
        // to start it at every login; the session's settings show it with its icon and comment.
        EXPECT_EQ(entry->tryExec, path);
        EXPECT_EQ(entry->icon, "com.sayloft.app");
        EXPECT_EQ(entry->comment, "Reads text aloud from any application");
    }
}

TEST_F(XdgAutostartLoginItemTest, TheEntryIsValidAsDesktopsCheckIt)
{
    XdgAutostartLoginItem item(autostart(), "/usr/bin/sayloft");
    item.set(true);
    QProcess validate;
    validate.setProcessChannelMode(QProcess::MergedChannels);
    validate.start("desktop-file-validate", { QString::fromStdString(item.entryPath().string()) });
    ASSERT_TRUE(validate.waitForFinished(30000));
    const std::string said = validate.readAll().toStdString();
    EXPECT_EQ(validate.exitCode(), 0) << said;
    EXPECT_EQ(said, "") << "no warning either";
}

TEST_F(XdgAutostartLoginItemTest, OffRemovesTheEntryAndAMissingEntryIsNoError)
{
    XdgAutostartLoginItem item(autostart(), "/usr/bin/sayloft");
    EXPECT_NO_THROW(item.set(false));
    EXPECT_FALSE(std::filesystem::exists(autostart()));

    item.set(true);
    ASSERT_TRUE(std::filesystem::exists(item.entryPath()));
    // A second registration from another place replaces the entry.
    XdgAutostartLoginItem moved(autostart(), "/opt/sayloft/bin/sayloft");
    moved.set(true);
    EXPECT_EQ(parseEntry(item.entryPath())->argv, std::vector<std::string> { "/opt/sayloft/bin/sayloft" });
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(autostart()), {}), 1);

    item.set(false);
    EXPECT_FALSE(std::filesystem::exists(item.entryPath()));
    EXPECT_NO_THROW(item.set(false));
}

TEST_F(XdgAutostartLoginItemTest, FailuresThrowWithTheirReason)
{
    // A file stands where the autostart folder belongs.
    std::ofstream(autostart()) << "not a folder";
    XdgAutostartLoginItem blocked(autostart(), "/usr/bin/sayloft");
    try {
        blocked.set(true);
        FAIL() << "no exception";
    } catch (const std::system_error& error) {
        EXPECT_NE(std::string(error.what()).find(autostart().string()), std::string::npos) << error.what();
    }

    // A folder that is not empty stands where the entry belongs.
    std::filesystem::remove(autostart());
    XdgAutostartLoginItem item(autostart(), "/usr/bin/sayloft");
    std::filesystem::create_directories(item.entryPath() / "inside");
    EXPECT_THROW(item.set(false), std::system_error);

    XdgAutostartLoginItem unknown(autostart(), "");
    EXPECT_THROW(unknown.set(true), std::system_error);
}

TEST_F(XdgAutostartLoginItemTest, StatusFollowsTheEntryOnDisk)
{
    using Status = LoginItem::Status;
    XdgAutostartLoginItem item(autostart(), "/usr/bin/sayloft");
    EXPECT_EQ(item.status(), Status::NotRegistered);
    item.set(true);
    EXPECT_EQ(item.status(), Status::Enabled);

    // What the user or another tool may leave there instead of our own entry.
    const std::vector<std::pair<std::string, Status>> cases = {
        { "[Desktop Entry]\nType=Application\nName=Sayloft\nExec=sayloft\nHidden=true\n", Status::NotRegistered },
        { "[Desktop Entry]\nType=Application\nName=Sayloft\nExec=sayloft\nHidden=false\n", Status::Enabled },
        { "[Desktop Entry]\nType=Link\nName=Sayloft\nURL=https://example.com\n", Status::NotRegistered },
        { "not a desktop entry", Status::NotRegistered },
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        std::ofstream(item.entryPath(), std::ios::trunc) << text;
        EXPECT_EQ(item.status(), expected);
    }

    item.set(false);
    EXPECT_EQ(item.status(), Status::NotRegistered);
    // A copy whose own executable could not be resolved can never be registered.
    EXPECT_EQ(XdgAutostartLoginItem(autostart(), "").status(), Status::NotFound);
    EXPECT_EQ(XdgAutostartLoginItem(autostart(), "sayloft").status(), Status::NotFound);
}

} // namespace
} // namespace sayloft
