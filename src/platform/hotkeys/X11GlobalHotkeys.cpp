#include "hotkeys/X11GlobalHotkeys.h"
#include "Clock.h"
#include "hotkeys/KeyEventTimes.h"
#include "hotkeys/X11KeyMap.h"
#include "x11/X11ErrorTrap.h"

#include <QSocketNotifier>
#include <QTimer>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstring>
#include <list>
#include <map>
#include <utility>
#include <vector>

namespace sayloft {
namespace {

// The modifier bit that carries Num Lock on this server (usually Mod2); 0 when no modifier does.
unsigned int findNumLockMask(Display* display)
{
    const KeyCode numLock = XKeysymToKeycode(display, XK_Num_Lock);
    XModifierKeymap* map = XGetModifierMapping(display);
    if (!map)
        return 0;
    unsigned int mask = 0;
    for (int modifier = 0; numLock != 0 && modifier < 8; ++modifier) {
        for (int i = 0; i < map->max_keypermod; ++i) {
            if (map->modifiermap[modifier * map->max_keypermod + i] == numLock)
                mask = 1u << modifier;
        }
    }
    XFreeModifiermap(map);
    return mask;
}

bool sameKeyName(const char* xkbName, const std::string& name)
{
    return std::strncmp(xkbName, name.c_str(), XkbKeyNameLength) == 0;
}

} // namespace

struct X11GlobalHotkeys::Impl
{
    // One registration as the server sees it: the physical key by its XKB name, the key code that
    // key has in the current keymap (0 while the keymap lacks it or another client holds it), the
    // modifiers that must be down, without the lock modifiers (each grab is made once for every
    // state of Caps Lock and Num Lock), and the lock variants grabbed, kept because Num Lock's
    // modifier may move meanwhile.
    struct Entry
    {
        std::string keyName;
        unsigned int modifiers = 0;
        std::uint32_t id = 0;
        unsigned int keycode = 0;
        std::vector<unsigned int> variants;
    };

    Display* display = nullptr;
    Window root = 0;
    int xkbEventBase = -1;
    unsigned int numLockMask = 0;
    XkbDescPtr keymap = nullptr; // key names and symbols of the current keymap
    std::unique_ptr<QSocketNotifier> notifier;
    Handler handler;
    std::function<void()> keyboardHandler;
    bool keyboardChangePending = false;
    std::list<Entry> entries; // what this process holds; a list, so that registrations keep their place
    std::map<unsigned int, std::uint32_t> keysDown; // key code of a pressed combination → its id
    KeyEventTimes eventTimes; // when the keys' events happened, on the uptime clock

    ~Impl()
    {
        notifier.reset();
        if (keymap)
            XkbFreeKeyboard(keymap, 0, True);
        if (display)
            XCloseDisplay(display);
    }

    void loadKeymap()
    {
        if (keymap)
            XkbFreeKeyboard(keymap, 0, True);
        keymap = XkbGetMap(display, XkbAllClientInfoMask, XkbUseCoreKbd);
        if (keymap && XkbGetNames(display, XkbKeyNamesMask | XkbKeyAliasesMask, keymap) != Success) {
            XkbFreeKeyboard(keymap, 0, True);
            keymap = nullptr;
        }
    }

    // The key code the current keymap gives the key named `name`, through an alias when the
    // keymap calls the key otherwise; 0 when it has no such key.
    unsigned int keycodeOf(const std::string& name) const
    {
        if (!keymap || !keymap->names || !keymap->names->keys)
            return 0;
        std::string real = name;
        for (int i = 0; keymap->names->key_aliases && i < keymap->names->num_key_aliases; ++i) {
            const XkbKeyAliasRec& alias = keymap->names->key_aliases[i];
            if (sameKeyName(alias.alias, name))
                real.assign(alias.real, strnlen(alias.real, XkbKeyNameLength));
        }
        for (int keycode = keymap->min_key_code; keycode <= keymap->max_key_code; ++keycode) {
            if (sameKeyName(keymap->names->keys[keycode].name, real))
                return unsigned(keycode);
        }
        return 0;
    }

