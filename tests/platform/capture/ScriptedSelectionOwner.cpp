/*
 * Runs an X selection owner on its own thread, and only that thread touches its display
 * connection. Each public call wraps its work in a closure, queues it under the mutex and blocks
 * until the thread reports it run. The thread loop drains X events, sending each SelectionRequest
 * to handle, then runs the queued closures and sleeps in poll on the X socket and the eventfd. The
 * texts and the held-request script are used only on that thread, so they take no lock.
 */
#include "ScriptedSelectionOwner.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace sayloft::test {

struct ScriptedSelectionOwner::Impl
{
    Display* display = nullptr;
    int wake = -1; // an eventfd that tells the thread a command or the end is waiting
    std::thread thread;

    std::mutex mutex;
    std::condition_variable done;
    std::vector<std::function<void()>> commands; // run on the thread, in order
    // posted counts commands queued and finished counts commands run. A caller whose ticket is n
    // waits until finished reaches n, so several callers can wait at once and each wakes once its
    // own command has run.
    std::uint64_t posted = 0;
    std::uint64_t finished = 0;
    bool stopping = false;

    // The thread's own state.
    std::map<Window, std::optional<std::string>> texts;
    bool holdNext = false;
    int holdFor = 1;
    LateWrite holdWrite = LateWrite::First;
    struct Held
    {
        XSelectionRequestEvent request;
        std::optional<std::string> text;
        int later = 1; // requests still to come before it is answered
        LateWrite write = LateWrite::First;
    };
    std::vector<Held> held;

    // Runs `command` on the thread and returns once it has run; nothing without the thread.
    void run(std::function<void()> command)
    {
        // With no thread, nothing would run the command or signal done, so waiting would block
        // forever; callers then see their locals untouched, so createWindow returns 0.
        if (!thread.joinable())
            return;
        std::unique_lock lock(mutex);
        commands.push_back(std::move(command));
        const std::uint64_t ticket = ++posted;
        const std::uint64_t one = 1;
        // Adding to the eventfd wakes the thread out of poll. The command may capture the caller's
        // locals by reference; they stay valid because the caller blocks here until it has run.
        [[maybe_unused]] const auto written = write(wake, &one, sizeof one);
        done.wait(lock, [&] { return finished >= ticket; });
    }

    // Writes the text of an answer into the property its request named, if there is a text.
    void writeText(const XSelectionRequestEvent& request, const std::optional<std::string>& text)
    {
        if (text && request.property != None)
            XChangeProperty(display, request.requestor, request.property, request.target, 8, PropModeReplace,
                reinterpret_cast<const unsigned char*>(text->data()), int(text->size()));
    }

    // Tells the requestor that its answer is there, or that there is none.
    void notify(const XSelectionRequestEvent& request, const std::optional<std::string>& text)
    {
        XSelectionEvent notice {};
        notice.type = SelectionNotify;
        notice.display = display;
        notice.requestor = request.requestor;
        notice.selection = request.selection;
        notice.target = request.target;
        notice.time = request.time;
        notice.property = text && request.property != None ? request.property : None;
        XEvent event {};
        event.xselection = notice;
        XSendEvent(display, request.requestor, False, NoEventMask, &event);
    }

    // Takes the text of the window the request names as owner, as it stands now. A request
    // arriving while holdNext is set is only stored, and it counts no other held request down.
    // Example: holdNextRequest(2) holds A with later 2; request B leaves it at 1; request C brings
    // it to 0, so A's text and notice go out before C's.
    void handle(const XSelectionRequestEvent& request)
    {
        const auto found = texts.find(request.owner);
        const std::optional<std::string> text = found != texts.end() ? found->second : std::nullopt;
        if (holdNext) {
            holdNext = false;
            held.push_back({ request, text, holdFor, holdWrite });
            return;
        }
        std::vector<Held> due;
        for (auto it = held.begin(); it != held.end();) {
            if (--it->later == 0) {
                due.push_back(*it);
                it = held.erase(it);
            } else {
                ++it;
            }
        }
        for (const Held& late : due) {
            if (late.write == LateWrite::First) {
                writeText(late.request, late.text);
                notify(late.request, late.text);
            }
        }
        writeText(request, text);
        for (const Held& late : due) {
            if (late.write == LateWrite::Amid)
                writeText(late.request, late.text);
        }
        notify(request, text);
        for (const Held& late : due) {
            if (late.write == LateWrite::Amid)
                notify(late.request, late.text);
        }
    }

