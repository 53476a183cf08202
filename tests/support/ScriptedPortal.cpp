/*
 * Plays a desktop portal on a test bus. publish() registers this object for every path under kPath
 * and claims kService, and handleMessage() then answers Properties Get, Close, and the shortcuts,
 * screen-cast and screenshot methods from settings the test has scripted. Each request method
 * replies at once with a request path. respond() then sends a Response signal whose code follows
 * the answer scripted for that method, or holds it back; a held Screenshot can be released later
 * through answerScreenshot(). Calls and their options are counted and kept in members for the test
 * to inspect, and the called signal reports each handled method. A second connection, the
 * impostor, can send the same shortcut signals from a different unique name.
 */
#include "ScriptedPortal.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>

#include <unistd.h>

namespace sayloft::test {

// One element of a(sa{sv}), as the portal reports bound shortcuts.
struct ScriptedShortcut
{
    // The shortcut id. Its properties carry a description and, in replies, a trigger_description.
    QString name;
    QVariantMap properties;
};

// One element of a(ua{sv}), as the portal reports screen-cast streams.
struct ScriptedStream
{
    // The PipeWire node id reported by Start, taken from setScreenCastStream().
    uint node = 0;
    QVariantMap properties;
};

} // namespace sayloft::test

// Declared so that QVariant and QDBusArgument can carry these types; the constructor registers
// them with D-Bus.
Q_DECLARE_METATYPE(sayloft::test::ScriptedShortcut)
Q_DECLARE_METATYPE(sayloft::test::ScriptedStream)