    // The symbol on `level` (0 the first, 1 the one Shift gives) of `keycode` in the layout in use.
    unsigned long keysymOf(unsigned int keycode, int level = 0) const
    {
        XkbStateRec state;
        if (!keymap || !keymap->map || XkbGetState(display, XkbUseCoreKbd, &state) != Success)
            return NoSymbol;
        const int groups = XkbKeyNumGroups(keymap, keycode);
        if (groups <= 0)
            return NoSymbol;
        // A group past the key's own wraps round, as the server does by default.
        const int group = state.group % groups;
        if (level >= XkbKeyGroupWidth(keymap, keycode, group))
            return NoSymbol;
        return XkbKeySymEntry(keymap, keycode, level, group);
    }

    // The four states of the lock modifiers for one grab, without repeats (no Num Lock modifier).
    std::vector<unsigned int> variants(unsigned int modifiers) const
    {
        std::vector<unsigned int> all { modifiers, modifiers | LockMask, modifiers | numLockMask,
            modifiers | LockMask | numLockMask };
        std::sort(all.begin(), all.end());
        all.erase(std::unique(all.begin(), all.end()), all.end());
        return all;
    }

    bool isHeld(unsigned int keycode, unsigned int modifiers) const
    {
        return std::any_of(entries.begin(), entries.end(),
            [&](const Entry& e) { return e.keycode == keycode && e.modifiers == modifiers; });
    }

    // Grabs every lock variant of `entry` on `keycode`; when another client holds any of them, takes
    // none and answers false. Ungrabbing a variant this client does not hold changes nothing.
    bool grab(Entry& entry, unsigned int keycode)
    {
        const std::vector<unsigned int> all = variants(entry.modifiers);
        bool refused = false;
        {
            X11ErrorTrap trap(display);
            for (unsigned int variant : all)
                XGrabKey(display, int(keycode), variant, root, False, GrabModeAsync, GrabModeAsync);
            refused = trap.failed();
            if (refused)
                ungrab(keycode, all);
        }
        entry.keycode = refused ? 0 : keycode;
        entry.variants = refused ? std::vector<unsigned int>() : all;
        return !refused;
    }

    void ungrab(unsigned int keycode, const std::vector<unsigned int>& grabbed)
    {
        for (unsigned int modifiers : grabbed)
            XUngrabKey(display, int(keycode), modifiers, root);
    }

    void release(Entry& entry)
    {
        if (entry.keycode != 0) {
            ungrab(entry.keycode, entry.variants);
            keysDown.erase(entry.keycode);
        }
        entry.keycode = 0;
        entry.variants.clear();
    }

    // Xlib reads events into its own queue during round trips (a registration's sync), where the
    // socket notifier cannot see them; hand them to the event loop.
    void scheduleQueuedEvents()
    {
        if (XEventsQueued(display, QueuedAlready) > 0)
            QTimer::singleShot(0, notifier.get(), [this] { readEvents(); });
    }

    void readEvents()
    {
        while (display && XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            handle(event);
        }
    }

    // A layout switch sends several notices in a row (a new keyboard, its map, the core mapping);
    // they are handled once, after the burst.
    void keyboardChanged()
    {
        if (keyboardChangePending)
            return;
        keyboardChangePending = true;
        QTimer::singleShot(0, notifier.get(), [this] { followKeyboard(); });
    }

    // Moves every registration to the key code its key has now and tells the owner.
    void followKeyboard()
    {
        keyboardChangePending = false;
        loadKeymap();
        for (Entry& entry : entries) {
            const unsigned int keycode = keycodeOf(entry.keyName);
            if (keycode == entry.keycode)
                continue;
            release(entry);
            if (keycode != 0 && !isHeld(keycode, entry.modifiers))
                grab(entry, keycode);
        }
        XFlush(display);
        scheduleQueuedEvents();
        const std::function<void()> current = keyboardHandler;
        if (current)
            current();
    }

