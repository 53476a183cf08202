#include "capture/X11WindowSelection.h"

#include "x11/X11ErrorTrap.h"
#include "x11/X11Windows.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QString>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <poll.h>
#include <string>
#include <vector>

namespace sayloft {
namespace {

// How long the selection's owner has to hand over its text. A terminal answers in a millisecond; a
// program that hangs must not hold up the reading for long.
constexpr std::chrono::milliseconds kOwnerAllowance { 500 };
// A selection larger than this (in bytes of UTF-8) is not read: the owner would send it in pieces,
// and no highlight a user wants read aloud is that long.
constexpr long kMaxBytes = 1 << 20;
// How far up from the owner the window tree is walked to its top-level window.
constexpr int kMaxDepth = 64;
// How many properties that an owner may still write are watched for its late answer, after which
// they are given up (and never used again).
constexpr std::size_t kMaxUnanswered = 64;

} // namespace

struct X11WindowSelection::Connection
{
    Display* display = nullptr;
    Window root = 0;
    Window requestor = 0; // our hidden window, where the owner puts the text
    Atom utf8 = 0;
    Atom stamp = 0; // a property of our window touched to learn the server's time
    Atom incremental = 0;
    Atom wmPid = 0;
    // The properties of our window that owners answer into. Each request has one to itself: a
    // property is given to a later request only once its owner has answered, since an owner that
    // answers late writes its text where its request told it to, whichever request reads there
    // now. Properties an owner may still write are held apart until its answer comes.
    std::vector<Atom> idleProperties;
    struct Unanswered
    {
        Atom property = 0;
        Time time = 0;
    };
    std::vector<Unanswered> unanswered;
    unsigned propertiesMade = 0;

    ~Connection()
    {
        if (requestor)
            XDestroyWindow(display, requestor);
        XCloseDisplay(display);
    }

    // Whether the selection's owner is `window` or inside it, or a window of process `pid`, found
    // from the owner up to its top-level window. False when the owner vanished meanwhile.
    bool ownedBy(Window owner, Window window, std::int32_t pid)
    {
        X11ErrorTrap trap(display);
        std::optional<std::int32_t> ownerPid;
        Window current = owner;
        for (int depth = 0; depth < kMaxDepth && current && current != root; ++depth) {
            if (current == window)
                return !trap.failed();
            if (!ownerPid)
                ownerPid = X11Windows::processId(display, current, wmPid);
            X11Windows::XId parent = 0;
            X11Windows::children(display, current, &parent);
            if (trap.failed())
                return false;
            current = parent;
        }
        return ownerPid && *ownerPid == pid;
    }

    // Waits for the next event of `type` on our window that `wanted` takes, until `deadline`;
    // every other such event is dropped.
    template <typename Wanted>
    bool awaitEvent(int type, XEvent& event, std::chrono::steady_clock::time_point deadline, Wanted wanted)
    {
        for (;;) {
            if (XCheckTypedWindowEvent(display, requestor, type, &event)) {
                if (wanted(event))
                    return true;
                continue;
            }
            const auto left
                = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            pollfd descriptor { ConnectionNumber(display), POLLIN, 0 };
            poll(&descriptor, 1, int(left.count()));
            XEventsQueued(display, QueuedAfterReading);
        }
    }

    // The server's time now: what a request names so that the owner's answer can be told from an
    // answer to any earlier one (the owner copies it into its answer). Absent when the server does
    // not tell it in time.
    std::optional<Time> serverTime(std::chrono::steady_clock::time_point deadline)
    {
        const unsigned char nothing = 0;
        XChangeProperty(display, requestor, stamp, XA_INTEGER, 8, PropModeAppend, &nothing, 0);
        XFlush(display);
        XEvent event;
        if (!awaitEvent(PropertyNotify, event, deadline, [this](const XEvent& e) { return e.xproperty.atom == stamp; }))
            return std::nullopt;
        return event.xproperty.time;
    }

    // A property no owner is writing or will write: one whose request was answered, else a new one.
    Atom idleProperty()
    {
        if (!idleProperties.empty()) {
            const Atom property = idleProperties.back();
            idleProperties.pop_back();
            return property;
        }
        const std::string name = "SAYLOFT_SELECTION_" + std::to_string(propertiesMade++);
        return XInternAtom(display, name.c_str(), False);
    }

    // An owner's answer to a request that gave up waiting for it: the property that request named
    // is written no more, and serves again.
    void settleLate(const XSelectionEvent& answer)
    {
        for (auto it = unanswered.begin(); it != unanswered.end(); ++it) {
            if (answer.selection == XA_PRIMARY && answer.time == it->time
                && (answer.property == it->property || answer.property == 0)) {
                XDeleteProperty(display, requestor, it->property);
                idleProperties.push_back(it->property);
                unanswered.erase(it);
                return;
            }
        }
    }

