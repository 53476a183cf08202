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

// The built-in list of bundle identifiers, in this order.
inline constexpr std::array<std::string_view, 8> kDefaultExcluded = {
    "com.apple.keychainaccess",
    "com.apple.Passwords",
    "com.1password.1password",
    "com.agilebits.onepassword7",
    "com.bitwarden.desktop",
    "com.lastpass.LastPass",
    "com.dashlane.dashlanephonefinal",
    "org.keepassxc.keepassxc",
};

// Whether the application (UTF-8 bundle identifier; absent when unknown) must not be read: it equals
// an entry of the built-in list or of the user's list, ignoring letter case. Unknown applications are read.
bool isExcluded(std::optional<std::string_view> bundleID, const std::vector<std::string>& userExclusions);

} // namespace ExclusionPolicy
} // namespace sayloft
