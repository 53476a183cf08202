#pragma once

#include "desktop/CustomShortcuts.h"

#include <memory>
#include <string>

namespace sayloft {

// GNOME's custom shortcuts through GSettings (GIO): the list of entry paths in
// org.gnome.settings-daemon.plugins.media-keys "custom-keybindings", each entry a relocatable
// org.gnome.settings-daemon.plugins.media-keys.custom-keybinding with its name, command and binding.
// Adding appends one path of its own and removing takes out only that one, so the user's other
// entries and their order stay. Unavailable where the schemas are not installed, or where GIO has
// no store that keeps what is written (its memory back end). Main thread; made and owned by the
// composition root.
class GSettingsCustomShortcuts final : public CustomShortcuts
{
public:
    // Where the schemas and the settings live; empty fields mean the desktop's own.
    struct Location
    {
        std::string schemaDirectory; // a folder with a compiled gschemas.compiled
        std::string keyFile; // a key file to keep the settings in, instead of the desktop's store
    };

    GSettingsCustomShortcuts();
    explicit GSettingsCustomShortcuts(Location location);
    ~GSettingsCustomShortcuts() override;

    bool isAvailable() const override;
    std::optional<CustomShortcut> find(std::string_view name) const override;
    std::optional<std::string> add(const CustomShortcut& shortcut) override;
    std::optional<std::string> remove(std::string_view name) override;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace sayloft
