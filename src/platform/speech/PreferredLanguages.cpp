/*
 * Turns the locale's interface languages into plain strings for voice choice, in the order given.
 */
#include "speech/PreferredLanguages.h"

#include <QLocale>

namespace sayloft {

std::vector<std::string> preferredLanguagesFrom(const QStringList& uiLanguages)
{
    std::vector<std::string> languages;
    for (const QString& language : uiLanguages) {
        // Empty entries and the "C" and "POSIX" names are dropped; every other entry is kept
        // unchanged.
        if (language.isEmpty() || language == QLatin1String("C") || language == QLatin1String("POSIX"))
            continue;
        languages.push_back(language.toStdString());
    }
    return languages;
}

std::vector<std::string> systemPreferredLanguages()
{
    return preferredLanguagesFrom(QLocale::system().uiLanguages());
}

} // namespace sayloft
