#include "shell/SingleInstance.h"

#include "common/Scheduler.h"

#include <QLocalServer>
#include <QLocalSocket>

#include <sys/socket.h>
#include <unistd.h>

namespace sayloft {

namespace {

constexpr int kConnectTimeoutMs = 1000;
// Longer than any message this program sends; a peer that sends more is ignored.
constexpr qint64 kMaxMessage = 64;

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

SingleInstance::SingleInstance(QString runtimeFolder, Scheduler& scheduler, QObject* parent)
    : QObject(parent)
    , m_folder(std::move(runtimeFolder))
    , m_scheduler(scheduler)
{
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::socketPath() const
{
    return QString::fromStdString(CommandSender::socketPath(m_folder.toStdString()));
}

SingleInstance::Role SingleInstance::claim()
{
    m_problem = QString::fromStdString(CommandSender::folderProblem(m_folder.toStdString()));
    if (!m_problem.isEmpty()) {
        return Role::Alone;
    }
    QLocalSocket peer;
    peer.connectToServer(socketPath());
    if (peer.waitForConnected(kConnectTimeoutMs)) {
        peer.write(QByteArray::fromStdString(toLine({ RemoteCommand::Reopen, std::nullopt })) + '\n');
        peer.waitForBytesWritten(kConnectTimeoutMs);
        peer.disconnectFromServer();
        return Role::Secondary;
    }
    // A copy too busy to take the connection (its queue of them full) still runs: taking its socket
    // away would start a second copy beside it. Only a missing socket, or one that a copy which ended
    // left behind, is in the way.
    const auto error = peer.error();
    if (error != QLocalSocket::ServerNotFoundError && error != QLocalSocket::ConnectionRefusedError) {
        m_problem = QStringLiteral("the running copy took no connection: ") + peer.errorString();
        return Role::Secondary;
    }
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

SingleInstance::Delivery SingleInstance::deliver(RemoteCommand command, std::optional<double> startedAt)
{
    const CommandSender::Outcome outcome = CommandSender::send(m_folder.toStdString(), { command, startedAt });
    m_problem = QString::fromStdString(outcome.problem);
    return outcome.delivery;
}

void SingleInstance::accept()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!isSameUser(*socket)) {
            socket->abort();
            continue;
        }
        // A peer that never ends its line would hold its connection, and what it sent, for as long as
        // the program runs; one that answered has begun to close already.
        m_scheduler.schedule(kLineSeconds, socket, [socket] {
            if (socket->state() == QLocalSocket::ConnectedState)
                socket->abort();
        });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (socket->bytesAvailable() > kMaxMessage) {
                socket->abort();
                return;
            }
            if (!socket->canReadLine()) {
                return;
            }
            const QByteArray line = socket->readLine(kMaxMessage).trimmed();
            const std::optional<RemoteRequest> request = remoteRequestFromLine(line.toStdString());
            if (request) {
                socket->write(QByteArray(CommandSender::kTaken) + '\n');
                socket->flush();
            }
            socket->disconnectFromServer();
            if (request && request->command == RemoteCommand::Reopen) {
                emit reopenRequested();
            } else if (request) {
                emit commandRequested(request->command, request->startedAt);
            }
        });
    }
}

} // namespace sayloft
