/*
 * Supports choosing an application by its desktop file: it picks a starting folder from the
 * application folders, runs a Qt open-file dialog filtered to ".desktop", and reads the chosen
 * path as an entry, whose id comes from the same folder list.
 */
#include "ui/DesktopFilePicker.h"

#include <QFileDialog>

#include <filesystem>

namespace sayloft::DesktopFilePicker {

QString applicationsFolder()
{
    const std::vector<std::filesystem::path> folders = DesktopEntries::applicationFolders();
    std::error_code error;
    // The user's own folder comes first in the list; the installed applications live in the others.
    for (std::size_t i = 1; i < folders.size(); ++i) {
        if (std::filesystem::is_directory(folders[i], error)) {
            return QString::fromStdString(folders[i].string());
        }
    }
    // With no system folder present, this falls back to the user's folder, or to an empty path
    // when the list is empty.
    return folders.empty() ? QString() : QString::fromStdString(folders.front().string());
}

std::optional<QString> chooseWithDialog(QWidget* parent, const QString& folder)
{
    const QString file = QFileDialog::getOpenFileName(
        parent, QStringLiteral("Choose App"), folder, QStringLiteral("Applications (*.desktop)"));
    // A cancelled dialog gives an empty name.
    if (file.isEmpty()) {
        return std::nullopt;
    }
    return file;
}

std::optional<DesktopEntries::Entry> read(const QString& file)
{
    const std::filesystem::path path = file.toStdString();
    return DesktopEntries::read(path, DesktopEntries::idOf(path, DesktopEntries::applicationFolders()), {});
}

} // namespace sayloft::DesktopFilePicker