    void handle(XEvent& event)
    {
        if (xkbEventBase >= 0 && event.type == xkbEventBase) {
            const auto& xkb = reinterpret_cast<const XkbAnyEvent&>(event);
            // A group switch moves no key, but changes what the keys show.
            if (xkb.xkb_type == XkbNewKeyboardNotify || xkb.xkb_type == XkbMapNotify || xkb.xkb_type == XkbStateNotify)
                keyboardChanged();
            return;
        }
        switch (event.type) {
        case KeyPress: {
            const unsigned int keycode = event.xkey.keycode;
            const unsigned int modifiers = event.xkey.state & ~(LockMask | numLockMask) & 0xffu;
            const auto entry = std::find_if(entries.begin(), entries.end(),
                [&](const Entry& e) { return e.keycode == keycode && e.modifiers == modifiers; });
            // While a grabbed key is down the whole keyboard reports here; other keys are not ours.
            // A key already down is auto-repeat: a hold is one press.
            if (entry == entries.end() || keysDown.contains(keycode))
                return;
            keysDown[keycode] = entry->id;
            deliver(entry->id, HotkeyTransition::Pressed, timeOf(event.xkey));
            break;
        }
        case KeyRelease: {
            // Matched by key alone: the modifiers may have been let go first.
            const auto down = keysDown.find(event.xkey.keycode);
            if (down == keysDown.end())
                return;
            const std::uint32_t id = down->second;
            keysDown.erase(down);
            deliver(id, HotkeyTransition::Released, timeOf(event.xkey));
            break;
        }
        case MappingNotify:
            // Keeps Xlib's copy of the keyboard map current for the Num Lock lookup.
            XRefreshKeyboardMapping(&event.xmapping);
            if (event.xmapping.request == MappingModifier)
                numLockMask = findNumLockMask(display);
            else if (event.xmapping.request == MappingKeyboard)
                keyboardChanged();
            break;
        default:
            break;
        }
    }

    // Stamped by the server, not by when it is read: a press whose handler keeps the main thread
    // busy must not make the release that follows it look late.
    double timeOf(const XKeyEvent& event) { return eventTimes.place(std::uint32_t(event.time), SteadyClock().now()); }

