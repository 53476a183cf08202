#include "settings/Migration.h"

#include "defaults/Defaults.h"

#include <filesystem>
#include <system_error>

namespace sayloft::Migration {

namespace {

void importDomain(Defaults& defaults)
{
    const auto former = defaults.persistentDomain(kFormerDomain);
    if (!former) {
        return;
    }
    for (const auto& [key, value] : *former) {
        // "devLogExcerpts" would put read text into the log and "devRemoteTrigger" would let any
        // local process start readings: the user turns such switches on here, never by import.
        if (std::string_view(key).starts_with(kDeveloperKeyPrefix)) {
            continue;
        }
        if (!defaults.value(key)) {
            defaults.setValue(key, value);
        }
    }
    if (former->contains(kLoginChoiceKey)) {
        defaults.setValue(kReRegisterLoginItemKey, true);
    }
}

void copyFolder(const Defaults& defaults)
{
    const auto former = defaults.applicationSupportDirectory() / kFormerFolderName;
    const auto current = defaults.dataFolder();
    std::error_code error;
    if (!std::filesystem::is_directory(former, error) || std::filesystem::exists(current, error) || error) {
        return;
    }
    // Links are copied as links, as a file manager copies a folder.
    std::filesystem::copy(former, current,
        std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks, error);
}

} // namespace

void run(Defaults& defaults)
{
    if (defaults.boolValue(kDoneKey)) {
        return;
    }
    importDomain(defaults);
    copyFolder(defaults);
    // Set even when nothing was found or the copy failed, so that this runs once.
    defaults.setValue(kDoneKey, true);
}

} // namespace sayloft::Migration
