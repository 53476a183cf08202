#pragma once

#include <QStringList>

#include <functional>
#include <string>
#include <vector>

namespace sayloft {

// The user's preferred languages, most preferred first, as BCP-47 codes ("fr-CA"); read anew on
// every call so that a change of settings is followed. Passed to whatever picks voices.
using PreferredLanguages = std::function<std::vector<std::string>()>;

// The languages of the system locale (the user's interface languages); empty for the "C" and
// "POSIX" locales, which name no language.
std::vector<std::string> systemPreferredLanguages();

// The entries of `uiLanguages` (as QLocale lists them) that name a language.
std::vector<std::string> preferredLanguagesFrom(const QStringList& uiLanguages);

} // namespace sayloft
