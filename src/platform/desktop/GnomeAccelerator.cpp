/*
 * Converts key combinations between the shortcuts syntax, GNOME's accelerator strings and the text
 * shown to the user. It uses two name tables for the modifiers, and for the key it uses
 * xkbcommon's key symbol names with `x11KeyLabel`'s labels.
 */
#include "desktop/GnomeAccelerator.h"

#include "hotkeys/X11KeyMap.h"

#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cctype>
#include <utility>

namespace sayloft::GnomeAccelerator {
namespace {

// The shortcuts syntax's modifiers with GNOME's names for them.
constexpr std::pair<std::string_view, std::string_view> kTriggerModifiers[] = {
    { "CTRL", "<Control>" },
    { "ALT", "<Alt>" },
    { "SHIFT", "<Shift>" },
    { "LOGO", "<Super>" },
};

// GNOME's modifier names (compared without case) as a desktop shows them.
constexpr std::pair<std::string_view, std::string_view> kShownModifiers[] = {
    { "control", "Ctrl" },
    { "ctrl", "Ctrl" },
    { "ctl", "Ctrl" },
    { "primary", "Ctrl" },
    { "alt", "Alt" },
    { "mod1", "Alt" },
    { "shift", "Shift" },
    { "shft", "Shift" },
    { "super", "Super" },
    { "mod4", "Super" },
    { "meta", "Meta" },
    { "hyper", "Hyper" },
};

std::string lowered(std::string_view text)
{
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

} // namespace

std::string fromTrigger(std::string_view trigger)
{
    if (trigger.empty())
        return {};
    std::string result;
    while (true) {
        // Each "+" closes one modifier, and whatever follows the last "+" is the key. For example,
        // "SHIFT+LOGO+r" gives SHIFT → "<Shift>" and LOGO → "<Super>", leaving "r", so the result
        // is "<Shift><Super>r".
        const std::size_t plus = trigger.find('+');
        if (plus == std::string_view::npos)
            break;
        const std::string_view modifier = trigger.substr(0, plus);
        const auto found = std::find_if(std::begin(kTriggerModifiers), std::end(kTriggerModifiers),
            [&](const auto& entry) { return entry.first == modifier; });
        // Modifier names must match exactly, case included; one unknown name empties the whole
        // result.
        if (found == std::end(kTriggerModifiers))
            return {};
        result += found->second;
        trigger.remove_prefix(plus + 1);
    }
    // A trailing "+" leaves no key and gives empty. A key name is passed on unchecked.
    if (trigger.empty())
        return {};
    return result + std::string(trigger);
}

std::string displayText(std::string_view accelerator)
{
    std::string result;
    // Each "<…>" group is one modifier, looked up lower-cased; an unknown name is shown as
    // written. An unclosed "<" stops the loop and stays part of the key.
    while (!accelerator.empty() && accelerator.front() == '<') {
        const std::size_t close = accelerator.find('>');
        if (close == std::string_view::npos)
            break;
        const std::string modifier = lowered(accelerator.substr(1, close - 1));
        const auto found = std::find_if(std::begin(kShownModifiers), std::end(kShownModifiers),
            [&](const auto& entry) { return entry.first == modifier; });
        result += found == std::end(kShownModifiers) ? std::string(accelerator.substr(1, close - 1))
                                                     : std::string(found->second);
        result += '+';
        accelerator.remove_prefix(close + 1);
    }
    // Modifiers with no key, or GNOME's "disabled", show nothing.
    if (accelerator.empty() || accelerator == "disabled")
        return {};
    const std::string key(accelerator);
    // A known key symbol takes `x11KeyLabel`'s label. An unknown name or an empty label falls back
    // to the name as written. For example, "<Primary>grave" gives "Ctrl+" followed by the label
    // for grave.
    const xkb_keysym_t keysym = xkb_keysym_from_name(key.c_str(), XKB_KEYSYM_NO_FLAGS);
    const std::string label = keysym == XKB_KEY_NoSymbol ? std::string() : x11KeyLabel(keysym);
    return result + (label.empty() ? key : label);
}

} // namespace sayloft::GnomeAccelerator
