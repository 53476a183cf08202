#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace sayloft {

// A key with its modifiers in the stored form: a Carbon virtual key code and a Carbon modifier
// mask (command 256, shift 512, option 2048, control 4096, added together; 0 = none).
struct HotkeyChord
{
    std::uint32_t keyCode = 0;
    std::uint32_t modifiers = 0;

    auto operator<=>(const HotkeyChord&) const = default;
};

// Why a combination could not be registered.
enum class HotkeyError {
    // Another application or this process holds it, or no display is there.
    Taken,
    // The current keyboard layout has no such key, or the combination names a key or modifier that
    // cannot be typed here.
    NotOnKeyboard,
    // The session gives this program no global keys at all (serviceError() says why).
    Unavailable,
};

// Why the session gives this program no global keys at all.
enum class HotkeyServiceError {
    // No X11 display to take keys from.
    NoDisplay,
    // A Wayland session whose desktop portal has no global shortcuts (no portal, no such interface,
    // or a version too old): the desktop's own shortcut settings must run the command line instead.
    NoPortal,
    // The user declined the portal's request for the shortcuts.
    Refused,
    // The portal answered the request with an error.
    PortalFailed,
};
// A short sentence for the user and the log, in plain words.
std::string_view toString(HotkeyServiceError error);

enum class HotkeyTransition { Pressed, Released };

// What the current layout puts on one key's first two levels.
struct KeySymbols
{
    // The first level's key symbol by its xkbcommon name ("grave", "dead_circumflex", "r"), as the
    // desktops' shortcut syntax names a key; empty for none.
    std::string name;
    // What Shift and the key type, as keyLabels() words a symbol ("~", "°"); empty where the second
    // level is empty or the same as the first.
    std::string shifted;

    bool operator==(const KeySymbols&) const = default;
};

// One registered combination. Destroying it releases the combination, which other applications
// can take as soon as the destructor returns. It must be destroyed before the GlobalHotkeys that
// made it, on the main thread.
class HotkeyRegistration
{
public:
    HotkeyRegistration() = default;
    virtual ~HotkeyRegistration() = default;
    HotkeyRegistration(const HotkeyRegistration&) = delete;
    HotkeyRegistration& operator=(const HotkeyRegistration&) = delete;
};

using HotkeyRegistrationResult = std::variant<std::unique_ptr<HotkeyRegistration>, HotkeyError>;

// System-wide key combinations that reach this program whichever application has the keyboard.
// Every call and every event runs on the main thread; registration blocks for a few round trips
// to the window system (well under a millisecond locally). A held key gives one press and one
// release, however long it is held. Owned by the application's composition root.
class GlobalHotkeys
{
public:
    // `id` is the caller's number for the combination, given back with each of its events. `at` is
    // when the key moved, in seconds of uptime (the clock SteadyClock reads), where the window
    // system says so; without it the event is taken to happen as the handler is called. A handler
    // that is slow to return makes the next event late, not its `at`.
    using Handler = std::function<void(std::uint32_t id, HotkeyTransition transition, std::optional<double> at)>;

    GlobalHotkeys() = default;
    virtual ~GlobalHotkeys() = default;
    GlobalHotkeys(const GlobalHotkeys&) = delete;
    GlobalHotkeys& operator=(const GlobalHotkeys&) = delete;

    // Whether a window system is there to register with. Without one every registration answers Taken
    // (X11) or Unavailable (the shortcuts portal).
    virtual bool isAvailable() const = 0;
    // Why isAvailable() is false; nothing while it is true, or while the answer is still coming.
    virtual std::optional<HotkeyServiceError> serviceError() const = 0;
    // Takes `chord` for this program until the answered registration is destroyed. A stored key
    // code names a physical key, whatever the layout: the registration keeps that key when the
    // layout changes. Taken when another application holds it or this process already holds it
    // (under any id); NotOnKeyboard when the current layout lacks the key.
    virtual HotkeyRegistrationResult registerHotkey(HotkeyChord chord, std::uint32_t id) = 0;
    // Where presses and releases go, synchronously on the main thread; an empty function drops them.
    // The handler may register and release combinations, but must not destroy this object.
    virtual void setHandler(Handler handler) = 0;

    // What the current layout shows on the keys that stored key codes name: each code whose key
    // the layout has, with the symbol of the key's first level in UTF-8, as a desktop names it in a
    // shortcut ("^", "²", "R", "Space", "F5"). Empty without a display. A few round trips at most.
    virtual std::map<std::uint32_t, std::string> keyLabels() const = 0;
    // The same keys' symbols on the current layout, for naming a key to a desktop and for saying what
    // Shift still types on it. Empty without a display. A few round trips at most.
    virtual std::map<std::uint32_t, KeySymbols> keySymbols() const = 0;
    // What the system reports each registered id to be triggered by, in UTF-8 as the desktop words
    // it ("Ctrl+Alt+R"), where the desktop rather than this program chooses the trigger (the shortcuts
    // portal). Ids the system has not reported are left out; empty where the registered combination
    // itself is the trigger (X11). No round trip: the last report.
    virtual std::map<std::uint32_t, std::string> bindings() const = 0;
    // Called on the main thread after the keyboard's layout or keymap changed (registrations have
    // already followed their keys), and after bindings() or serviceError() changed; an empty
    // function drops it. Several changes in a row may come as one call. The handler must not
    // destroy this object.
    virtual void setKeyboardHandler(std::function<void()> handler) = 0;
};

} // namespace sayloft