namespace sayloft::test {
// Found by argument-dependent lookup, so beside the type.
QDBusArgument& operator<<(QDBusArgument& argument, const ScriptedShortcut& shortcut)
{
    // Fields go in signature order, name then properties, and the structure calls produce the
    // parenthesised struct.
    argument.beginStructure();
    argument << shortcut.name << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, ScriptedShortcut& shortcut)
{
    argument.beginStructure();
    argument >> shortcut.name >> shortcut.properties;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const ScriptedStream& stream)
{
    argument.beginStructure();
    argument << stream.node << stream.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, ScriptedStream& stream)
{
    argument.beginStructure();
    argument >> stream.node >> stream.properties;
    argument.endStructure();
    return argument;
}

namespace {

// ":1.42" as the portal writes it into object paths: "1_42".
QString pathElement(QString sender)
{
    // A name without a leading colon keeps its first character and only has its dots replaced; for
    // example "a.b" gives "a_b".
    if (sender.startsWith(QLatin1Char(':')))
        sender.remove(0, 1);
    return sender.replace(QLatin1Char('.'), QLatin1Char('_'));
}

QString pathOf(const QVariant& value)
{
    // Session arguments may arrive as an object path or as a plain string. Both give the same
    // text, which is the key into m_sessionShortcuts.
    if (value.userType() == qMetaTypeId<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    return value.toString();
}

// The Response signal of the request at `request` that `answer` (not Silent) sends; only a grant
// carries `results`.
QDBusMessage responseSignal(const QString& request, ScriptedPortal::Answer answer, const QVariantMap& results)
{
    QDBusMessage response = QDBusMessage::createSignal(
        request, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
    // Grant sends 0, Refuse sends 1, and any other answer sends 2.
    const uint code = answer == ScriptedPortal::Answer::Grant ? 0u : answer == ScriptedPortal::Answer::Refuse ? 1u : 2u;
    // A refusal carries an empty results map.
    response << code << (answer == ScriptedPortal::Answer::Grant ? results : QVariantMap());
    return response;
}

} // namespace

ScriptedPortal::ScriptedPortal(const QString& busAddress)
{
    // Registering each struct and its list lets replies and signals marshal a(sa{sv}) and
    // a(ua{sv}).
    qDBusRegisterMetaType<ScriptedShortcut>();
    qDBusRegisterMetaType<QList<ScriptedShortcut>>();
    qDBusRegisterMetaType<ScriptedStream>();
    qDBusRegisterMetaType<QList<ScriptedStream>>();
    // Each portal's connections get names of their own.
    m_portalName = QStringLiteral("scripted-portal-%1").arg(quintptr(this), 0, 16);
    m_impostorName = QStringLiteral("scripted-portal-impostor-%1").arg(quintptr(this), 0, 16);
    QDBusConnection::connectToBus(busAddress, m_portalName);
    QDBusConnection::connectToBus(busAddress, m_impostorName);
}

ScriptedPortal::~ScriptedPortal()
{
    // A QDBusConnection built from a name refers to the connection opened in the constructor.
    QDBusConnection portal(m_portalName);
    portal.unregisterObject(QString::fromLatin1(kPath), QDBusConnection::UnregisterTree);
    portal.unregisterService(QString::fromLatin1(kService));
    QDBusConnection::disconnectFromBus(m_portalName);
    QDBusConnection::disconnectFromBus(m_impostorName);
}

bool ScriptedPortal::publish()
{
    QDBusConnection portal(m_portalName);
    // Fails when the bus was not reached, the path is taken or the name is held. SubPath routes
    // every request and session path below kPath to handleMessage().
    return portal.isConnected()
        && portal.registerVirtualObject(QString::fromLatin1(kPath), this, QDBusConnection::SubPath)
        && portal.registerService(QString::fromLatin1(kService));
}

void ScriptedPortal::setShortcutsVersion(std::optional<uint> version)
{
    // Null hides the shortcuts interface: a Properties Get for it gets InvalidArgs, and its
    // methods go unhandled.
    m_version = version;
}

void ScriptedPortal::setAnswer(const QString& method, Answer answer)
{
    // A method with no entry here gets Grant (see respond()).
    m_answers[method] = answer;
}

void ScriptedPortal::setTriggers(std::map<QString, QString> triggers)
{
    m_triggers = std::move(triggers);
}

void ScriptedPortal::setTriggersInBindAnswer(bool included)
{
    m_triggersInBind = included;
}

void ScriptedPortal::setBinding(Binding binding)
{
    m_binding = binding;
}

void ScriptedPortal::setScreenshotUri(QString uri)
{
    m_screenshotUri = std::move(uri);
}

bool ScriptedPortal::answerScreenshot(Answer answer)
{
    // Returns false when nothing is pending, or when Silent would hold the request again.
    if (m_silentScreenshot.isEmpty() || answer == Answer::Silent)
        return false;
    const QDBusMessage response
        = responseSignal(m_silentScreenshot, answer, { { QStringLiteral("uri"), m_screenshotUri } });
    // Cleared so a pending request is answered only once.
    m_silentScreenshot.clear();
    return QDBusConnection(m_portalName).send(response);
}

void ScriptedPortal::setCursorModes(uint modes)
{
    m_cursorModes = modes;
}

void ScriptedPortal::setScreenCastStream(uint node, QPoint position, QSize size)
{
    m_streamNode = node;
    m_streamPosition = position;
    m_streamSize = size;
}

void ScriptedPortal::setPipeWireRemote(std::function<int()> open)
{
    m_openRemote = std::move(open);
}

QString ScriptedPortal::uniqueName() const
{
    return QDBusConnection(m_portalName).baseService();
}

QString ScriptedPortal::impostorName() const
{
    return QDBusConnection(m_impostorName).baseService();
}

void ScriptedPortal::activate(const QString& name, QString session, From from, quint64 timestamp)
{
    // An empty session means the last session created (see sendShortcutSignal()).
    sendShortcutSignal("Activated", name, std::move(session), from, timestamp);
}

void ScriptedPortal::deactivate(const QString& name, QString session, From from, quint64 timestamp)
{
    sendShortcutSignal("Deactivated", name, std::move(session), from, timestamp);
}

void ScriptedPortal::changeShortcuts(const std::map<QString, QString>& triggers, QString session)
{
    // The new triggers also serve later replies; the signal lists each changed name with its
    // trigger_description.
    m_triggers = triggers;
    if (session.isEmpty())
        session = m_lastSession;
    std::vector<QString> names;
    for (const auto& [name, trigger] : triggers)
        names.push_back(name);
    QDBusMessage signal = QDBusMessage::createSignal(
        QString::fromLatin1(kPath), QString::fromLatin1(kShortcutsInterface), QStringLiteral("ShortcutsChanged"));
    signal << QVariant::fromValue(QDBusObjectPath(session)) << shortcutList(names, true);
    QDBusConnection(m_portalName).send(signal);
}

bool ScriptedPortal::syncWith(const QString& uniqueName)
{
    bool answered = true;
    for (const QString& name : { m_portalName, m_impostorName }) {
        const QDBusMessage ping = QDBusMessage::createMethodCall(
            uniqueName, QStringLiteral("/"), QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
        // The call comes before `&& answered`, so the second ping is still sent after the first
        // fails.
        answered
            = QDBusConnection(name).call(ping, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage && answered;
    }
    return answered;
}

QString ScriptedPortal::introspect(const QString&) const
{
    // Empty, so introspection shows nothing; calls still reach handleMessage() through the virtual
    // object.
    return {};
}

bool ScriptedPortal::handleMessage(const QDBusMessage& message, const QDBusConnection& connection)
{
    const QString interface = message.interface();
    const QString member = message.member();
    const QList<QVariant> arguments = message.arguments();

    if (interface == QLatin1String("org.freedesktop.DBus.Properties") && member == QLatin1String("Get")
        && arguments.size() == 2) {
        const QString asked = arguments.at(0).toString();
        if (asked == QLatin1String(kShortcutsInterface) && m_version)
            return connection.send(message.createReply(QVariant::fromValue(QDBusVariant(*m_version))));
        if (asked == QLatin1String(kScreenshotInterface))
            return connection.send(message.createReply(QVariant::fromValue(QDBusVariant(2u))));
        if (asked == QLatin1String(kScreenCastInterface)) {
            const QString property = arguments.at(1).toString();
            // AvailableCursorModes comes from setCursorModes(); AvailableSourceTypes is fixed at
            // 3, and any other property at 4.
            const uint value = property == QLatin1String("AvailableCursorModes") ? m_cursorModes
                : property == QLatin1String("AvailableSourceTypes")              ? 3u
                                                                                 : 4u;
            return connection.send(message.createReply(QVariant::fromValue(QDBusVariant(value))));
        }
        // Any other interface, including the shortcuts one while m_version is null, gets
        // InvalidArgs.
        return connection.send(message.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("No such interface")));
    }
    if ((interface == QLatin1String("org.freedesktop.portal.Session")
            || interface == QLatin1String("org.freedesktop.portal.Request"))
        && member == QLatin1String("Close")) {
        // Close on any session or request path is only recorded and acknowledged; no other state
        // changes.
        m_closed.append(message.path());
        connection.send(message.createReply());
        emit called(member);
        return true;
    }
    if (interface == QLatin1String(kShortcutsInterface) && m_version) {
        if (member == QLatin1String("CreateSession") && arguments.size() == 1) {
            ++m_createSessionCalls;
            const QVariantMap options = qdbus_cast<QVariantMap>(arguments.at(0));
            // For example, sender ":1.42" with session_handle_token "t" gives
            // /org/freedesktop/portal/desktop/session/1_42/t.
            const QString session = QStringLiteral("/org/freedesktop/portal/desktop/session/%1/%2")
                                        .arg(pathElement(message.service()),
                                            options.value(QStringLiteral("session_handle_token")).toString());
            m_lastSession = session;
            const std::vector<AskedShortcut> asked = askedShortcuts(options.value(QStringLiteral("shortcuts")));
            m_createShortcuts.push_back(asked);
            QVariantMap results { { QStringLiteral("session_handle"), session } };
            // AtCreateSession binds every asked shortcut now and lists them in the results. Never
            // returns an empty list. Any other binding adds no shortcuts key, so binding waits for
            // BindShortcuts.
            if (m_binding == Binding::AtCreateSession) {
                std::vector<QString> names;
                for (const AskedShortcut& shortcut : asked)
                    names.push_back(shortcut.name);
                m_sessionShortcuts[session] = names;
                results.insert(QStringLiteral("shortcuts"), shortcutList(names, true));
            } else if (m_binding == Binding::Never) {
                results.insert(QStringLiteral("shortcuts"), shortcutList({}, true));
            }
            respond(message, connection, member, options, results);
            return true;
        }
        if (member == QLatin1String("BindShortcuts") && arguments.size() == 4) {
            const std::vector<AskedShortcut> asked = askedShortcuts(arguments.at(1));
            m_bindCalls.push_back(asked);
            // operator[] creates an empty entry for a session not seen before.
            std::vector<QString>& names = m_sessionShortcuts[pathOf(arguments.at(0))];
            // Names bound under AtCreateSession stay. Otherwise they are replaced by every asked
            // name under AtBind, or by none.
            if (m_binding != Binding::AtCreateSession) {
                names.clear();
                for (const AskedShortcut& shortcut : asked) {
                    if (m_binding == Binding::AtBind)
                        names.push_back(shortcut.name);
                }
            }
            respond(message, connection, member, qdbus_cast<QVariantMap>(arguments.at(3)),
                { { QStringLiteral("shortcuts"), shortcutList(names, m_triggersInBind) } });
            return true;
        }
        if (member == QLatin1String("ListShortcuts") && arguments.size() == 2) {
            ++m_listCalls;
            respond(message, connection, member, qdbus_cast<QVariantMap>(arguments.at(1)),
                { { QStringLiteral("shortcuts"), shortcutList(m_sessionShortcuts[pathOf(arguments.at(0))], true) } });
            return true;
        }
    }
    if (interface == QLatin1String(kScreenCastInterface))
        return handleScreenCast(message, connection);
    if (interface == QLatin1String(kScreenshotInterface) && member == QLatin1String("Screenshot")
        && arguments.size() == 2) {
        ++m_screenshotCalls;
        m_lastScreenshotOptions = qdbus_cast<QVariantMap>(arguments.at(1));
        respond(message, connection, member, m_lastScreenshotOptions, { { QStringLiteral("uri"), m_screenshotUri } });
        return true;
    }
    return false;
}

bool ScriptedPortal::handleScreenCast(const QDBusMessage& message, const QDBusConnection& connection)
{
    const QString member = message.member();
    const QList<QVariant> arguments = message.arguments();
    if (member == QLatin1String("CreateSession") && arguments.size() == 1) {
        const QVariantMap options = qdbus_cast<QVariantMap>(arguments.at(0));
        const QString session = QStringLiteral("/org/freedesktop/portal/desktop/session/%1/%2")
                                    .arg(pathElement(message.service()),
                                        options.value(QStringLiteral("session_handle_token")).toString());
        m_lastSession = session;
        respond(message, connection, member, options, { { QStringLiteral("session_handle"), session } });
        return true;
    }
    if (member == QLatin1String("SelectSources") && arguments.size() == 2) {
        const QVariantMap options = qdbus_cast<QVariantMap>(arguments.at(1));
        m_selectSourcesCalls.push_back(options);
        respond(message, connection, member, options, {});
        return true;
    }
    if (member == QLatin1String("Start") && arguments.size() == 3) {
        ++m_startCalls;
        // One stream, with the node, position and size from setScreenCastStream() and source_type
        // 1.
        const QList<ScriptedStream> streams { { m_streamNode,
            { { QStringLiteral("position"), QVariant::fromValue(m_streamPosition) },
                { QStringLiteral("size"), QVariant::fromValue(m_streamSize) },
                { QStringLiteral("source_type"), 1u } } } };
        respond(message, connection, member, qdbus_cast<QVariantMap>(arguments.at(2)),
            { { QStringLiteral("streams"), QVariant::fromValue(streams) },
                { QStringLiteral("restore_token"), QStringLiteral("restored-%1").arg(m_startCalls) } });
        return true;
    }
    if (member == QLatin1String("OpenPipeWireRemote") && arguments.size() == 2) {
        ++m_remoteCalls;
        // QDBusUnixFileDescriptor keeps its own duplicate, so the callback's descriptor is closed
        // here once wrapped.
        const int fd = m_openRemote ? m_openRemote() : -1;
        // With no callback, or with a negative result, the call fails with an error reply.
        if (fd < 0)
            return connection.send(message.createErrorReply(QDBusError::Failed, QStringLiteral("no remote")));
        const QDBusUnixFileDescriptor descriptor(fd);
        ::close(fd);
        emit called(member);
        return connection.send(message.createReply(QVariant::fromValue(descriptor)));
    }
    return false;
}

void ScriptedPortal::respond(const QDBusMessage& message, const QDBusConnection& connection, const QString& method,
    const QVariantMap& options, const QVariantMap& results)
{
    // The client's handle_token names the request path. Without one, a counter gives portal1,
    // portal2 and so on.
    QString token = options.value(QStringLiteral("handle_token")).toString();
    if (token.isEmpty())
        token = QStringLiteral("portal%1").arg(++m_serial);
    const QString request
        = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(pathElement(message.service()), token);
    // The reply with the request path goes out before any Response signal on that path.
    connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
    const auto scripted = m_answers.find(method);
    const Answer answer = scripted == m_answers.end() ? Answer::Grant : scripted->second;
    // A silent Screenshot keeps its request path for answerScreenshot(). A silent answer to any
    // other method is never sent.
    if (answer == Answer::Silent && method == QLatin1String("Screenshot"))
        m_silentScreenshot = request;
    if (answer != Answer::Silent)
        connection.send(responseSignal(request, answer, results));
    // Emitted for every answer, including a silent one.
    emit called(method);
}

std::vector<ScriptedPortal::AskedShortcut> ScriptedPortal::askedShortcuts(const QVariant& value)
{
    std::vector<AskedShortcut> asked;
    // Anything other than a marshalled a(sa{sv}) gives an empty list, for example when the
    // shortcuts option is missing.
    if (value.userType() != qMetaTypeId<QDBusArgument>())
        return asked;
    const QDBusArgument list = value.value<QDBusArgument>();
    if (list.currentSignature() != QLatin1String("a(sa{sv})"))
        return asked;
    list.beginArray();
    while (!list.atEnd()) {
        ScriptedShortcut shortcut;
        list >> shortcut;
        // A missing description or preferred_trigger becomes an empty string.
        asked.push_back({ shortcut.name, shortcut.properties.value(QStringLiteral("description")).toString(),
            shortcut.properties.value(QStringLiteral("preferred_trigger")).toString() });
    }
    list.endArray();
    return asked;
}

QVariant ScriptedPortal::shortcutList(const std::vector<QString>& names, bool withTriggers) const
{
    QList<ScriptedShortcut> list;
    for (const QString& name : names) {
        // Each description is just the name.
        ScriptedShortcut shortcut { name, { { QStringLiteral("description"), name } } };
        const auto trigger = m_triggers.find(name);
        // The trigger is added only when asked for and when setTriggers() or changeShortcuts()
        // gave one for this name.
        if (withTriggers && trigger != m_triggers.end())
            shortcut.properties.insert(QStringLiteral("trigger_description"), trigger->second);
        list.append(shortcut);
    }
    return QVariant::fromValue(list);
}

void ScriptedPortal::sendShortcutSignal(
    const char* signal, const QString& name, QString session, From from, quint64 timestamp)
{
    if (session.isEmpty())
        session = m_lastSession;
    QDBusMessage message = QDBusMessage::createSignal(
        QString::fromLatin1(kPath), QString::fromLatin1(kShortcutsInterface), QString::fromLatin1(signal));
    // The arguments are the session path, the shortcut id, the timestamp and an empty options map.
    message << QVariant::fromValue(QDBusObjectPath(session)) << name << timestamp << QVariantMap();
    // From::Portal sends from the connection holding kService; any other value sends from the
    // impostor, whose unique name differs.
    QDBusConnection(from == From::Portal ? m_portalName : m_impostorName).send(message);
}

} // namespace sayloft::test
