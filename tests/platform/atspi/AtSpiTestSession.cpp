/*
 * Starts and tracks the processes an AT-SPI test reads: TestProgram turns Qt strings into a
 * ChildProcess's options and relays its line-based command and answer traffic, while
 * AtSpiTestSession needs a connected session bus, launches the accessibility bus launcher and
 * polls the session bus until its service appears or leaves. Each program shares one environment
 * built by programEnvironment. The Qt window counts as started only after it prints "ready".
 * waitUntil is the one polling loop, used both for the bus and by tests.
 */
#include "AtSpiTestSession.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace sayloft::test {

namespace {

// The environment list is always set, even when empty, so the child gets exactly this process
// environment. Input and output pipes are asked for together.
ChildProcess::Options programOptions(
    const QStringList& arguments, const QProcessEnvironment& environment, bool readsOutput)
{
    ChildProcess::Options options;
    for (const auto& argument : arguments) {
        options.arguments.push_back(argument.toStdString());
    }
    options.environment.emplace();
    for (const auto& entry : environment.toStringList()) {
        options.environment->push_back(entry.toStdString());
    }
    options.writesInput = readsOutput;
    options.readsOutput = readsOutput;
    return options;
}

} // namespace

TestProgram::TestProgram(
    const QString& program, const QStringList& arguments, const QProcessEnvironment& environment, bool readsOutput)
    : m_process(program.toStdString(), programOptions(arguments, environment, readsOutput))
{
}

TestProgram::~TestProgram() = default;

bool TestProgram::isRunning() const
{
    return m_process.isRunning();
}

qint64 TestProgram::pid() const
{
    return m_process.pid();
}

QString TestProgram::readLine(int timeoutMs)
{
    const auto line = m_process.readLine(timeoutMs);
    // A missing line, from a timeout or from the program ending, becomes an empty string, so
    // callers can compare it with an expected answer.
    return line ? QString::fromStdString(*line).trimmed() : QString();
}

QString TestProgram::command(const QString& line)
{
    // A failed write returns empty at once rather than waiting out readLine's timeout.
    if (!m_process.writeLine(line.toStdString())) {
        return {};
    }
    return readLine();
}

std::optional<ScreenPoint> TestProgram::pointAt(const QString& objectName, int index)
{
    // "point 412.5 95" splits into three words and gives (412.5, 95). The one-word "error" answer,
    // or an empty line, gives no point. The first word is not checked.
    const QStringList words = command(QStringLiteral("point %1 %2").arg(objectName).arg(index)).split(QLatin1Char(' '));
    if (words.size() != 3)
        return std::nullopt;
    return ScreenPoint { words[1].toDouble(), words[2].toDouble() };
}

void TestProgram::stop()
{
    m_process.stop();
}

namespace {

bool launcherRegistered()
{
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(QStringLiteral("org.a11y.Bus")).value();
}

} // namespace

AtSpiTestSession::AtSpiTestSession()
{
    auto session = QDBusConnection::sessionBus();
    if (!session.isConnected()) {
        m_error = QStringLiteral("no session bus (run the suite under dbus-run-session)");
        return;
    }
    // The launcher is only tried once the session bus is connected, so m_error names the first
    // failure.
    if (!startBus()) {
        m_error = QStringLiteral("the accessibility bus launcher did not start");
    }
}

bool AtSpiTestSession::killBus()
{
    // Without a started launcher nothing is killed, but the wait still runs and the pointer is
    // reset whether or not the service left.
    if (m_launcher && m_launcher->pid() > 0) {
        ::kill(static_cast<pid_t>(m_launcher->pid()), SIGKILL);
    }
    const bool gone = waitUntil([] { return !launcherRegistered(); });
    m_launcher.reset();
    return gone;
}

bool AtSpiTestSession::startBus()
{
    m_launcher = std::make_unique<TestProgram>(QStringLiteral("/usr/libexec/at-spi-bus-launcher"),
        QStringList { QStringLiteral("--launch-immediately") }, programEnvironment(), false);
    return waitUntil(launcherRegistered);
}

AtSpiTestSession::~AtSpiTestSession() = default;

QProcessEnvironment AtSpiTestSession::programEnvironment() const
{
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    environment.insert(QStringLiteral("QT_ACCESSIBILITY"), QStringLiteral("1"));
    environment.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("x11"));
    // Removed so that GTK programs load their accessibility bridge.
    environment.remove(QStringLiteral("NO_AT_BRIDGE"));
    return environment;
}

std::unique_ptr<TestProgram> AtSpiTestSession::startQtWindow(const QStringList& arguments, double scale)
{
    auto environment = programEnvironment();
    // At a scale of 1.0, any QT_SCALE_FACTOR inherited from this process stays as it is.
    if (scale != 1.0) {
        environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(scale));
    }
    auto program = std::make_unique<TestProgram>(QStringLiteral(SAYLOFT_ATSPI_TEST_WINDOW), arguments, environment);
    // The default ten-second readLine bounds the wait. On any other line, the returned pointer
    // going away stops the program.
    if (program->readLine() != QLatin1String("ready")) {
        return nullptr;
    }
    return program;
}

std::unique_ptr<TestProgram> AtSpiTestSession::startZenity(const QString& file)
{
    auto program = std::make_unique<TestProgram>(QStringLiteral("zenity"),
        QStringList { QStringLiteral("--text-info"), QStringLiteral("--filename=") + file,
            QStringLiteral("--title=Sayloft zenity"), QStringLiteral("--width=600"), QStringLiteral("--height=400") },
        programEnvironment(), false);
    // zenity prints no ready line, so this checks only that it is still running right after the
    // start.
    if (!program->isRunning()) {
        return nullptr;
    }
    return program;
}

bool AtSpiTestSession::waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // done is checked before the deadline, so a condition that holds when time runs out still
    // counts. qWait lets queued events run between polls.
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QTest::qWait(20);
    }
    return true;
}

bool runUnderPrivateSessionBus(int argc, char** argv, const char* marker)
{
    if (std::getenv(marker))
        return true;
    // Set before exec so that the replaced process sees the marker and returns true at the first
    // check.
    setenv(marker, "1", 1);
    // The suites' own wrapper, so that the bus gets a runtime folder of its own as theirs do.
    std::vector<char*> args { const_cast<char*>("/bin/sh"), const_cast<char*>(SAYLOFT_RUN_IN_SESSION) };
    for (int i = 0; i < argc; ++i)
        args.push_back(argv[i]);
    args.push_back(nullptr);
    execv("/bin/sh", args.data());
    // execv returns only when it failed.
    std::perror(SAYLOFT_RUN_IN_SESSION);
    return false;
}

} // namespace sayloft::test
