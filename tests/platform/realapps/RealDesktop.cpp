#include "RealDesktop.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace sayloft::test {

namespace {

constexpr int kCommandMs = 10000;

ChildProcess::Options environmentOptions(const QProcessEnvironment& environment)
{
    ChildProcess::Options options;
    options.environment.emplace();
    for (const auto& entry : environment.toStringList()) {
        options.environment->push_back(entry.toStdString());
    }
    return options;
}

} // namespace

RealDesktop::RealDesktop()
    : m_started(QDateTime::currentDateTime().addSecs(-1))
{
    if (!m_scratch.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return;
    }
    m_session = std::make_unique<AtSpiTestSession>();
    if (!m_session->error().isEmpty()) {
        m_error = m_session->error();
        return;
    }
    m_windowManager = std::make_unique<ChildProcess>("openbox", environmentOptions(m_session->programEnvironment()));
    if (!m_windowManager->error().empty()) {
        m_error = QString::fromStdString("openbox: " + m_windowManager->error());
        return;
    }
    // The window manager is ready once it says how many desktops there are.
    const bool managed = AtSpiTestSession::waitUntil(
        [this] {
            const auto lines = xdotool({ QStringLiteral("get_num_desktops") });
            return lines && !lines->empty();
        },
        15000);
    if (!managed) {
        m_error = QStringLiteral("openbox did not start");
    }
}

RealDesktop::~RealDesktop()
{
    removeLeftOfficeSockets();
}

void RealDesktop::removeLeftOfficeSockets() const
{
    // LibreOffice 7.4 makes the socket through which a second start hands its documents to the first
    // in /tmp, whatever TMPDIR or OSL_SOCKET_PATH say, named for the profile, and leaves it there when
    // it is stopped. Each test's profile is new, so each run left one more. Those made since this
    // desktop started that nothing listens on any more are its programs' (which have ended by now):
    // another run's LibreOffice that still runs answers on its own.
    const QString prefix = QStringLiteral("OSL_PIPE_%1_SingleOfficeIPC_").arg(::getuid());
    const QDir folder(QStringLiteral("/tmp"));
    for (const QFileInfo& entry : folder.entryInfoList({ prefix + QLatin1Char('*') }, QDir::System)) {
        if (entry.lastModified() < m_started || entry.ownerId() != ::getuid())
            continue;
        const QByteArray path = QFile::encodeName(entry.absoluteFilePath());
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        if (path.size() >= qsizetype(sizeof address.sun_path))
            continue;
        std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
        const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (probe < 0)
            continue;
        const bool listened = ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        const bool refused = !listened && errno == ECONNREFUSED;
        ::close(probe);
        if (refused)
            QFile::remove(entry.absoluteFilePath());
    }
}

QString RealDesktop::scratch(const QString& name) const
{
    const QString path = m_scratch.filePath(name);
    QDir().mkpath(path);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

QProcessEnvironment RealDesktop::programEnvironment() const
{
    auto environment = m_session->programEnvironment();
    // GTK: no settings daemon to talk to; a private runtime folder. Firefox: switch accessibility on.
    // LibreOffice: its GTK 3 interface, the one that speaks to the accessibility bus.
    environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), scratch(QStringLiteral("runtime")));
    // Temporary files in the scratch folder, which goes with the desktop (LibreOffice's lu*.tmp
    // folders among them; its single-instance socket stays in /tmp: see the destructor).
    environment.insert(QStringLiteral("TMPDIR"), scratch(QStringLiteral("tmp")));
    environment.insert(QStringLiteral("GNOME_ACCESSIBILITY"), QStringLiteral("1"));
    environment.insert(QStringLiteral("SAL_USE_VCLPLUGIN"), QStringLiteral("gtk3"));
    return environment;
}

std::unique_ptr<TestProgram> RealDesktop::start(
    const QString& program, const QStringList& arguments, const QProcessEnvironment& extra) const
{
    auto environment = programEnvironment();
    environment.insert(extra);
    auto started = std::make_unique<TestProgram>(program, arguments, environment, false);
    if (!started->isRunning()) {
        return nullptr;
    }
    return started;
}

bool RealDesktop::runToEnd(const QString& program, const QStringList& arguments, int timeoutMs) const
{
    auto options = environmentOptions(programEnvironment());
    for (const auto& argument : arguments) {
        options.arguments.push_back(argument.toStdString());
    }
    ChildProcess run(program.toStdString(), std::move(options));
    if (!run.error().empty() || !run.waitForFinished(timeoutMs)) {
        return false;
    }
    run.stop();
    return run.exitStatus() == 0;
}