    void serve()
    {
        for (;;) {
            // XPending also moves bytes already on the socket into Xlib's queue. Events queued
            // there would not wake poll, so they are drained before sleeping.
            while (XPending(display) > 0) {
                XEvent event;
                XNextEvent(display, &event);
                if (event.type == SelectionRequest)
                    handle(event.xselectionrequest);
            }
            XFlush(display);
            std::vector<std::function<void()>> ready;
            {
                std::lock_guard lock(mutex);
                if (stopping)
                    return;
                ready = std::exchange(commands, {});
            }
            for (const auto& command : ready)
                command();
            XFlush(display);
            // After running commands the loop goes round again without polling, because an XSync
            // inside a command may have queued events that poll would not report.
            if (!ready.empty()) {
                std::lock_guard lock(mutex);
                finished += ready.size();
                done.notify_all();
                continue;
            }
            pollfd descriptors[] = { { ConnectionNumber(display), POLLIN, 0 }, { wake, POLLIN, 0 } };
            poll(descriptors, 2, -1);
            // Reading resets the eventfd counter, so one wake for several writes does not keep
            // poll returning.
            if (descriptors[1].revents & POLLIN) {
                std::uint64_t count = 0;
                [[maybe_unused]] const auto read = ::read(wake, &count, sizeof count);
            }
        }
    }
};

// The thread starts only when both the environment's display and the eventfd open; isOpen reports
// exactly that.
ScriptedSelectionOwner::ScriptedSelectionOwner()
    : m_impl(std::make_unique<Impl>())
{
    m_impl->display = XOpenDisplay(nullptr);
    m_impl->wake = eventfd(0, EFD_CLOEXEC);
    if (m_impl->display && m_impl->wake >= 0)
        m_impl->thread = std::thread([impl = m_impl.get()] { impl->serve(); });
}

ScriptedSelectionOwner::~ScriptedSelectionOwner()
{
    // The flag is set under the mutex that serve checks, and the eventfd write wakes a thread
    // blocked in poll. The display closes only after the join, because the thread uses it until
    // then.
    if (m_impl->thread.joinable()) {
        {
            std::lock_guard lock(m_impl->mutex);
            m_impl->stopping = true;
        }
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = write(m_impl->wake, &one, sizeof one);
        m_impl->thread.join();
    }
    if (m_impl->display)
        XCloseDisplay(m_impl->display);
    if (m_impl->wake >= 0)
        close(m_impl->wake);
}

bool ScriptedSelectionOwner::isOpen() const
{
    return m_impl->thread.joinable();
}

std::uint32_t ScriptedSelectionOwner::createWindow()
{
    Window window = 0;
    m_impl->run([&] {
        Display* d = m_impl->display;
        window = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 10, 10, 0, 0, 0);
    });
    return std::uint32_t(window);
}

// texts is keyed by the window id that requests name as owner. XSync makes the ownership take
// effect on the server before the call returns.
void ScriptedSelectionOwner::own(std::uint32_t window, std::optional<std::string> text)
{
    m_impl->run([&] {
        m_impl->texts[window] = text;
        XSetSelectionOwner(m_impl->display, XA_PRIMARY, window, CurrentTime);
        XSync(m_impl->display, False);
    });
}

void ScriptedSelectionOwner::holdNextRequest(int later, LateWrite write)
{
    m_impl->run([&] {
        m_impl->holdNext = true;
        m_impl->holdFor = later;
        m_impl->holdWrite = write;
    });
}

} // namespace sayloft::test
