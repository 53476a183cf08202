#pragma once

#include "login/LoginItem.h"

#include <filesystem>
#include <string_view>

namespace sayloft {

// The login item as an XDG autostart entry, "<autostart folder>/com.sayloft.app.desktop", which the
// desktop session runs when the user logs in. Its Exec line starts exactly the given executable,
// quoted so that no character of the path can make it run anything else; its TryExec names the same
// file, so that the session skips the entry once the program is gone. Lives on the main thread.
class XdgAutostartLoginItem final : public LoginItem
{
public:
    static constexpr std::string_view kEntryFileName = "com.sayloft.app.desktop";

    // The current user's autostart folder: UserFolders::configHome() / "autostart".
    static std::filesystem::path userAutostartFolder();

    // `executable` is the absolute path of the program to start, normally the running one.
    XdgAutostartLoginItem(std::filesystem::path autostartFolder, std::filesystem::path executable);

    // On writes the entry (replacing an earlier one atomically, creating the folder when needed);
    // off removes it.
    void set(bool on) override;
    // NotFound without an absolute executable; Enabled while the entry is there and not hidden
    // ("Hidden=true" switches an entry off); else NotRegistered. Never RequiresApproval.
    Status status() const override;

    std::filesystem::path entryPath() const { return m_folder / kEntryFileName; }

private:
    std::filesystem::path m_folder;
    std::filesystem::path m_executable;
};

} // namespace sayloft
