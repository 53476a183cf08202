/*
 * Shows tips in the coordinator's tip slot and remembers in the user defaults which tips have been
 * shown. Both the defaults key and the log line are built from a prefix of the tip's
 * user-perceived characters. A tip can be shown again after dismissal; only the first showing ever
 * is stored and logged.
 */
#include "coordinator/AppTip.h"

#include "UTF16Text.h"
#include "UnicodeText.h"
#include "common/AppIdentity.h"
#include "defaults/Defaults.h"
#include "log/Logger.h"

namespace sayloft::AppTip {
namespace {

constexpr std::int64_t kKeyCharacters = 24;
constexpr std::int64_t kLoggedCharacters = 40;

// The first `count` user-perceived characters, UTF-8.
std::string prefix(const QString& text, std::int64_t count)
{
    const std::u16string utf16 = text.toStdU16String();
    // Cuts by user-perceived characters in UTF-16, so a prefix does not split a composed
    // character, then converts to UTF-8.
    return Unicode::toUtf8(UTF16Text::composedPrefix(utf16, count));
}

} // namespace

std::string shownKey(const QString& tip)
{
    return "tipShown." + prefix(tip, kKeyCharacters);
}

bool showOnce(std::optional<QString>& appTip, const QString& tip, Defaults& defaults, Logger& logger)
{
    // A tip that is already showing changes nothing and returns false, so the caller announces
    // nothing.
    if (appTip == tip)
        return false;
    appTip = tip;
    const std::string key = shownKey(tip);
    // Because the key uses only 24 characters, two tips that share those 24 characters share one
    // mark, and only the first is logged.
    if (!defaults.boolValue(key)) {
        defaults.setValue(key, true);
        logger.notice(LogCategory::kReading, "tip shown: " + prefix(tip, kLoggedCharacters));
    }
    return true;
}

} // namespace sayloft::AppTip
