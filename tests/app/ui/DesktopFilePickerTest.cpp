/*
 * Writes desktop entries under the user data folder named by XDG_DATA_HOME and in a separate
 * temporary folder. It then checks that DesktopFilePicker::read gives an entry's id and name, or
 * nothing, and that reading never runs the entry's Exec line.
 */
#include "ui/DesktopFilePicker.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>
#include <utility>

namespace sayloft {
namespace {

TEST(DesktopFilePicker, ReadsTheIdAndNameAndNeverRunsTheEntry)
{
    const QString applications = qEnvironmentVariable("XDG_DATA_HOME") + "/applications";
    // The Notes entry's Exec would create this file, so its absence at the end shows the entry was
    // only read.
    const QString marker = applications + "/ran";
    ASSERT_TRUE(QDir().mkpath(applications + "/kde"));
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before anything reads it.
    const auto write = [](const QString& file, const std::string& text) { std::ofstream(file.toStdString()) << text; };
    write(applications + "/org.example.Notes.desktop",
        "[Desktop Entry]\nType=Application\nName=Notes\nExec=touch " + marker.toStdString() + "\n");
    write(applications + "/kde/writer.desktop", "[Desktop Entry]\nType=Application\nName=Writer\nExec=writer\n");
    write(applications + "/hidden.desktop", "[Desktop Entry]\nType=Application\nName=Gone\nExec=gone\nHidden=true\n");
    QTemporaryDir elsewhere;
    write(elsewhere.path() + "/loose.desktop", "[Desktop Entry]\nType=Application\nName=Loose\nExec=loose\n");
    write(elsewhere.path() + "/link.desktop", "[Desktop Entry]\nType=Link\nName=Site\nURL=https://example.com\n");

    // Ids: a file in the applications folder gives its base name, one in the kde subfolder joins
    // the folder and name with a dash, and a loose file elsewhere gives its base name. A hidden
    // entry, a Link entry and a missing file give nothing.
    const struct
    {
        QString file;
        std::optional<std::pair<std::string, QString>> idAndName;
    } cases[] = {
        { applications + "/org.example.Notes.desktop",
            std::pair { std::string("org.example.Notes"), QString("Notes") } },
        { applications + "/kde/writer.desktop", std::pair { std::string("kde-writer"), QString("Writer") } },
        { elsewhere.path() + "/loose.desktop", std::pair { std::string("loose"), QString("Loose") } },
        { applications + "/hidden.desktop", std::nullopt },
        { elsewhere.path() + "/link.desktop", std::nullopt },
        { elsewhere.path() + "/missing.desktop", std::nullopt },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.file.toStdString());
        const auto read = DesktopFilePicker::read(entry.file);
        ASSERT_EQ(read.has_value(), entry.idAndName.has_value());
        if (read) {
            EXPECT_EQ(read->id, entry.idAndName->first);
            EXPECT_EQ(read->name, entry.idAndName->second);
        }
    }
    EXPECT_FALSE(QFileInfo::exists(marker));
}

} // namespace
} // namespace sayloft
