#include "shell/SingleInstance.h"

#include <QLocalServer>
#include <QLocalSocket>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sayloft {

namespace {

constexpr int kConnectTimeoutMs = 1000;
// A running copy that is starting or busy may take a while to turn to the channel.
constexpr int kAnswerTimeoutMs = 10000;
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

// The folder keeps other users away from the socket; the peer's credentials say it for each
// connection, so that a command never comes from another user whatever the folder allows.
bool isSameUser(const QLocalSocket& socket)
{
    struct ucred peer
    {
    };
    socklen_t size = sizeof(peer);
    if (::getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0
        || size != sizeof(peer)) {
        return false;
    }
    return peer.uid == ::getuid();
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

void SingleInstance::release()
{
    if (m_server) {
        // Closing the server removes its socket file.
        m_server->close();
        m_server.reset();
    }
}

SingleInstance::Delivery SingleInstance::deliver(RemoteCommand command)
{
    m_problem = folderProblem(m_folder);
    if (!m_problem.isEmpty()) {
        return Delivery::NotRunning;
    }
    QLocalSocket peer;
    peer.connectToServer(socketPath());
    if (!peer.waitForConnected(kConnectTimeoutMs)) {
        m_problem = QStringLiteral("no running copy listens");
        return Delivery::NotRunning;
    }
    const std::string_view name = toString(command);
    peer.write(QByteArray(name.data(), qsizetype(name.size())) + '\n');
    peer.waitForBytesWritten(kConnectTimeoutMs);
    while (!peer.canReadLine() && peer.bytesAvailable() <= kMaxMessage) {
        if (!peer.waitForReadyRead(kAnswerTimeoutMs)) {
            break;
        }
    }
    const QByteArray answer = peer.canReadLine() ? peer.readLine(kMaxMessage).trimmed() : QByteArray();
    peer.disconnectFromServer();
    if (answer != kTaken) {
        m_problem = QStringLiteral("the running copy did not take the command");
        return Delivery::NotTaken;
    }
    return Delivery::Delivered;
}

void SingleInstance::accept()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!isSameUser(*socket)) {
            socket->abort();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (socket->bytesAvailable() > kMaxMessage) {
                socket->abort();
                return;
            }
            if (!socket->canReadLine()) {
                return;
            }
            const QByteArray line = socket->readLine(kMaxMessage).trimmed();
            const std::optional<RemoteCommand> command = remoteCommandFromString(line.toStdString());
            if (command) {
                socket->write(QByteArray(kTaken) + '\n');
                socket->flush();
            }
            socket->disconnectFromServer();
            if (command == RemoteCommand::Reopen) {
                emit reopenRequested();
            } else if (command) {
                emit commandRequested(*command);
            }
        });
    }
}

} // namespace sayloft
