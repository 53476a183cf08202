#pragma once

#include <QString>

#include <optional>
#include <string>

namespace sayloft {

class Defaults;
class Logger;

// Showing a tip to the user in the coordinator's published tip. A tip that was dismissed is shown
// again when asked; only its log line is written once ever, remembered in the user defaults.
// Main thread.
namespace AppTip {

// The defaults key that remembers a tip: "tipShown." followed by the tip's first 24 characters.
std::string shownKey(const QString& tip);

// Puts `tip` into `appTip` unless it already shows there. The first time ever it also stores true
// under shownKey() and logs "tip shown: " with the tip's first 40 characters (category
// "reading"). True when `appTip` changed: the caller then announces the change.
bool showOnce(std::optional<QString>& appTip, const QString& tip, Defaults& defaults, Logger& logger);

} // namespace AppTip
} // namespace sayloft
