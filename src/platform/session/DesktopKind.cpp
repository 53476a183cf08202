/*
 * Matches the colon-separated entries of $XDG_CURRENT_DESKTOP against the known desktop names,
 * ignoring case.
 */
#include "session/DesktopKind.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>

namespace sayloft {

namespace {

// Lowercases byte by byte; the unsigned char parameter keeps std::tolower defined for bytes above
// 127.
std::string lowered(std::string_view text)
{
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

} // namespace

DesktopKind desktopKind(std::string_view currentDesktop)
{
    // For "ubuntu:GNOME" the loop tries "ubuntu", then "gnome" and returns Gnome; an empty entry,
    // as in "::kde", matches nothing and is passed over.
    while (!currentDesktop.empty()) {
        const std::size_t colon = currentDesktop.find(':');
        const std::string entry = lowered(currentDesktop.substr(0, colon));
        if (entry == "gnome")
            return DesktopKind::Gnome;
        if (entry == "kde")
            return DesktopKind::Kde;
        if (entry == "sway")
            return DesktopKind::Sway;
        if (colon == std::string_view::npos)
            break;
        currentDesktop.remove_prefix(colon + 1);
    }
    return DesktopKind::Other;
}

DesktopKind currentDesktopKind()
{
    const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
    // An unset variable reads as an empty list, which gives Other.
    return desktopKind(desktop ? desktop : "");
}

} // namespace sayloft
