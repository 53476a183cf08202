/*
 * Opens a screen-cast session through the desktop portal over D-Bus and returns what reading it
 * needs: the PipeWire node, the monitor's area, whether the pointer comes as metadata, a restore
 * token and a descriptor for the remote. The public methods run on the caller's thread, one at a
 * time under m_mutex; each queues its work to a Worker living on a thread of its own and waits on
 * a shared PortalAnswer that the worker finishes. The worker chains CreateSession, SelectSources
 * and Start; each step subscribes to its Request's Response before calling, and response() runs
 * the stored continuation. A failure, a time-out or cancelOpening() ends the wait, withdraws the
 * pending request and closes the half-opened session.
 */
#include "capture/PortalScreenCastService.h"

#include "portal/DBusSignalRelay.h"
#include "portal/DesktopPortal.h"
#include "portal/PortalAnswer.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>

#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <memory>

namespace sayloft {
namespace {

constexpr int kOwnerTimeoutMs = 2000;
// Every blocking D-Bus call gets this long; the caller-side waits in offersCursorMetadata() and
// close() allow twice as much, leaving room for the worker's own blocking calls.
constexpr int kCallTimeoutMs = 5000;

using OpenResult = std::variant<ScreenCastGrant, CaptureError>;

// The DesktopPortal names are plain C strings, read as Latin-1.
QString portalString(const char* text)
{
    return QString::fromLatin1(text);
}

// An integer pair "(ii)" of a stream's properties; nothing for another shape.
std::optional<std::pair<int, int>> intPair(const QVariant& value)
{
    // A structured value arrives still marshalled as a QDBusArgument; any other variant type
    // yields nothing.
    if (value.userType() != qMetaTypeId<QDBusArgument>())
        return std::nullopt;
    const QDBusArgument argument = value.value<QDBusArgument>();
    // The signature is checked before extracting, so a position such as (1920, 0) is read only
    // from a true pair of ints.
    if (argument.currentSignature() != QLatin1String("(ii)"))
        return std::nullopt;
    int first = 0;
    int second = 0;
    argument.beginStructure();
    argument >> first >> second;
    argument.endStructure();
    return std::pair { first, second };
}

// The first stream of Start's "streams" (a(ua{sv})): its node and the monitor's place; nothing for
// another shape or no stream.
std::optional<std::pair<std::uint32_t, std::optional<ScreenRect>>> firstStream(const QVariant& value)
{
    if (value.userType() != qMetaTypeId<QDBusArgument>())
        return std::nullopt;
    const QDBusArgument argument = value.value<QDBusArgument>();
    if (argument.currentSignature() != QLatin1String("a(ua{sv})"))
        return std::nullopt;
    std::optional<std::pair<std::uint32_t, std::optional<ScreenRect>>> first;
    argument.beginArray();
    while (!argument.atEnd()) {
        uint node = 0;
        QVariantMap properties;
        argument.beginStructure();
        argument >> node >> properties;
        argument.endStructure();
        // Later streams are still read to the end of their structure so the array stays in step
        // until endArray().
        if (first)
            continue;
        const auto position = intPair(properties.value(QStringLiteral("position")));
        const auto size = intPair(properties.value(QStringLiteral("size")));
        std::optional<ScreenRect> area;
        // An area needs a positive size; a missing position counts as the origin. Size (2560,
        // 1440) without position gives ScreenRect(0, 0, 2560, 1440); size (0, 1080) gives no area,
        // but the node is still returned.
        if (size && size->first > 0 && size->second > 0) {
            area = ScreenRect(
                position ? position->first : 0, position ? position->second : 0, size->first, size->second);
        }
        first = std::pair { std::uint32_t(node), area };
    }
    argument.endArray();
    return first;
}

} // namespace

// Runs the portal's request chain on its own thread: each request names its Request object in
// advance, listens there, calls, and goes on from the Response. Made by PortalScreenCastService,
// moved to its thread and deleted there.
class PortalScreenCastService::Worker : public QObject
{
public:
    // The object's address in hex makes the connection name unique to this worker; the relay hands
    // every Response signal to response().
    explicit Worker(QString busAddress)
        : m_busAddress(std::move(busAddress))
        , m_connectionName(QStringLiteral("sayloft-screencast-%1").arg(quintptr(this), 0, 16))
        , m_relay([this](const QDBusMessage& message) { response(message); }, this)
    {
    }

