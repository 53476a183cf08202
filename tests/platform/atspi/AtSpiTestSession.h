#pragma once

#include "ChildProcess.h"
#include "Geometry.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace sayloft::test {

// One program under test on the accessibility bus, stopped when this goes away or when the test
// process dies (see ChildProcess); its error output goes to the test's log file for it.
class TestProgram
{
public:
    // `readsOutput`: whether the test reads what it prints (readLine, command); else that goes to
    // the log too.
    TestProgram(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment,
        bool readsOutput = true);
    ~TestProgram();
    TestProgram(const TestProgram&) = delete;
    TestProgram& operator=(const TestProgram&) = delete;

    bool isRunning() const;
    qint64 pid() const;
    // Waits for the next line of its output; empty after `timeoutMs` or when it ended.
    QString readLine(int timeoutMs = 10000);
    // Sends one command line to the test window and returns its answer line.
    QString command(const QString& line);
    // Where the character at UTF-16 `index` of the test window's text widget `objectName` is on
    // screen (the centre of its box); absent when the window answers no point.
    std::optional<ScreenPoint> pointAt(const QString& objectName, int index);
    void stop();

private:
    ChildProcess m_process;
};

// The accessibility bus of one test process: the bus launcher from at-spi2-core on the private
// session bus that dbus-run-session gives the test program, and the programs the tests read
// (our Qt window, a GTK program). Needs DISPLAY to point at a running X server. Everything it
// starts is stopped by its destructor, and dies with the test process: the bus launcher's own bus
// daemon included.
class AtSpiTestSession
{
public:
    AtSpiTestSession();
    ~AtSpiTestSession();
    AtSpiTestSession(const AtSpiTestSession&) = delete;
    AtSpiTestSession& operator=(const AtSpiTestSession&) = delete;

    // Empty when the bus is up; else why not.
    const QString& error() const { return m_error; }

    // Kills the bus launcher (SIGKILL, as a crash does; its bus ends with it) and waits until it
    // has left the session bus.
    bool killBus();
    // Starts a new launcher, with a new bus, and waits until it is on the session bus.
    bool startBus();

    // Our Qt test window with accessibility forced on, `scale` device pixels to each of its own
    // (QT_SCALE_FACTOR); waits until it has printed "ready".
    std::unique_ptr<TestProgram> startQtWindow(const QStringList& arguments = {}, double scale = 1.0);
    // zenity's text-info window showing a file.
    std::unique_ptr<TestProgram> startZenity(const QString& file);

    // Waits (with a bound) until `done` holds, letting events run in between.
    static bool waitUntil(const std::function<bool()>& done, int timeoutMs = 10000);

    // What the programs under test run with: this process's environment with accessibility on
    // and the X11 back ends of Qt and GTK.
    QProcessEnvironment programEnvironment() const;

private:
    std::unique_ptr<TestProgram> m_launcher;
    QString m_error;
};

// For a program that brings its own accessibility bus (a benchmark): unless the environment
// variable `marker` is set, sets it and replaces this process with itself run under
// dbus-run-session (through the suites' wrapper script), so that the private session bus ends with
// it. Returns true once running on such a bus; false, after a line on stderr, when the wrapper
// cannot be started.
bool runUnderPrivateSessionBus(int argc, char** argv, const char* marker);

} // namespace sayloft::test
