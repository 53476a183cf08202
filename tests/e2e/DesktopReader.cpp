/*
 * Builds an end-to-end reader and the desktop helpers its tests use. The constructor wires a
 * clocked fake audio output and a recording wrapper around espeak-ng into the app services. It
 * then turns accessibility on and creates the settings and the coordinator in that order, and it
 * records every status the coordinator publishes. The free helpers drive the X server: they run
 * xdotool, let the event loop run, and make a process's window active by setting
 * _NET_ACTIVE_WINDOW and the focus themselves.
 */
#include "DesktopReader.h"

#include "AtSpiTestSession.h"
#include "ax/AccessibilityPermission.h"
#include "defaults/Defaults.h"
#include "speech/PreferredLanguages.h"
#include "x11/X11ErrorTrap.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cmath>
#include <functional>

namespace sayloft::test {

namespace {

// The preferred-language source for espeak-ng: a fixed single entry that does not depend on the
// environment the tests run in.
std::vector<std::string> english()
{
    return { "en-US" };
}

// The top-level windows (children of the root) that name `pid` in _NET_WM_PID and are viewable.
std::optional<Window> windowOf(Display* display, std::int64_t pid)
{
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    // A window may close between the listing and the questions about it.
    X11ErrorTrap trap(display);
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    // XQueryTree returns zero on failure, and then there is no list to free.
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return std::nullopt;
    std::optional<Window> found;
    // The loop stops at the first match, so a process with several top-level windows yields the
    // first one in stacking order.
    for (unsigned int i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable)
            continue;
        Atom type = 0;
        int format = 0;
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        // Asks for a single 32-bit CARDINAL at offset 0; Xlib returns format-32 data as C longs
        // even on 64-bit hosts, which is why it is read as unsigned long.
        if (XGetWindowProperty(
                display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after, &data)
                == Success
            && data && items == 1 && format == 32) {
            if (static_cast<std::int64_t>(*reinterpret_cast<unsigned long*>(data)) == pid)
                found = children[i];
        }
        // Freed on every pass, whether or not the window matched.
        if (data)
            XFree(data);
    }
    if (children)
        XFree(children);
    return found;
}

} // namespace

DesktopReader::DesktopReader(Options options)
    : m_espeak(english)
{
    // Clocked pace plays audio at `audioSpeed` times real time, so a speed of 10 plays ten seconds
    // of speech per second.
    m_audio.setPace(FakeAudioOutput::Pace::Clocked, options.audioSpeed);
    m_services = std::make_unique<AppServices>(
        [] { return true; }, AppServices::Replacements { .audio = &m_audio, .synthesizer = &m_recording });
    CoordinatorPorts ports = m_services->ports();
    // Prompts first, then polls until the permission reports enabled. On failure only m_error is
    // set and settings and coordinator stay null, so callers must check error() before
    // coordinator() or registerHotkeys().
    ports.accessibilityPermission.prompt();
    if (!AtSpiTestSession::waitUntil([&] { return ports.accessibilityPermission.isEnabled(); })) {
        m_error = QStringLiteral("accessibility could not be turned on");
        return;
    }
    // Written before ReadingSettings is built from these defaults, so the new settings already
    // hold the chosen mode.
    m_services->defaults().setValue("instantStart", options.instantStart);
    m_settings = std::make_unique<ReadingSettings>(m_services->defaults());
    m_coordinator = std::make_unique<AppCoordinator>(*m_settings, ports);
    // The coordinator is the context object, so this slot is dropped when the coordinator is
    // destroyed and never runs against a dead reader.
    QObject::connect(m_coordinator.get(), &AppCoordinator::stateChanged, m_coordinator.get(),
        [this] { m_states.push_back(m_coordinator->state().statusText()); });
}

// Tears down in reverse of construction: the coordinator uses the settings and the services'
// ports, and the services hold pointers to m_audio and m_recording, which are destroyed only after
// this body.
DesktopReader::~DesktopReader()
{
    m_coordinator.reset();
    m_settings.reset();
    m_services.reset();
}

void DesktopReader::registerHotkeys()
{
    m_coordinator->registerHotkeys();
}

std::size_t DesktopReader::soundingFrames() const
{
    std::size_t sounding = 0;
    // Each sample whose magnitude exceeds 1e-4 counts once; quieter samples count as silence.
    for (const float sample : m_audio.output()) {
        if (std::fabs(sample) > 1e-4f)
            ++sounding;
    }
    return sounding;
}

bool DesktopReader::waitForState(const std::string& status, int timeoutMs)
{
    // Looks for the status anywhere in the recorded history, not only the latest one, so a status
    // that has already passed still satisfies the wait.
    return AtSpiTestSession::waitUntil(
        [&] { return std::find(m_states.begin(), m_states.end(), status) != m_states.end(); }, timeoutMs);
}

bool xdotool(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    // False when the process cannot start, runs past 5 seconds, crashes or exits non-zero.
    return process.waitForFinished(5000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

void runFor(int ms)
{
    // QTest::qWait keeps processing events during the wait, so hot key and audio callbacks still
    // run.
    QTest::qWait(ms);
}

bool makeActive(std::int64_t pid)
{
    // Opens its own display connection, separate from the one the program under test uses, and
    // closes it before returning.
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    std::optional<Window> window;
    // Polls until the process maps a window, within waitUntil's default bound.
    AtSpiTestSession::waitUntil([&] { return (window = windowOf(display, pid)).has_value(); });
    if (window) {
        const Atom active = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
        const unsigned long value = *window;
        XChangeProperty(display, DefaultRootWindow(display), active, XA_WINDOW, 32, PropModeReplace,
            reinterpret_cast<const unsigned char*>(&value), 1);
        XSetInputFocus(display, *window, RevertToParent, CurrentTime);
        // Flushes the property change and the focus request to the server before the connection is
        // closed.
        XSync(display, False);
    }
    XCloseDisplay(display);
    return window.has_value();
}

QStringList wordsOf(const QString& text)
{
    // Splits on runs of white space and drops empty parts, so "  a\n b " gives ["a", "b"].
    return text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

} // namespace sayloft::test