    // A request that gave up: its property stays apart until the owner answers it, if ever.
    void giveUp(Atom property, Time time)
    {
        if (unanswered.size() >= kMaxUnanswered)
            unanswered.erase(unanswered.begin()); // never answered: never used again
        unanswered.push_back({ property, time });
    }

    // Asks the owner for the text as UTF-8 into a property of our window that this request alone
    // names, and waits for its answer to this request: an owner's late answer to an earlier
    // request names another time and another property, and is dropped.
    std::optional<std::u16string> convert()
    {
        const auto deadline = std::chrono::steady_clock::now() + kOwnerAllowance;
        const std::optional<Time> time = serverTime(deadline);
        if (!time)
            return std::nullopt;
        const Atom property = idleProperty();
        XDeleteProperty(display, requestor, property);
        XConvertSelection(display, XA_PRIMARY, utf8, property, requestor, *time);
        XFlush(display);
        XEvent event;
        const auto ours = [&](const XEvent& e) {
            const XSelectionEvent& answer = e.xselection;
            if (answer.selection == XA_PRIMARY && answer.time == *time
                && (answer.property == property || answer.property == 0))
                return true;
            settleLate(answer);
            return false;
        };
        if (!awaitEvent(SelectionNotify, event, deadline, ours)) {
            giveUp(property, *time);
            return std::nullopt;
        }
        if (event.xselection.property == 0) {
            idleProperties.push_back(property);
            return std::nullopt; // the owner has no text to give
        }
        Atom type = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        const int status = XGetWindowProperty(display, requestor, property, 0, kMaxBytes / 4, True, AnyPropertyType,
            &type, &format, &count, &after, &data);
        std::optional<std::u16string> text;
        if (status == Success && data && format == 8 && after == 0 && type != incremental) {
            const char* bytes = reinterpret_cast<const char*>(data);
            const qsizetype length = qsizetype(count);
            if (type == utf8)
                text = QString::fromUtf8(bytes, length).toStdU16String();
            else if (type == XA_STRING)
                text = QString::fromLatin1(bytes, length).toStdU16String();
        }
        if (data)
            XFree(data);
        XDeleteProperty(display, requestor, property);
        // An owner that answers in pieces writes the next one when the property is deleted: that
        // property is never named again.
        if (type != incremental)
            idleProperties.push_back(property);
        return text;
    }
};

X11WindowSelection::X11WindowSelection(std::string displayName)
    : m_displayName(std::move(displayName))
{
    m_pool.setMaxThreadCount(1);
    m_pool.setObjectName(QStringLiteral("Sayloft.selection"));
}

X11WindowSelection::~X11WindowSelection()
{
    m_pool.waitForDone();
}

X11WindowSelection::Connection* X11WindowSelection::connection()
{
    if (m_connection)
        return m_connection.get();
    Display* display = XOpenDisplay(m_displayName.empty() ? nullptr : m_displayName.c_str());
    if (!display)
        return nullptr;
    auto c = std::make_unique<Connection>();
    c->display = display;
    c->root = DefaultRootWindow(display);
    X11Windows::internAtoms(display,
        { { "UTF8_STRING", &c->utf8 }, { "SAYLOFT_TIME", &c->stamp }, { "INCR", &c->incremental },
            { "_NET_WM_PID", &c->wmPid } });
    XSetWindowAttributes attributes {};
    // Property changes on it tell the server's time.
    attributes.event_mask = PropertyChangeMask;
    c->requestor = XCreateWindow(
        display, c->root, -10, -10, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent, CWEventMask, &attributes);
    if (!c->requestor)
        return nullptr;
    m_connection = std::move(c);
    return m_connection.get();
}

std::optional<std::u16string> X11WindowSelection::read(std::uint32_t window, std::int32_t pid)
{
    std::lock_guard lock(m_mutex);
    Connection* c = connection();
    if (!c)
        return std::nullopt;
    const Window owner = XGetSelectionOwner(c->display, XA_PRIMARY);
    if (!owner || !c->ownedBy(owner, window, pid))
        return std::nullopt;
    return c->convert();
}

QCoro::Task<std::optional<std::u16string>> X11WindowSelection::selectedText(std::uint32_t window, std::int32_t pid)
{
    auto promise = std::make_shared<QPromise<std::optional<std::u16string>>>();
    QFuture<std::optional<std::u16string>> future = promise->future();
    promise->start();
    // The pool is ours and waited for on destruction, so `this` outlives the request.
    m_pool.start([this, promise, window, pid] {
        promise->addResult(read(window, pid));
        promise->finish();
    });
    co_return co_await future;
}

} // namespace sayloft
