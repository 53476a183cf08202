#include "shell/SingleInstance.h"

#include <QLocalServer>
#include <QLocalSocket>

#include <sys/stat.h>
#include <unistd.h>

namespace sayloft {

namespace {

constexpr int kConnectTimeoutMs = 1000;
// Longer than any message this program sends; a peer that sends more is ignored.
constexpr qint64 kMaxMessage = 64;

// Only a folder of the user's own that nobody else may enter keeps the socket out of other users' reach.
QString folderProblem(const QString& folder)
{
    if (folder.isEmpty()) {
        return QStringLiteral("XDG_RUNTIME_DIR is not set");
    }
    struct stat info
    {
    };
    if (::stat(folder.toLocal8Bit().constData(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return QStringLiteral("the runtime folder does not exist");
    }
    if (info.st_uid != ::getuid() || (info.st_mode & 077) != 0) {
        return QStringLiteral("the runtime folder is not private to this user");
    }
    return {};
}

} // namespace

SingleInstance::SingleInstance(QString runtimeFolder, QObject* parent)
    : QObject(parent)
    , m_folder(std::move(runtimeFolder))
{
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::socketPath() const
{
    return m_folder + QStringLiteral("/") + QLatin1String(kSocketName);
}

SingleInstance::Role SingleInstance::claim()
{
    m_problem = folderProblem(m_folder);
    if (!m_problem.isEmpty()) {
        return Role::Alone;
    }
    QLocalSocket peer;
    peer.connectToServer(socketPath());
    if (peer.waitForConnected(kConnectTimeoutMs)) {
        peer.write(QByteArray(kReopen) + '\n');
        peer.waitForBytesWritten(kConnectTimeoutMs);
        peer.disconnectFromServer();
        return Role::Secondary;
    }
    // Nobody answers: a socket file left by a copy that crashed is in the way.
    QLocalServer::removeServer(socketPath());
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(socketPath())) {
        m_problem = QStringLiteral("cannot listen: ") + m_server->errorString();
        m_server.reset();
        return Role::Alone;
    }
    connect(m_server.get(), &QLocalServer::newConnection, this, &SingleInstance::accept);
    return Role::Primary;
}

void SingleInstance::accept()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (socket->bytesAvailable() > kMaxMessage) {
                socket->abort();
                return;
            }
            if (!socket->canReadLine()) {
                return;
            }
            const QByteArray line = socket->readLine(kMaxMessage).trimmed();
            socket->disconnectFromServer();
            if (line == kReopen) {
                emit reopenRequested();
            }
        });
    }
}

} // namespace sayloft
