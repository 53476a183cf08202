#pragma once

#include <QIcon>
#include <QString>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sayloft {

// Finds the icons of installed applications and keeps every answer for the life of the process,
// so that list rows drawn again and again never scan the disk (an application installed during
// the run is missed until the next start). One per process, made by the composition root and
// passed to the views. Main thread.
class AppIconCache
{
public:
    // `languages` such as "de_DE" in order of preference, for matching names; empty means the user's.
    explicit AppIconCache(std::vector<std::string> languages = {});
    AppIconCache(const AppIconCache&) = delete;
    AppIconCache& operator=(const AppIconCache&) = delete;

    // The icon of an application: Sayloft's own for its own id; the Icon of the desktop file with the id `desktopId`
    // (without
    // ".desktop"), as an icon theme name or an absolute file path; else the Icon of a desktop file
    // whose Name equals `name`. A null icon when neither gives one: the caller shows its
    // placeholder (AppIcon draws "app.dashed"). An id or a name holding "/" or NUL finds nothing:
    // both come from other processes. The first call for a pair reads desktop files; later calls
    // answer from memory.
    QIcon icon(const QString& desktopId, const QString& name);

private:
    QIcon lookUp(const QString& desktopId, const QString& name);
    QIcon iconByName(const QString& name);

    std::vector<std::string> m_languages;
    std::map<std::pair<QString, QString>, QIcon> m_icons;
    // Every installed application's Icon by its Name, read once on the first lookup by name.
    std::optional<std::map<QString, QString>> m_iconsByName;
};

} // namespace sayloft