    // Runs on the worker's thread; the named connection is dropped only if connection() ever made
    // it.
    ~Worker() override
    {
        closeSession();
        if (m_connected)
            QDBusConnection::disconnectFromBus(m_connectionName);
    }

    // Nothing when the bus or the property cannot be read; otherwise whether the metadata bit is
    // set.
    std::optional<bool> offersCursorMetadata()
    {
        QDBusConnection bus = connection();
        if (!bus.isConnected())
            return std::nullopt;
        const std::optional<std::uint32_t> modes = property(bus, QStringLiteral("AvailableCursorModes"));
        if (!modes)
            return std::nullopt;
        return (*modes & kCursorMetadata) != 0;
    }

    void open(std::shared_ptr<PortalAnswer<OpenResult>> wait, QString restoreToken)
    {
        // Ends any earlier opening first, so its waiter is answered before m_wait is replaced.
        abandon();
        m_wait = std::move(wait);
        QDBusConnection bus = connection();
        if (!bus.isConnected()) {
            finish(CaptureError::DisplayUnavailable);
            return;
        }
        const std::optional<std::uint32_t> modes = property(bus, QStringLiteral("AvailableCursorModes"));
        // The owner's unique name is kept to check that replies and Response signals really come
        // from the portal.
        m_owner = DesktopPortal::owner(bus, kOwnerTimeoutMs);
        if (!modes || m_owner.isEmpty()) {
            finish(CaptureError::DisplayUnavailable);
            return;
        }
        m_cursorMetadata = (*modes & kCursorMetadata) != 0;
        const QString sessionToken = DesktopPortal::token(++m_serial);
        request(QStringLiteral("CreateSession"), {}, { { QStringLiteral("session_handle_token"), sessionToken } },
            [this, restoreToken](const DesktopPortal::Response& created) {
                const QVariant handle = created.results.value(QStringLiteral("session_handle"));
                // The handle may come as an object path or as a plain string.
                m_session = handle.userType() == qMetaTypeId<QDBusObjectPath>() ? handle.value<QDBusObjectPath>().path()
                                                                                : handle.toString();
                if (m_session.isEmpty()) {
                    finish(CaptureError::CaptureFailed);
                    return;
                }
                selectSources(restoreToken);
            });
    }

    void closeSession()
    {
        // abandon() may itself close the session through fail(); the check below then finds it
        // already empty.
        abandon();
        if (m_session.isEmpty())
            return;
        QDBusConnection bus = connection();
        bus.call(QDBusMessage::createMethodCall(portalString(DesktopPortal::kService), m_session,
                     portalString(DesktopPortal::kSessionInterface), QStringLiteral("Close")),
            QDBus::Block, kCallTimeoutMs);
        m_session.clear();
    }

