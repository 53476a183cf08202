#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sayloft {

// The applications that are never read: a built-in list of password and keychain applications
// plus the user's own list. Stateless; safe on any thread.
namespace ExclusionPolicy {

// The built-in list of bundle identifiers, in this order: the macOS identifiers of the keychain and
// password applications first, then the desktop-file ids of the password managers packaged for Linux
// that those do not already match (KeePassXC's "org.keepassxc.KeePassXC" and Bitwarden's
// "com.bitwarden.desktop" do, as case is ignored).
inline constexpr std::array<std::string_view, 12> kDefaultExcluded = {
    "com.apple.keychainaccess",
    "com.apple.Passwords",
    "com.1password.1password",
    "com.agilebits.onepassword7",
    "com.bitwarden.desktop",
    "com.lastpass.LastPass",
    "com.dashlane.dashlanephonefinal",
    "org.keepassxc.keepassxc",
    "1password",
    "org.gnome.seahorse.Application",
    "org.kde.kwalletmanager5",
    "keepass2",
};

// Whether the application (UTF-8 bundle identifier; absent when unknown) must not be read: it equals
// an entry of the built-in list or of the user's list, ignoring letter case. Unknown applications are read.
bool isExcluded(std::optional<std::string_view> bundleID, const std::vector<std::string>& userExclusions);

} // namespace ExclusionPolicy
} // namespace sayloft