    void deliver(std::uint32_t id, HotkeyTransition transition, double at)
    {
        // A copy: the handler may replace itself.
        const Handler current = handler;
        if (current)
            current(id, transition, at);
    }
};

class X11GlobalHotkeys::Registration final : public HotkeyRegistration
{
public:
    Registration(Impl& impl, std::list<Impl::Entry>::iterator entry)
        : m_impl(impl)
        , m_entry(entry)
    {
    }
    ~Registration() override
    {
        m_impl.release(*m_entry);
        // Waits until the server has let go, so that once the handle is gone another application
        // can take the combination at once.
        XSync(m_impl.display, False);
        m_impl.entries.erase(m_entry);
        m_impl.scheduleQueuedEvents();
    }

private:
    Impl& m_impl;
    std::list<Impl::Entry>::iterator m_entry;
};

X11GlobalHotkeys::X11GlobalHotkeys(std::string displayName)
    : m_impl(std::make_unique<Impl>())
{
    int xkbMajor = XkbMajorVersion;
    int xkbMinor = XkbMinorVersion;
    int xkbError = 0;
    int xkbEventBase = 0;
    int reason = 0;
    // Key names need XKB; a server without it is treated as no display at all.
    Display* display = XkbOpenDisplay(
        displayName.empty() ? nullptr : displayName.data(), &xkbEventBase, &xkbError, &xkbMajor, &xkbMinor, &reason);
    if (!display)
        return;
    m_impl->display = display;
    m_impl->root = DefaultRootWindow(display);
    m_impl->xkbEventBase = xkbEventBase;
    Bool supported = False;
    XkbSetDetectableAutoRepeat(display, True, &supported);
    m_impl->numLockMask = findNumLockMask(display);
    m_impl->loadKeymap();
    const unsigned long keymapEvents = XkbNewKeyboardNotifyMask | XkbMapNotifyMask;
    XkbSelectEvents(display, XkbUseCoreKbd, keymapEvents, keymapEvents);
    XkbSelectEventDetails(display, XkbUseCoreKbd, XkbStateNotify, XkbGroupStateMask, XkbGroupStateMask);
    m_impl->notifier = std::make_unique<QSocketNotifier>(ConnectionNumber(display), QSocketNotifier::Read);
    Impl* impl = m_impl.get();
    QObject::connect(
        m_impl->notifier.get(), &QSocketNotifier::activated, m_impl->notifier.get(), [impl] { impl->readEvents(); });
    XFlush(display);
}

X11GlobalHotkeys::~X11GlobalHotkeys() = default;

bool X11GlobalHotkeys::isAvailable() const
{
    return m_impl->display != nullptr;
}

std::optional<HotkeyServiceError> X11GlobalHotkeys::serviceError() const
{
    if (!isAvailable())
        return HotkeyServiceError::NoDisplay;
    return std::nullopt;
}

HotkeyRegistrationResult X11GlobalHotkeys::registerHotkey(HotkeyChord chord, std::uint32_t id)
{
    Impl& impl = *m_impl;
    if (!impl.display)
        return HotkeyError::Taken;
    const std::optional<std::string> keyName = xkbKeyNameForCarbonKey(chord.keyCode);
    const std::optional<unsigned int> modifiers = x11ModifiersForCarbon(chord.modifiers);
    if (!keyName || !modifiers)
        return HotkeyError::NotOnKeyboard;
    const unsigned int keycode = impl.keycodeOf(*keyName);
    if (keycode == 0)
        return HotkeyError::NotOnKeyboard;
    if (impl.isHeld(keycode, *modifiers))
        return HotkeyError::Taken;

    const auto entry = impl.entries.insert(impl.entries.end(), Impl::Entry { *keyName, *modifiers, id, 0, {} });
    const bool granted = impl.grab(*entry, keycode);
    impl.scheduleQueuedEvents();
    if (!granted) {
        impl.entries.erase(entry);
        return HotkeyError::Taken;
    }
    return std::make_unique<Registration>(impl, entry);
}

void X11GlobalHotkeys::setHandler(Handler handler)
{
    m_impl->handler = std::move(handler);
}

std::map<std::uint32_t, std::string> X11GlobalHotkeys::keyLabels() const
{
    std::map<std::uint32_t, std::string> labels;
    if (!m_impl->display)
        return labels;
    for (std::uint32_t code : carbonKeyCodes()) {
        const unsigned int keycode = m_impl->keycodeOf(*xkbKeyNameForCarbonKey(code));
        if (keycode == 0)
            continue;
        std::string label = x11KeyLabel(m_impl->keysymOf(keycode));
        if (!label.empty())
            labels.emplace(code, std::move(label));
    }
    return labels;
}

std::map<std::uint32_t, KeySymbols> X11GlobalHotkeys::keySymbols() const
{
    std::map<std::uint32_t, KeySymbols> symbols;
    if (!m_impl->display)
        return symbols;
    for (std::uint32_t code : carbonKeyCodes()) {
        const unsigned int keycode = m_impl->keycodeOf(*xkbKeyNameForCarbonKey(code));
        if (keycode == 0)
            continue;
        const unsigned long first = m_impl->keysymOf(keycode);
        if (first == NoSymbol)
            continue;
        symbols.emplace(code, x11KeySymbols(first, m_impl->keysymOf(keycode, 1)));
    }
    return symbols;
}

void X11GlobalHotkeys::setKeyboardHandler(std::function<void()> handler)
{
    m_impl->keyboardHandler = std::move(handler);
}

} // namespace sayloft