    // Gives the pending request up, telling the portal so, and the session being opened with it.
    void abandon()
    {
        // Nothing pending and nobody waiting: repeated calls, such as the one open() queues after
        // a failure, do nothing.
        if (m_pendingPath.isEmpty() && !m_wait)
            return;
        if (!m_pendingPath.isEmpty()) {
            // Not waited for: the portal's dialog only has to be told to go away.
            connection().call(QDBusMessage::createMethodCall(portalString(DesktopPortal::kService), m_pendingPath,
                                  portalString(DesktopPortal::kRequestInterface), QStringLiteral("Close")),
                QDBus::NoBlock);
        }
        // Answers the waiter with CaptureFailed and closes any session opened so far.
        fail(CaptureError::CaptureFailed);
    }

private:
    void selectSources(const QString& restoreToken)
    {
        // A single monitor, kept until revoked, so that Start can hand back a restore token.
        QVariantMap options { { QStringLiteral("types"), uint(kMonitorSource) }, { QStringLiteral("multiple"), false },
            { QStringLiteral("persist_mode"), uint(kPersistUntilRevoked) } };
        if (m_cursorMetadata)
            options.insert(QStringLiteral("cursor_mode"), uint(kCursorMetadata));
        if (!restoreToken.isEmpty())
            options.insert(QStringLiteral("restore_token"), restoreToken);
        // Only a granted answer matters here; SelectSources' results are not read.
        request(QStringLiteral("SelectSources"), { QVariant::fromValue(QDBusObjectPath(m_session)) }, options,
            [this](const DesktopPortal::Response&) { startSession(); });
    }

    void startSession()
    {
        // No parent window: this program shows none while it reads.
        request(QStringLiteral("Start"), { QVariant::fromValue(QDBusObjectPath(m_session)), QString() }, {},
            [this](const DesktopPortal::Response& started) {
                const auto stream = firstStream(started.results.value(QStringLiteral("streams")));
                if (!stream) {
                    fail(CaptureError::CaptureFailed);
                    return;
                }
                ScreenCastGrant grant;
                grant.node = stream->first;
                grant.area = stream->second;
                grant.cursorMetadata = m_cursorMetadata;
                const QVariant token = started.results.value(QStringLiteral("restore_token"));
                // The token is taken only when it is a string; otherwise the grant carries none.
                if (token.userType() == QMetaType::QString)
                    grant.restoreToken = token.toString().toStdString();
                // The descriptor is asked for last; if it fails, fail() also closes the session
                // just started.
                grant.fd = openRemote();
                if (grant.fd < 0) {
                    fail(CaptureError::CaptureFailed);
                    return;
                }
                finish(std::move(grant));
            });
    }

    // A descriptor of our own for the session's PipeWire remote; -1 when the portal gives none.
    int openRemote()
    {
        // OpenPipeWireRemote answers directly rather than through a Request, so the reply's sender
        // is checked against the recorded owner.
        QDBusMessage call = QDBusMessage::createMethodCall(portalString(DesktopPortal::kService),
            portalString(DesktopPortal::kPath), portalString(kInterface), QStringLiteral("OpenPipeWireRemote"));
        call << QVariant::fromValue(QDBusObjectPath(m_session)) << QVariantMap();
        const QDBusMessage reply = connection().call(call, QDBus::Block, kCallTimeoutMs);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.service() != m_owner || reply.arguments().isEmpty())
            return -1;
        const QVariant first = reply.arguments().constFirst();
        if (first.userType() != qMetaTypeId<QDBusUnixFileDescriptor>())
            return -1;
        const QDBusUnixFileDescriptor descriptor = first.value<QDBusUnixFileDescriptor>();
        // The message's descriptor closes with it.
        return descriptor.isValid() ? ::fcntl(descriptor.fileDescriptor(), F_DUPFD_CLOEXEC, 0) : -1;
    }

    std::optional<std::uint32_t> property(QDBusConnection& bus, const QString& name)
    {
        return DesktopPortal::uintProperty(
            bus.call(DesktopPortal::propertyQuery(kInterface, name), QDBus::Block, kCallTimeoutMs));
    }

