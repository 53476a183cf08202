#include "hotkeys/X11GlobalHotkeys.h"
#include "hotkeys/X11KeyMap.h"
#include "x11/X11ErrorTrap.h"

#include <QSocketNotifier>
#include <QTimer>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

namespace sayloft {
namespace {

// One grab as the server sees it: a key code and the modifiers that must be down, without the
// lock modifiers (each grab is made once for every state of Caps Lock and Num Lock).
struct Grab
{
    unsigned int keycode = 0;
    unsigned int modifiers = 0;
    auto operator<=>(const Grab&) const = default;
};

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

} // namespace

struct X11GlobalHotkeys::Impl
{
    Display* display = nullptr;
    Window root = 0;
    unsigned int numLockMask = 0;
    std::unique_ptr<QSocketNotifier> notifier;
    Handler handler;
    std::map<Grab, std::uint32_t> grabs; // what this process holds → the caller's id
    std::map<unsigned int, std::uint32_t> keysDown; // key code of a pressed combination → its id

    ~Impl()
    {
        notifier.reset();
        if (display)
            XCloseDisplay(display);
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

    void ungrab(unsigned int keycode, const std::vector<unsigned int>& grabbed)
    {
        for (unsigned int modifiers : grabbed)
            XUngrabKey(display, int(keycode), modifiers, root);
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

    void handle(XEvent& event)
    {
        switch (event.type) {
        case KeyPress: {
            const unsigned int keycode = event.xkey.keycode;
            const unsigned int modifiers = event.xkey.state & ~(LockMask | numLockMask) & 0xffu;
            const auto grab = grabs.find({ keycode, modifiers });
            // While a grabbed key is down the whole keyboard reports here; other keys are not ours.
            // A key already down is auto-repeat: a hold is one press.
            if (grab == grabs.end() || keysDown.contains(keycode))
                return;
            keysDown[keycode] = grab->second;
            deliver(grab->second, HotkeyTransition::Pressed);
            break;
        }
        case KeyRelease: {
            // Matched by key alone: the modifiers may have been let go first.
            const auto down = keysDown.find(event.xkey.keycode);
            if (down == keysDown.end())
                return;
            const std::uint32_t id = down->second;
            keysDown.erase(down);
            deliver(id, HotkeyTransition::Released);
            break;
        }
        case MappingNotify:
            // Keeps Xlib's copy of the keyboard map current for later registrations.
            XRefreshKeyboardMapping(&event.xmapping);
            if (event.xmapping.request == MappingModifier)
                numLockMask = findNumLockMask(display);
            break;
        default:
            break;
        }
    }

    void deliver(std::uint32_t id, HotkeyTransition transition)
    {
        // A copy: the handler may replace itself.
        const Handler current = handler;
        if (current)
            current(id, transition);
    }
};

class X11GlobalHotkeys::Registration final : public HotkeyRegistration
{
public:
    // `variants`: the modifier masks grabbed, kept because Num Lock's modifier may move meanwhile.
    Registration(Impl& impl, Grab grab, std::vector<unsigned int> variants)
        : m_impl(impl)
        , m_grab(grab)
        , m_variants(std::move(variants))
    {
    }
    ~Registration() override
    {
        m_impl.ungrab(m_grab.keycode, m_variants);
        // Waits until the server has let go, so that once the handle is gone another application
        // can take the combination at once.
        XSync(m_impl.display, False);
        m_impl.grabs.erase(m_grab);
        m_impl.scheduleQueuedEvents();
    }

private:
    Impl& m_impl;
    Grab m_grab;
    std::vector<unsigned int> m_variants;
};

X11GlobalHotkeys::X11GlobalHotkeys(std::string displayName)
    : m_impl(std::make_unique<Impl>())
{
    Display* display = XOpenDisplay(displayName.empty() ? nullptr : displayName.c_str());
    if (!display)
        return;
    m_impl->display = display;
    m_impl->root = DefaultRootWindow(display);
    Bool supported = False;
    XkbSetDetectableAutoRepeat(display, True, &supported);
    m_impl->numLockMask = findNumLockMask(display);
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

HotkeyRegistrationResult X11GlobalHotkeys::registerHotkey(HotkeyChord chord, std::uint32_t id)
{
    Impl& impl = *m_impl;
    const std::optional<unsigned long> keysym = x11KeysymForCarbonKey(chord.keyCode);
    const std::optional<unsigned int> modifiers = x11ModifiersForCarbon(chord.modifiers);
    if (!impl.display || !keysym || !modifiers)
        return HotkeyError::Taken;
    const KeyCode keycode = XKeysymToKeycode(impl.display, KeySym(*keysym));
    const Grab grab { keycode, *modifiers };
    if (keycode == 0 || impl.grabs.contains(grab))
        return HotkeyError::Taken;

    const std::vector<unsigned int> variants = impl.variants(grab.modifiers);
    bool refused = false;
    {
        X11ErrorTrap trap(impl.display);
        for (unsigned int variant : variants)
            XGrabKey(impl.display, keycode, variant, impl.root, False, GrabModeAsync, GrabModeAsync);
        // Another client's grab of any variant is refused with BadAccess; take none of them then.
        // Ungrabbing a variant this client does not hold changes nothing.
        refused = trap.failed();
        if (refused)
            impl.ungrab(keycode, variants);
    }
    impl.scheduleQueuedEvents();
    if (refused)
        return HotkeyError::Taken;
    impl.grabs[grab] = id;
    return std::make_unique<Registration>(impl, grab, variants);
}

void X11GlobalHotkeys::setHandler(Handler handler)
{
    m_impl->handler = std::move(handler);
}

} // namespace sayloft
