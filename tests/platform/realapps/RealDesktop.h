#pragma once

#include "AtSpiTestSession.h"
#include "ChildProcess.h"
#include "Geometry.h"

#include <QDateTime>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sayloft::test {

// The desktop that the real-applications suite reads programs on: the accessibility bus, a small
// window manager (openbox) on the X server that DISPLAY names, and xdotool to place windows and the
// pointer and to type. Needs a private session bus (the suite runs under dbus-run-session) and an
// X server started with -noreset: without it the accessibility bus address on the root window goes
// when the last start-up client leaves, and Qt 5 programs started afterwards stay off the bus.
// Everything it starts ends with it, or with the test process. Main thread only.
class RealDesktop
{
public:
    RealDesktop();
    ~RealDesktop();
    RealDesktop(const RealDesktop&) = delete;
    RealDesktop& operator=(const RealDesktop&) = delete;

    // Empty when the desktop is up; else why not.
    const QString& error() const { return m_error; }
    // A folder for profiles and runtime files, gone with the desktop.
    QString scratch(const QString& name) const;

    // Starts a program under test with accessibility on, and `extra` in its environment; its output
    // goes to its log file.
    std::unique_ptr<TestProgram> start(
        const QString& program, const QStringList& arguments, const QProcessEnvironment& extra = {}) const;
    // Runs a program with the same environment to its end; whether it ended well within `timeoutMs`.
    bool runToEnd(const QString& program, const QStringList& arguments, int timeoutMs) const;

    // Runs xdotool and returns the lines it printed; nothing when it failed or took over 10 s.
    std::optional<std::vector<std::string>> xdotool(const QStringList& arguments) const;
    // The first visible window of a process whose title matches `titlePattern` (a regular
    // expression), waited for up to `timeoutMs`; of any process when `pid` is absent.
    std::optional<QString> waitForWindow(std::optional<qint64> pid, const QString& titlePattern, int timeoutMs) const;
    // The process that shows a window (its _NET_WM_PID); absent when it does not say.
    std::optional<qint64> windowPid(const QString& window) const;
    // Moves and sizes a window, raises and focuses it, and waits until the X server has it there.
    bool place(const QString& window, int x, int y, int width, int height) const;
    // Moves the pointer; clicks `count` times with the left button when `count` > 0.
    bool pointAt(double x, double y, int count = 0) const;
    // Presses the left button at one point, moves to the other and releases it there.
    bool drag(ScreenPoint from, ScreenPoint to) const;

private:
    QProcessEnvironment programEnvironment() const;
    // Removes the sockets LibreOffice left in /tmp, once every program of the desktop has ended.
    void removeLeftOfficeSockets() const;

    std::unique_ptr<AtSpiTestSession> m_session;
    std::unique_ptr<ChildProcess> m_windowManager;
    QDateTime m_started; // a moment before the desktop started
    QTemporaryDir m_scratch;
    QString m_error;
};

} // namespace sayloft::test