    // Calls `method` with `arguments` and then `options` (a handle token added), and hands a
    // granted Response to `then`; a refusal or failure ends the opening.
    void request(const QString& method, QList<QVariant> arguments, QVariantMap options,
        std::function<void(const DesktopPortal::Response&)> then)
    {
        // The Response is listened for before the call, at the path predicted from the bus name
        // and token, so an answer arriving early is not lost.
        QDBusConnection bus = connection();
        const QString token = DesktopPortal::token(++m_serial);
        options.insert(QStringLiteral("handle_token"), token);
        listen(DesktopPortal::handlePath(bus, "request", token));
        // Replaces any earlier continuation; only one request is in flight at a time.
        m_then = std::move(then);
        QDBusMessage call = QDBusMessage::createMethodCall(portalString(DesktopPortal::kService),
            portalString(DesktopPortal::kPath), portalString(kInterface), method);
        arguments.append(options);
        call.setArguments(arguments);
        const QDBusMessage reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
        if (!m_wait)
            return; // answered (and finished) while the call was out
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            // A refusal by the portal is told apart from other errors so the caller can report
            // missing permission.
            fail(reply.errorName() == QLatin1String("org.freedesktop.portal.Error.NotAllowed")
                    ? CaptureError::PermissionDenied
                    : CaptureError::CaptureFailed);
            return;
        }
        // A portal older than handle tokens names the request itself.
        const QString handle = reply.arguments().constFirst().value<QDBusObjectPath>().path();
        // Listening moves to the returned handle only when it differs from the predicted path.
        if (!handle.isEmpty() && handle != m_pendingPath)
            listen(handle);
    }

    void response(const QDBusMessage& message)
    {
        // Signals from another sender or for another request are ignored.
        if (m_pendingPath.isEmpty() || message.service() != m_owner || message.path() != m_pendingPath)
            return;
        // The subscription ends before the continuation runs, so the next request() can listen
        // afresh.
        stopListening();
        const std::optional<DesktopPortal::Response> answer = DesktopPortal::response(message);
        // An unreadable or failed answer is a capture failure; a cancelled one means the user
        // declined the dialog.
        if (!answer || answer->outcome == DesktopPortal::Outcome::Failed) {
            fail(CaptureError::CaptureFailed);
            return;
        }
        if (answer->outcome == DesktopPortal::Outcome::Cancelled) {
            fail(CaptureError::PermissionDenied);
            return;
        }
        // Moved out first because the continuation usually calls request(), which assigns m_then
        // while the moved-out function is still running.
        const auto then = std::move(m_then);
        m_then = nullptr;
        if (then)
            then(*answer);
    }

    QDBusConnection connection()
    {
        // The first call opens the named connection; later ones look it up by name, and the flag
        // tells the destructor to disconnect it.
        if (!m_connected) {
            m_connected = true;
            return DesktopPortal::namedConnection(m_busAddress, m_connectionName);
        }
        return QDBusConnection(m_connectionName);
    }

    void listen(const QString& path)
    {
        // At most one Response subscription exists at any time.
        stopListening();
        m_pendingPath = path;
        connection().connect(portalString(DesktopPortal::kService), path,
            portalString(DesktopPortal::kRequestInterface), QStringLiteral("Response"), &m_relay,
            SLOT(receive(QDBusMessage)));
    }

    void stopListening()
    {
        if (m_pendingPath.isEmpty())
            return;
        connection().disconnect(portalString(DesktopPortal::kService), m_pendingPath,
            portalString(DesktopPortal::kRequestInterface), QStringLiteral("Response"), &m_relay,
            SLOT(receive(QDBusMessage)));
        m_pendingPath.clear();
    }

    // Ends the opening without a grant, and the half-opened session with it.
    void fail(CaptureError error)
    {
        // The waiter is answered before the blocking Close call, not after it.
        finish(error);
        if (!m_session.isEmpty())
            closeSession();
    }

    void finish(OpenResult result)
    {
        // The subscription and the continuation are cleared so no late Response can continue the
        // chain.
        stopListening();
        m_then = nullptr;
        if (m_wait)
            m_wait->finish(std::move(result));
        // Once reset, a second finish() does nothing, and request() can see the opening already
        // ended.
        m_wait.reset();
    }

    QString m_busAddress;
    QString m_connectionName;
    DBusSignalRelay m_relay;
    bool m_connected = false;
    QString m_owner;
    QString m_pendingPath;
    QString m_session;
    bool m_cursorMetadata = false;
    std::function<void(const DesktopPortal::Response&)> m_then;
    std::shared_ptr<PortalAnswer<OpenResult>> m_wait;
    std::uint64_t m_serial = 0;
};

