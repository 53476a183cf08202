#include "ExclusionPolicy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace sayloft;

TEST(ExclusionPolicyTest, BuiltInListInOrder)
{
    const std::vector<std::string_view> expected = {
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
    EXPECT_EQ(std::vector<std::string_view>(
                  ExclusionPolicy::kDefaultExcluded.begin(), ExclusionPolicy::kDefaultExcluded.end()),
        expected);
    for (const std::string_view id : expected) {
        SCOPED_TRACE(std::string(id));
        EXPECT_TRUE(ExclusionPolicy::isExcluded(id, {}));
    }
}

TEST(ExclusionPolicyTest, LinuxPasswordManagersAreNeverRead)
{
    // Desktop-file ids as the desktop reports them, in any letter case.
    for (const std::string_view id :
        { "org.keepassxc.KeePassXC", "com.bitwarden.desktop", "1password", "org.gnome.seahorse.Application",
            "org.kde.kwalletmanager5", "keepass2", "ORG.GNOME.SEAHORSE.APPLICATION", "1Password", "KeePass2" }) {
        SCOPED_TRACE(std::string(id));
        EXPECT_TRUE(ExclusionPolicy::isExcluded(id, {}));
    }
}

TEST(ExclusionPolicyTest, Cases)
{
    struct Case
    {
        std::string name;
        std::optional<std::string_view> bundleID;
        std::vector<std::string> user;
        bool excluded;
    };
    const Case cases[] = {
        { "no identifier, whatever the user's list", std::nullopt, { "", "com.example.app" }, false },
        { "built-in entry in other letter case", "COM.APPLE.PASSWORDS", {}, true },
        { "KeePassXC's own desktop-file id", "org.keepassxc.KeePassXC", {}, true },
        { "built-in entry as a prefix only", "com.apple.Passwords.helper", {}, false },
        { "user entry in other letter case", "com.example.app", { "Com.Example.App" }, true },
        { "user entry as a prefix only", "com.example.app.helper", { "com.example.app" }, false },
        { "user list adds to the built-in list", "com.bitwarden.desktop", { "com.example.app" }, true },
        { "an application on neither list", "org.gnome.TextEditor", { "com.example.app" }, false },
        { "letters beyond ASCII fold too", "org.\u00C9diteur", { "org.\u00E9diteur" }, true },
        { "letters outside the BMP fold too", "app.\U00010400", { "APP.\U00010428" }, true },
        { "an empty identifier matches only an empty entry", "", { "" }, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ExclusionPolicy::isExcluded(c.bundleID, c.user), c.excluded);
    }
}
