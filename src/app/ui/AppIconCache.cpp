#include "ui/AppIconCache.h"

#include "common/AppIdentity.h"
#include "ui/Symbols.h"

#include "workspace/DesktopEntries.h"

#include <QFileInfo>

namespace sayloft {
namespace {

// Names and ids from other processes must not reach a path.
bool isSafe(const QString& text)
{
    return !text.isEmpty() && !text.contains(QLatin1Char('/')) && !text.contains(QChar(0));
}

// The desktop file's Icon: an absolute path to an existing file, else a name in the icon theme.
QIcon iconOf(const QString& icon)
{
    if (icon.isEmpty())
        return {};
    if (icon.startsWith(QLatin1Char('/')))
        return QFileInfo(icon).isFile() ? QIcon(icon) : QIcon();
    // A relative path is neither a theme name nor a file we can place.
    if (icon.contains(QLatin1Char('/')))
        return {};
    return QIcon::fromTheme(icon);
}

} // namespace

AppIconCache::AppIconCache(std::vector<std::string> languages)
    : m_languages(std::move(languages))
{
}

QIcon AppIconCache::icon(const QString& desktopId, const QString& name)
{
    const std::pair<QString, QString> key { desktopId, name };
    if (const auto known = m_icons.find(key); known != m_icons.end())
        return known->second;
    QIcon found = lookUp(desktopId, name);
    m_icons.emplace(key, found);
    return found;
}

QIcon AppIconCache::lookUp(const QString& desktopId, const QString& name)
{
    // Sayloft's own readings (its guide's practice paragraph) carry its id also where no desktop
    // file of it is installed, as when it runs from the build folder.
    if (desktopId == QLatin1String(kBundleIdentifier.data(), qsizetype(kBundleIdentifier.size())))
        return Symbols::appIcon();
    if (isSafe(desktopId)) {
        if (const auto entry = DesktopEntries::find(desktopId.toStdString(), m_languages)) {
            QIcon found = iconOf(entry->icon);
            if (!found.isNull())
                return found;
        }
    }
    return isSafe(name) ? iconByName(name) : QIcon();
}

QIcon AppIconCache::iconByName(const QString& name)
{
    if (!m_iconsByName) {
        m_iconsByName.emplace();
        // Entries come in folder order, so the user's own file wins over a system one.
        for (const DesktopEntries::Entry& entry : DesktopEntries::all(m_languages)) {
            if (!entry.name.isEmpty() && !entry.icon.isEmpty())
                m_iconsByName->emplace(entry.name, entry.icon);
        }
    }
    const auto known = m_iconsByName->find(name);
    return known == m_iconsByName->end() ? QIcon() : iconOf(known->second);
}

} // namespace sayloft