// The worker is created here, then moved to the thread; deleteLater on finished has it deleted
// there, where its destructor closes the session.
PortalScreenCastService::PortalScreenCastService(QString busAddress, int timeoutMs)
    : m_timeoutMs(timeoutMs)
    , m_worker(new Worker(std::move(busAddress)))
{
    m_thread.setObjectName(QStringLiteral("portal screen cast"));
    m_worker->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.start();
}

PortalScreenCastService::~PortalScreenCastService()
{
    // Quitting ends the worker's event loop; the finished connection then queues its deletion.
    m_thread.quit();
    m_thread.wait();
}

std::optional<bool> PortalScreenCastService::offersCursorMetadata()
{
    // Serialises the public calls, so the worker handles one caller's work at a time.
    const std::lock_guard serial(m_mutex);
    const auto wait = std::make_shared<PortalAnswer<std::optional<bool>>>();
    Worker* worker = m_worker;
    QMetaObject::invokeMethod(
        worker, [worker, wait] { wait->finish(worker->offersCursorMetadata()); }, Qt::QueuedConnection);
    // A time-out gives nothing, just as an unreadable property would.
    return wait->take(kCallTimeoutMs * 2).value_or(std::nullopt);
}

std::variant<ScreenCastGrant, CaptureError> PortalScreenCastService::open(std::string restoreToken)
{
    const std::lock_guard serial(m_mutex);
    const auto wait = std::make_shared<PortalAnswer<OpenResult>>();
    {
        const std::lock_guard lock(m_openingMutex);
        // Lets cancelOpening(), from another thread, end this same wait with CaptureFailed; it is
        // cleared under the same mutex once the wait is over.
        m_endOpening = [wait] { wait->finish(CaptureError::CaptureFailed); };
    }
    Worker* worker = m_worker;
    QMetaObject::invokeMethod(
        worker, [worker, wait, token = QString::fromStdString(restoreToken)] { worker->open(wait, token); },
        Qt::QueuedConnection);
    // The user may take their time over the desktop's dialog.
    std::optional<OpenResult> result
        = wait->takeAskingConsent(kConsentGraceMs, m_timeoutMs, [this](bool waiting) { m_consent.tell(waiting); });
    {
        const std::lock_guard lock(m_openingMutex);
        m_endOpening = nullptr;
    }
    if (!result || std::holds_alternative<CaptureError>(*result)) {
        // Ended by the time-out or by cancelOpening(), the desktop's request is withdrawn (its
        // dialog closes); after the portal's own failure there is nothing left to withdraw.
        QMetaObject::invokeMethod(
            worker, [worker] { worker->abandon(); }, Qt::QueuedConnection);
        // A wait that returned nothing timed out and is reported as a capture failure.
        return result ? std::move(*result) : OpenResult(CaptureError::CaptureFailed);
    }
    return std::move(*result);
}

void PortalScreenCastService::close()
{
    const std::lock_guard serial(m_mutex);
    const auto wait = std::make_shared<PortalAnswer<bool>>();
    Worker* worker = m_worker;
    QMetaObject::invokeMethod(
        worker,
        [worker, wait] {
            worker->closeSession();
            wait->finish(true);
        },
        Qt::QueuedConnection);
    // The result is not needed: close() returns once the session is closed or twice the call
    // time-out has passed.
    wait->take(kCallTimeoutMs * 2);
}

void PortalScreenCastService::cancelOpening()
{
    // Shares the lock with open(), so the function cannot be cleared while it is running.
    const std::lock_guard lock(m_openingMutex);
    if (m_endOpening)
        m_endOpening();
}

void PortalScreenCastService::setConsentObserver(ConsentObserver observer)
{
    m_consent.setObserver(std::move(observer));
}

} // namespace sayloft