std::optional<std::vector<std::string>> RealDesktop::xdotool(const QStringList& arguments) const
{
    ChildProcess::Options options;
    for (const auto& argument : arguments) {
        options.arguments.push_back(argument.toStdString());
    }
    options.readsOutput = true;
    ChildProcess command("xdotool", std::move(options));
    if (!command.error().empty()) {
        return std::nullopt;
    }
    std::vector<std::string> lines;
    while (const auto line = command.readLine(kCommandMs)) {
        lines.push_back(*line);
    }
    if (!command.waitForFinished(kCommandMs)) {
        return std::nullopt;
    }
    return lines;
}

std::optional<QString> RealDesktop::waitForWindow(
    std::optional<qint64> pid, const QString& titlePattern, int timeoutMs) const
{
    // xdotool takes a window that meets any one condition unless told otherwise: another program's
    // window with a matching title would do.
    QStringList arguments { QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible") };
    if (pid) {
        arguments << QStringLiteral("--pid") << QString::number(*pid);
    }
    arguments << QStringLiteral("--name") << titlePattern;
    std::optional<QString> found;
    AtSpiTestSession::waitUntil(
        [&] {
            const auto lines = xdotool(arguments);
            if (lines && !lines->empty() && !lines->front().empty()) {
                found = QString::fromStdString(lines->front());
            }
            return found.has_value();
        },
        timeoutMs);
    return found;
}

std::optional<qint64> RealDesktop::windowPid(const QString& window) const
{
    const auto lines = xdotool({ QStringLiteral("getwindowpid"), window });
    bool ok = false;
    const qint64 pid = lines && !lines->empty() ? QString::fromStdString(lines->front()).toLongLong(&ok) : 0;
    return ok && pid > 0 ? std::optional<qint64>(pid) : std::nullopt;
}

bool RealDesktop::place(const QString& window, int x, int y, int width, int height) const
{
    if (!xdotool({ QStringLiteral("windowsize"), window, QString::number(width), QString::number(height) })
        || !xdotool({ QStringLiteral("windowmove"), window, QString::number(x), QString::number(y) })
        || !xdotool({ QStringLiteral("windowactivate"), window })) {
        return false;
    }
    // The window manager may add its frame around the window: the size is the window's own, the
    // position may be shifted by the frame.
    static const QRegularExpression position(QStringLiteral("Position: (-?\\d+),(-?\\d+)"));
    static const QRegularExpression geometry(QStringLiteral("Geometry: (\\d+)x(\\d+)"));
    return AtSpiTestSession::waitUntil([&] {
        const auto lines = xdotool({ QStringLiteral("getwindowgeometry"), window });
        if (!lines) {
            return false;
        }
        const auto text = QString::fromStdString([&] {
            std::string all;
            for (const auto& line : *lines) {
                all += line + "\n";
            }
            return all;
        }());
        const auto p = position.match(text);
        const auto g = geometry.match(text);
        return p.hasMatch() && g.hasMatch() && g.captured(1).toInt() == width && g.captured(2).toInt() == height
            && std::abs(p.captured(1).toInt() - x) < 40 && std::abs(p.captured(2).toInt() - y) < 60;
    });
}

bool RealDesktop::pointAt(double x, double y, int count) const
{
    QStringList arguments { QStringLiteral("mousemove"), QString::number(std::lround(x)),
        QString::number(std::lround(y)) };
    if (count > 0) {
        arguments << QStringLiteral("click") << QStringLiteral("--repeat") << QString::number(count)
                  << QStringLiteral("1");
    }
    return xdotool(arguments).has_value();
}

bool RealDesktop::drag(ScreenPoint from, ScreenPoint to) const
{
    const auto x = [](double v) { return QString::number(std::lround(v)); };
    // Moves in steps: toolkits start a drag only once the pointer moved with the button down.
    return xdotool(
        { QStringLiteral("mousemove"), x(from.x), x(from.y), QStringLiteral("mousedown"), QStringLiteral("1"),
            QStringLiteral("mousemove"), x((from.x + to.x) / 2), x((from.y + to.y) / 2), QStringLiteral("sleep"),
            QStringLiteral("0.05"), QStringLiteral("mousemove"), x(to.x), x(to.y), QStringLiteral("sleep"),
            QStringLiteral("0.05"), QStringLiteral("mouseup"), QStringLiteral("1") })
        .has_value();
}

} // namespace sayloft::test
