#include "AtSpiTestSession.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QTest>

#include <csignal>
#include <sys/prctl.h>

namespace sayloft::test {

TestProgram::TestProgram(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment)
    : m_process(std::make_unique<QProcess>())
{
    m_process->setProgram(program);
    m_process->setArguments(arguments);
    m_process->setProcessEnvironment(environment);
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    m_process->setStandardErrorFile(QProcess::nullDevice());
    // A program must not outlive a test process that crashed.
    m_process->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
    m_process->start();
    m_process->waitForStarted(10000);
}

TestProgram::~TestProgram()
{
    stop();
}

bool TestProgram::isRunning() const
{
    return m_process->state() == QProcess::Running;
}

qint64 TestProgram::pid() const
{
    return m_process->processId();
}

QString TestProgram::readLine(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!m_process->canReadLine()) {
        if (deadline.hasExpired() || !isRunning()
            || !m_process->waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
            if (!m_process->canReadLine()) {
                return {};
            }
        }
    }
    return QString::fromUtf8(m_process->readLine()).trimmed();
}

QString TestProgram::command(const QString& line)
{
    m_process->write((line + QLatin1Char('\n')).toUtf8());
    m_process->waitForBytesWritten(5000);
    return readLine();
}

void TestProgram::stop()
{
    if (m_process->state() == QProcess::NotRunning) {
        return;
    }
    ::kill(static_cast<pid_t>(m_process->processId()), SIGCONT); // a stopped program cannot end
    m_process->terminate();
    if (!m_process->waitForFinished(3000)) {
        m_process->kill();
        m_process->waitForFinished(3000);
    }
}

AtSpiTestSession::AtSpiTestSession()
{
    auto session = QDBusConnection::sessionBus();
    if (!session.isConnected()) {
        m_error = QStringLiteral("no session bus (run the suite under dbus-run-session)");
        return;
    }
    m_launcher = std::make_unique<TestProgram>(QStringLiteral("/usr/libexec/at-spi-bus-launcher"),
        QStringList { QStringLiteral("--launch-immediately") }, programEnvironment());
    const bool up
        = waitUntil([&] { return session.interface()->isServiceRegistered(QStringLiteral("org.a11y.Bus")).value(); });
    if (!up) {
        m_error = QStringLiteral("the accessibility bus launcher did not start");
    }
}

AtSpiTestSession::~AtSpiTestSession() = default;

QProcessEnvironment AtSpiTestSession::programEnvironment() const
{
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    environment.insert(QStringLiteral("QT_ACCESSIBILITY"), QStringLiteral("1"));
    environment.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("x11"));
    environment.remove(QStringLiteral("NO_AT_BRIDGE"));
    return environment;
}

std::unique_ptr<TestProgram> AtSpiTestSession::startQtWindow(const QStringList& arguments)
{
    auto program
        = std::make_unique<TestProgram>(QStringLiteral(SAYLOFT_ATSPI_TEST_WINDOW), arguments, programEnvironment());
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
        programEnvironment());
    if (!program->isRunning()) {
        return nullptr;
    }
    return program;
}

bool AtSpiTestSession::waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QTest::qWait(20);
    }
    return true;
}

} // namespace sayloft::test
