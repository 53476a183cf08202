#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sayloft {

// One of the desktop's own keyboard shortcuts that runs a command.
struct CustomShortcut
{
    std::string name; // as the desktop's settings list it ("Sayloft: read")
    std::string command; // the command line the key runs
    std::string binding; // the key in the desktop's accelerator syntax ("<Shift><Super>r"); empty for none

    bool operator==(const CustomShortcut&) const = default;
};

// The desktop's list of custom keyboard shortcuts (GNOME's), where a desktop without a shortcuts
// portal lets the user bind a key to a command. This program touches only the entry it made,
// found by its name; the user's other entries stay as they are. Calls block for a write to the
// settings store (milliseconds). Main thread; made and owned by the composition root.
class CustomShortcuts
{
public:
    CustomShortcuts() = default;
    virtual ~CustomShortcuts() = default;
    CustomShortcuts(const CustomShortcuts&) = delete;
    CustomShortcuts& operator=(const CustomShortcuts&) = delete;

    // Whether this desktop keeps custom shortcuts where they can be written and kept.
    virtual bool isAvailable() const = 0;
    // The entry called `name`; nothing when there is none or the store is unavailable.
    virtual std::optional<CustomShortcut> find(std::string_view name) const = 0;
    // Adds `shortcut`, or changes the entry of the same name; an error text when it cannot be
    // written, with the list as it was.
    virtual std::optional<std::string> add(const CustomShortcut& shortcut) = 0;
    // Removes the entry called `name`, if there is one; an error text when it cannot be written.
    virtual std::optional<std::string> remove(std::string_view name) = 0;
};

} // namespace sayloft
