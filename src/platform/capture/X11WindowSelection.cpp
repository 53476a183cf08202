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

} // namespace

struct X11WindowSelection::Connection
{
    Display* display = nullptr;
    Window root = 0;
    Window requestor = 0; // our hidden window, where the owner puts the text
    Atom utf8 = 0;
    Atom property = 0;
    Atom incremental = 0;
    Atom wmPid = 0;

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

    // Asks the owner for the text as UTF-8 into our window's property and waits for its answer.
    std::optional<std::u16string> convert()
    {
        XEvent event;
        // An answer that came after an earlier request had given up is no answer to this one.
        while (XCheckTypedWindowEvent(display, requestor, SelectionNotify, &event)) { }
        XDeleteProperty(display, requestor, property);
        XConvertSelection(display, XA_PRIMARY, utf8, property, requestor, CurrentTime);
        XFlush(display);
        const auto deadline = std::chrono::steady_clock::now() + kOwnerAllowance;
        bool answered = false;
        while (!answered) {
            if (XCheckTypedWindowEvent(display, requestor, SelectionNotify, &event)) {
                answered = event.xselection.selection == XA_PRIMARY;
                continue;
            }
            const auto left
                = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return std::nullopt;
            pollfd descriptor { ConnectionNumber(display), POLLIN, 0 };
            poll(&descriptor, 1, int(left.count()));
            XEventsQueued(display, QueuedAfterReading);
        }
        if (event.xselection.property == 0)
            return std::nullopt; // the owner has no text to give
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
        { { "UTF8_STRING", &c->utf8 }, { "SAYLOFT_SELECTION", &c->property }, { "INCR", &c->incremental },
            { "_NET_WM_PID", &c->wmPid } });
    XSetWindowAttributes attributes {};
    c->requestor
        = XCreateWindow(display, c->root, -10, -10, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent, 0, &attributes);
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
