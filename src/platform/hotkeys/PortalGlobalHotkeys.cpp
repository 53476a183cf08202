#include "hotkeys/PortalGlobalHotkeys.h"

#include "Clock.h"
#include "HotkeyCombo.h"
#include "log/Logger.h"
#include "portal/DesktopPortal.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

namespace sayloft {

// One element of BindShortcuts' list: the shortcut's name and its description and preferred trigger.
struct PortalShortcut
{
    QString name;
    QVariantMap properties;
};

} // namespace sayloft

Q_DECLARE_METATYPE(sayloft::PortalShortcut)

namespace sayloft {
// Found by argument-dependent lookup, so beside the type.
QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut)
{
    argument.beginStructure();
    argument << shortcut.name << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut)
{
    argument.beginStructure();
    argument >> shortcut.name >> shortcut.properties;
    argument.endStructure();
    return argument;
}

namespace {

// A timer may fire this much early and still count.
constexpr double kTimerTolerance = 0.005;

// The portal may give a session handle as an object path or, as its first version did, as a string.
QString pathText(const QVariant& value)
{
    if (value.userType() == qMetaTypeId<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    if (value.userType() == QMetaType::QString)
        return value.toString();
    return {};
}

// The shortcuts of a Response or ShortcutsChanged (a(sa{sv})); empty for anything else.
std::vector<PortalShortcut> shortcutList(const QVariant& value)
{
    std::vector<PortalShortcut> list;
    if (value.userType() != qMetaTypeId<QDBusArgument>())
        return list;
    const QDBusArgument argument = value.value<QDBusArgument>();
    if (argument.currentSignature() != QLatin1String("a(sa{sv})"))
        return list;
    argument.beginArray();
    while (!argument.atEnd()) {
        PortalShortcut shortcut;
        argument >> shortcut;
        list.push_back(std::move(shortcut));
    }
    argument.endArray();
    return list;
}

struct SlotText
{
    HotkeySlot slot;
    const char* name;
    const char* description;
};

constexpr SlotText kSlots[] = {
    { HotkeySlot::Read, "read", "Read aloud: the highlight, or the text from where you are" },
    { HotkeySlot::HoldKey, "reading-key", "Reading key: hold to read, tap twice to read on" },
    { HotkeySlot::PauseResume, "pause-resume", "Pause or resume the reading" },
    { HotkeySlot::Save, "save", "Save the highlight to the reading queue" },
    { HotkeySlot::Stop, "stop", "Stop the reading" },
};

// The key symbols the stored key codes carry on a US layout, as the trigger syntax names them.
constexpr std::pair<std::uint32_t, const char*> kTriggerKeys[] = {
    { 1, "s" },
    { 15, "r" },
    { 35, "p" },
    { 47, "period" },
    { 49, "space" },
    { 50, "grave" },
    { 10, "grave" },
    { 96, "F5" },
    { 97, "F6" },
};

constexpr std::pair<std::uint32_t, const char*> kTriggerModifiers[] = {
    { HotkeyCombo::kControl, "CTRL" },
    { HotkeyCombo::kOption, "ALT" },
    { HotkeyCombo::kShift, "SHIFT" },
    { HotkeyCombo::kCommand, "LOGO" },
};

constexpr int kOwnerTimeoutMs = 2000;
// The same for every session of every run: KDE names the group that holds the keys after it (with the
// application's id, where the portal knows one, in front) and shows that name in its shortcut
// settings. A name that changed with each start would lose the key the user chose, and could not take
// the keys that the last start's group still holds.
constexpr const char* kSessionToken = "Sayloft";
constexpr std::string_view kLogCategory = "app";

// Whether `name` can stand in the trigger syntax, which allows letters, digits and underscores.
bool isTriggerName(const std::string& name)
{
    return !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
}

QDBusMessage closeCall(const QString& session)
{
    return QDBusMessage::createMethodCall(QString::fromLatin1(DesktopPortal::kService), session,
        QString::fromLatin1(DesktopPortal::kSessionInterface), QStringLiteral("Close"));
}

// A failed call's error for the log.
QString callError(const QDBusMessage& reply)
{
    if (reply.type() == QDBusMessage::ErrorMessage)
        return reply.errorName() + QStringLiteral(": ") + reply.errorMessage();
    return QStringLiteral("an answer without a request handle");
}

QString outcomeText(DesktopPortal::Outcome outcome)
{
    switch (outcome) {
    case DesktopPortal::Outcome::Success:
        return QStringLiteral("granted");
    case DesktopPortal::Outcome::Cancelled:
        return QStringLiteral("declined by the user (response 1)");
    case DesktopPortal::Outcome::Failed:
        break;
    }
    return QStringLiteral("failed (response 2)");
}

} // namespace

class PortalGlobalHotkeys::Registration final : public HotkeyRegistration
{
public:
    Registration(PortalGlobalHotkeys& owner, std::uint32_t id)
        : m_owner(owner)
        , m_id(id)
    {
    }
    ~Registration() override { m_owner.release(m_id); }

private:
    PortalGlobalHotkeys& m_owner;
    std::uint32_t m_id;
};

PortalGlobalHotkeys::PortalGlobalHotkeys(
    GlobalHotkeys& keyboard, Logger& logger, const Clock& clock, QDBusConnection bus)
    : m_keyboard(keyboard)
    , m_logger(logger)
    , m_clock(clock)
    , m_bus(std::move(bus))
    , m_relay([this](const QDBusMessage& message) { receive(message); })
{
    m_silence.setSingleShot(true);
    m_silence.setTimerType(Qt::PreciseTimer);
    m_silence.setInterval(static_cast<int>(kRepeatSilence * 1000));
    QObject::connect(&m_silence, &QTimer::timeout, &m_context, [this] { repeatsEnded(); });
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
    if (!m_bus.isConnected()) {
        note(QStringLiteral("no session bus"));
        m_error = HotkeyServiceError::NoPortal;
        return;
    }
    const QString service = QString::fromLatin1(DesktopPortal::kService);
    const QString path = QString::fromLatin1(DesktopPortal::kPath);
    const QString interface = QString::fromLatin1(kInterface);
    // Any path: each request's path is compared with the pending one when its Response comes.
    m_bus.connect(service, QString(), QString::fromLatin1(DesktopPortal::kRequestInterface), QStringLiteral("Response"),
        &m_relay, SLOT(receive(QDBusMessage)));
    for (const char* signal : { "Activated", "Deactivated", "ShortcutsChanged" })
        m_bus.connect(service, path, interface, QString::fromLatin1(signal), &m_relay, SLOT(receive(QDBusMessage)));
    probe();
}

PortalGlobalHotkeys::~PortalGlobalHotkeys()
{
    m_keyboard.setKeyboardHandler({});
    closeSession();
}

QString PortalGlobalHotkeys::shortcutName(std::uint32_t id)
{
    for (const SlotText& text : kSlots) {
        if (static_cast<std::uint32_t>(text.slot) == id)
            return QString::fromLatin1(text.name);
    }
    return QStringLiteral("shortcut-%1").arg(id);
}

QString PortalGlobalHotkeys::shortcutDescription(std::uint32_t id)
{
    for (const SlotText& text : kSlots) {
        if (static_cast<std::uint32_t>(text.slot) == id)
            return QString::fromLatin1(text.description);
    }
    return QStringLiteral("Sayloft shortcut %1").arg(id);
}

QString PortalGlobalHotkeys::preferredTrigger(HotkeyChord chord, const std::map<std::uint32_t, KeySymbols>& symbols)
{
    QString key;
    // The desktop reads the name on its own layout, so the key must be named as this layout has it:
    // a US name would point at another key, or at none, on a layout whose key carries another symbol.
    const auto found = symbols.find(chord.keyCode);
    if (found != symbols.end() && isTriggerName(found->second.name)) {
        key = QString::fromStdString(found->second.name);
    } else {
        for (const auto& [code, name] : kTriggerKeys) {
            if (code == chord.keyCode)
                key = QString::fromLatin1(name);
        }
    }
    if (key.isEmpty())
        return {};
    QStringList parts;
    std::uint32_t rest = chord.modifiers;
    for (const auto& [bit, name] : kTriggerModifiers) {
        if (rest & bit) {
            parts.append(QString::fromLatin1(name));
            rest &= ~bit;
        }
    }
    if (rest != 0)
        return {};
    parts.append(key);
    return parts.join(QLatin1Char('+'));
}

bool PortalGlobalHotkeys::isAvailable() const
{
    return !m_error;
}

std::optional<HotkeyServiceError> PortalGlobalHotkeys::serviceError() const
{
    return m_error;
}

HotkeyRegistrationResult PortalGlobalHotkeys::registerHotkey(HotkeyChord chord, std::uint32_t id)
{
    if (m_error)
        return HotkeyError::Unavailable;
    if (m_wanted.contains(id))
        return HotkeyError::Taken;
    for (const auto& [held, heldChord] : m_wanted) {
        if (heldChord == chord)
            return HotkeyError::Taken;
    }
    m_wanted.emplace(id, chord);
    scheduleSync();
    return std::make_unique<Registration>(*this, id);
}

void PortalGlobalHotkeys::setHandler(Handler handler)
{
    m_handler = std::move(handler);
}

std::map<std::uint32_t, std::string> PortalGlobalHotkeys::keyLabels() const
{
    return m_keyboard.keyLabels();
}

std::map<std::uint32_t, KeySymbols> PortalGlobalHotkeys::keySymbols() const
{
    return m_keyboard.keySymbols();
}

std::map<std::uint32_t, std::string> PortalGlobalHotkeys::bindings() const
{
    return m_bindings;
}

void PortalGlobalHotkeys::setKeyboardHandler(std::function<void()> handler)
{
    m_changeHandler = handler;
    m_keyboard.setKeyboardHandler(std::move(handler));
}

void PortalGlobalHotkeys::receive(const QDBusMessage& message)
{
    const QString member = message.member();
    if (message.interface() == QLatin1String(DesktopPortal::kRequestInterface)) {
        if (member == QLatin1String("Response"))
            portalResponse(message);
        return;
    }
    if (message.interface() != QLatin1String(kInterface))
        return;
    if (member == QLatin1String("Activated"))
        shortcutActivated(message);
    else if (member == QLatin1String("Deactivated"))
        shortcutDeactivated(message);
    else if (member == QLatin1String("ShortcutsChanged"))
        shortcutsChanged(message);
}

void PortalGlobalHotkeys::probe()
{
    // Asking starts a portal that is installed but not yet running, which may take a while.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(DesktopPortal::versionQuery(kInterface)), &m_context);
    QObject::connect(
        watcher, &QDBusPendingCallWatcher::finished, &m_context, [this](QDBusPendingCallWatcher* finished) {
            finished->deleteLater();
            // No portal, a portal without the interface and one that does not answer all leave the
            // desktop's own shortcut settings as the way to reach this program.
            const std::optional<std::uint32_t> version = DesktopPortal::version(finished->reply());
            if (!version || *version < 1) {
                fail(HotkeyServiceError::NoPortal,
                    finished->reply().type() == QDBusMessage::ErrorMessage
                        ? callError(finished->reply())
                        : QStringLiteral("no GlobalShortcuts interface"));
                return;
            }
            m_owner = DesktopPortal::owner(m_bus, kOwnerTimeoutMs);
            if (m_owner.isEmpty()) {
                fail(HotkeyServiceError::NoPortal, QStringLiteral("nobody owns the portal's name"));
                return;
            }
            note(QStringLiteral("GlobalShortcuts version %1").arg(*version));
            m_ready = true;
            scheduleSync();
        });
}

void PortalGlobalHotkeys::release(std::uint32_t id)
{
    m_wanted.erase(id);
    m_down.erase(id);
    scheduleSync();
}

void PortalGlobalHotkeys::scheduleSync()
{
    if (m_syncScheduled)
        return;
    m_syncScheduled = true;
    // After the caller's whole round of registrations: a session binds only once.
    QMetaObject::invokeMethod(
        &m_context, [this] { sync(); }, Qt::QueuedConnection);
}

void PortalGlobalHotkeys::sync()
{
    m_syncScheduled = false;
    if (m_error || !m_ready || m_pending != Pending::None)
        return;
    if (m_sessionBound && m_sessionSet != m_wanted) {
        replaceSession();
        return;
    }
    if (m_wanted.empty())
        return;
    if (m_session.isEmpty())
        createSession();
    else if (!m_sessionBound)
        bindShortcuts();
}

QVariant PortalGlobalHotkeys::wantedShortcuts(const char* method)
{
    QList<PortalShortcut> shortcuts;
    const std::map<std::uint32_t, KeySymbols> symbols = m_keyboard.keySymbols();
    m_askedTriggers.clear();
    QStringList asked;
    for (const auto& [id, chord] : m_wanted) {
        PortalShortcut shortcut { shortcutName(id), { { QStringLiteral("description"), shortcutDescription(id) } } };
        const QString trigger = preferredTrigger(chord, symbols);
        if (!trigger.isEmpty())
            shortcut.properties.insert(QStringLiteral("preferred_trigger"), trigger);
        m_askedTriggers[id] = trigger;
        asked.append(shortcut.name + QStringLiteral(" (") + (trigger.isEmpty() ? QStringLiteral("no trigger") : trigger)
            + QLatin1Char(')'));
        shortcuts.append(shortcut);
    }
    note(QString::fromLatin1(method) + QStringLiteral(" asks for ") + asked.join(QStringLiteral(", ")));
    m_sessionSet = m_wanted;
    return QVariant::fromValue(shortcuts);
}

void PortalGlobalHotkeys::createSession()
{
    const QString token = DesktopPortal::token(++m_serial);
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(DesktopPortal::kService),
        QString::fromLatin1(DesktopPortal::kPath), QString::fromLatin1(kInterface), QStringLiteral("CreateSession"));
    // The shortcuts go with the session too: KDE Plasma 5.27's portal binds them there and only there
    // (its BindShortcuts binds nothing); other portals leave the option aside.
    call << QVariantMap { { QStringLiteral("handle_token"), token },
        { QStringLiteral("session_handle_token"), QString::fromLatin1(kSessionToken) },
        { QStringLiteral("shortcuts"), wantedShortcuts("CreateSession") } };
    request(call, token, Pending::CreateSession);
}

void PortalGlobalHotkeys::bindShortcuts()
{
    const QVariant shortcuts = wantedShortcuts("BindShortcuts");
    m_sessionBound = true;
    const QString token = DesktopPortal::token(++m_serial);
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(DesktopPortal::kService),
        QString::fromLatin1(DesktopPortal::kPath), QString::fromLatin1(kInterface), QStringLiteral("BindShortcuts"));
    call << QVariant::fromValue(QDBusObjectPath(m_session)) << shortcuts << QString()
         << QVariantMap { { QStringLiteral("handle_token"), token } };
    request(call, token, Pending::BindShortcuts);
}

void PortalGlobalHotkeys::listShortcuts()
{
    const QString token = DesktopPortal::token(++m_serial);
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(DesktopPortal::kService),
        QString::fromLatin1(DesktopPortal::kPath), QString::fromLatin1(kInterface), QStringLiteral("ListShortcuts"));
    call << QVariant::fromValue(QDBusObjectPath(m_session))
         << QVariantMap { { QStringLiteral("handle_token"), token } };
    // Beside the other requests, not in their way: the shortcuts work whether or not a list comes.
    m_listPath = DesktopPortal::handlePath(m_bus, "request", token);
    const QString expected = m_listPath;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), &m_context);
    QObject::connect(
        watcher, &QDBusPendingCallWatcher::finished, &m_context, [this, expected](QDBusPendingCallWatcher* finished) {
            finished->deleteLater();
            if (m_listPath != expected)
                return;
            const QDBusMessage reply = finished->reply();
            const QString handle = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
                ? pathText(reply.arguments().constFirst())
                : QString();
            if (handle.isEmpty())
                note(QStringLiteral("ListShortcuts failed: ") + callError(reply));
            m_listPath = handle;
        });
}

void PortalGlobalHotkeys::replaceSession()
{
    const QString closing = m_session;
    forgetSession();
    if (closing.isEmpty() || !m_bus.isConnected()) {
        scheduleSync();
        return;
    }
    // The next session has the same name, so it is asked for only once the portal has let this one go.
    m_pending = Pending::CloseSession;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(closeCall(closing)), &m_context);
    QObject::connect(
        watcher, &QDBusPendingCallWatcher::finished, &m_context, [this](QDBusPendingCallWatcher* finished) {
            finished->deleteLater();
            if (m_pending != Pending::CloseSession)
                return;
            if (finished->isError())
                note(QStringLiteral("Close failed: ") + callError(finished->reply()));
            m_pending = Pending::None;
            scheduleSync();
        });
}

void PortalGlobalHotkeys::closeSession()
{
    if (!m_session.isEmpty() && m_bus.isConnected())
        m_bus.call(closeCall(m_session), QDBus::NoBlock);
    forgetSession();
}

void PortalGlobalHotkeys::forgetSession()
{
    m_session.clear();
    m_sessionBound = false;
    m_sessionSet.clear();
    m_listPath.clear();
    // A key held while its session closes never sees its Deactivated: its release comes now, after
    // the current call, so a hold does not stay on.
    std::map<std::uint32_t, HeldKey> held;
    std::swap(held, m_down);
    if (!held.empty()) {
        QMetaObject::invokeMethod(
            &m_context,
            [this, held] {
                for (const auto& [id, key] : held) {
                    if (m_wanted.contains(id) && !m_down.contains(id))
                        deliver(id, HotkeyTransition::Released, m_clock.now());
                }
            },
            Qt::QueuedConnection);
    }
    if (!m_bindings.empty()) {
        m_bindings.clear();
        announce();
    }
}

void PortalGlobalHotkeys::request(QDBusMessage call, const QString& token, Pending kind)
{
    m_pending = kind;
    m_pendingPath = DesktopPortal::handlePath(m_bus, "request", token);
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), &m_context);
    const QString expected = m_pendingPath;
    const QString method = call.member();
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &m_context,
        [this, expected, method](QDBusPendingCallWatcher* finished) {
            finished->deleteLater();
            if (m_pendingPath != expected)
                return; // answered already
            const QDBusMessage reply = finished->reply();
            if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
                fail(HotkeyServiceError::PortalFailed, method + QStringLiteral(" failed: ") + callError(reply));
                return;
            }
            // A portal older than handle tokens names the request itself.
            const QString handle = pathText(reply.arguments().constFirst());
            if (!handle.isEmpty())
                m_pendingPath = handle;
        });
}

void PortalGlobalHotkeys::portalResponse(const QDBusMessage& message)
{
    if (message.service() != m_owner)
        return;
    const std::optional<DesktopPortal::Response> response = DesktopPortal::response(message);
    const DesktopPortal::Outcome outcome = response ? response->outcome : DesktopPortal::Outcome::Failed;
    if (!m_listPath.isEmpty() && message.path() == m_listPath) {
        m_listPath.clear();
        if (outcome == DesktopPortal::Outcome::Success) {
            const QVariant shortcuts = response->results.value(QStringLiteral("shortcuts"));
            logShortcuts(shortcuts, "ListShortcuts");
            applyShortcuts(shortcuts);
        } else {
            note(QStringLiteral("ListShortcuts ") + outcomeText(outcome));
        }
        return;
    }
    if (m_pending == Pending::None || m_pending == Pending::CloseSession || message.path() != m_pendingPath)
        return;
    const Pending kind = std::exchange(m_pending, Pending::None);
    m_pendingPath.clear();
    const QString method
        = kind == Pending::CreateSession ? QStringLiteral("CreateSession") : QStringLiteral("BindShortcuts");
    if (outcome != DesktopPortal::Outcome::Success) {
        fail(outcome == DesktopPortal::Outcome::Cancelled ? HotkeyServiceError::Refused
                                                          : HotkeyServiceError::PortalFailed,
            method + QLatin1Char(' ') + outcomeText(outcome));
        return;
    }
    if (kind == Pending::CreateSession) {
        m_session = pathText(response->results.value(QStringLiteral("session_handle")));
        if (m_session.isEmpty()) {
            fail(HotkeyServiceError::PortalFailed, QStringLiteral("CreateSession answered no session handle"));
            return;
        }
        note(QStringLiteral("CreateSession granted: ") + m_session);
        const QVariant shortcuts = response->results.value(QStringLiteral("shortcuts"));
        m_sessionBound = listsEveryShortcut(shortcuts);
        if (m_sessionBound) {
            // A portal that bound them with the session (KDE Plasma 5.27) is not sent BindShortcuts:
            // there it binds nothing and opens the desktop's shortcut settings instead.
            logShortcuts(shortcuts, "CreateSession");
            applyShortcuts(shortcuts);
            listShortcuts();
        }
        scheduleSync();
        return;
    }
    const QVariant shortcuts = response->results.value(QStringLiteral("shortcuts"));
    logShortcuts(shortcuts, "BindShortcuts");
    applyShortcuts(shortcuts);
    // Whether each shortcut is active is what the desktop lists afterwards; some portals also leave
    // the triggers out of the answer to BindShortcuts.
    if (!m_session.isEmpty())
        listShortcuts();
    scheduleSync();
}

double PortalGlobalHotkeys::eventTime(const QDBusMessage& message)
{
    const double now = m_clock.now();
    // The signal's timestamp counts milliseconds on a clock the portal does not name; a portal that
    // has none to give (KDE Plasma on Wayland) sends 0, and the event happens as it arrives.
    bool isNumber = false;
    const qulonglong stamp = message.arguments().size() > 2 ? message.arguments().at(2).toULongLong(&isNumber) : 0;
    if (!isNumber || stamp == 0)
        return now;
    return m_times.place(static_cast<std::uint32_t>(stamp), now);
}

void PortalGlobalHotkeys::shortcutActivated(const QDBusMessage& message)
{
    if (!isOurs(message) || message.arguments().size() < 2)
        return;
    const std::optional<std::uint32_t> id = idOf(message.arguments().at(1).toString());
    if (!id)
        return;
    const double at = eventTime(message);
    const auto held = m_down.find(*id);
    if (held == m_down.end()) {
        m_down[*id] = HeldKey { at, false };
        deliver(*id, HotkeyTransition::Pressed, at);
        return;
    }
    if (at - held->second.lastSign <= kRepeatGap) {
        // The desktop repeats the shortcut while its key is held (KDE Plasma does, at the keyboard's
        // repeat rate): one press, and the repeats say the key is still down.
        held->second = HeldKey { at, true };
        m_silence.start();
        return;
    }
    // Long after the last sign of the held key: its Deactivated was lost, and this is a new press.
    held->second = HeldKey { at, false };
    deliver(*id, HotkeyTransition::Released, at);
    if (m_down.contains(*id))
        deliver(*id, HotkeyTransition::Pressed, at);
}

void PortalGlobalHotkeys::shortcutDeactivated(const QDBusMessage& message)
{
    if (!isOurs(message) || message.arguments().size() < 2)
        return;
    const std::optional<std::uint32_t> id = idOf(message.arguments().at(1).toString());
    if (id && m_down.erase(*id) > 0)
        deliver(*id, HotkeyTransition::Released, eventTime(message));
}

void PortalGlobalHotkeys::repeatsEnded()
{
    // A key whose repeats stopped without a Deactivated was let go at its last repeat.
    const double now = m_clock.now();
    std::vector<std::pair<std::uint32_t, double>> quiet;
    bool repeating = false;
    for (const auto& [id, key] : m_down) {
        if (!key.repeats)
            continue;
        if (now - key.lastSign >= kRepeatSilence - kTimerTolerance)
            quiet.emplace_back(id, key.lastSign);
        else
            repeating = true;
    }
    for (const auto& [id, lastSign] : quiet)
        m_down.erase(id);
    if (repeating)
        m_silence.start();
    for (const auto& [id, lastSign] : quiet) {
        if (m_wanted.contains(id) && !m_down.contains(id))
            deliver(id, HotkeyTransition::Released, lastSign);
    }
}

void PortalGlobalHotkeys::shortcutsChanged(const QDBusMessage& message)
{
    if (!isOurs(message) || message.arguments().size() < 2)
        return;
    std::map<std::uint32_t, std::string> bindings = m_bindings;
    for (const PortalShortcut& shortcut : shortcutList(message.arguments().at(1))) {
        const std::optional<std::uint32_t> id = idOf(shortcut.name);
        if (!id)
            continue;
        const QString trigger = shortcut.properties.value(QStringLiteral("trigger_description")).toString();
        if (trigger.isEmpty())
            bindings.erase(*id);
        else
            bindings[*id] = trigger.toStdString();
    }
    if (bindings != m_bindings) {
        m_bindings = std::move(bindings);
        announce();
    }
}

void PortalGlobalHotkeys::fail(HotkeyServiceError error, const QString& detail)
{
    m_logger.error(
        kLogCategory, "shortcuts portal: " + detail.toStdString() + " \u2014 " + std::string(toString(error)));
    m_pending = Pending::None;
    m_pendingPath.clear();
    closeSession();
    if (m_error != error) {
        m_error = error;
        announce();
    }
}

bool PortalGlobalHotkeys::isOurs(const QDBusMessage& message) const
{
    return !m_session.isEmpty() && !m_owner.isEmpty() && message.service() == m_owner && !message.arguments().isEmpty()
        && pathText(message.arguments().constFirst()) == m_session;
}

std::optional<std::uint32_t> PortalGlobalHotkeys::idOf(const QString& name) const
{
    for (const auto& [id, chord] : m_sessionSet) {
        if (shortcutName(id) == name && m_wanted.contains(id))
            return id;
    }
    return std::nullopt;
}

void PortalGlobalHotkeys::applyShortcuts(const QVariant& shortcuts)
{
    std::map<std::uint32_t, std::string> bindings;
    for (const PortalShortcut& shortcut : shortcutList(shortcuts)) {
        const std::optional<std::uint32_t> id = idOf(shortcut.name);
        const QString trigger = shortcut.properties.value(QStringLiteral("trigger_description")).toString();
        if (id && !trigger.isEmpty())
            bindings[*id] = trigger.toStdString();
    }
    if (bindings != m_bindings) {
        m_bindings = std::move(bindings);
        announce();
    }
}

bool PortalGlobalHotkeys::listsEveryShortcut(const QVariant& shortcuts) const
{
    // By the set the session was asked for, whatever was released since: a bound set that differs
    // from the live one is replaced, rather than sent to BindShortcuts.
    std::set<QString> listed;
    for (const PortalShortcut& shortcut : shortcutList(shortcuts))
        listed.insert(shortcut.name);
    return !m_sessionSet.empty() && std::all_of(m_sessionSet.begin(), m_sessionSet.end(), [&](const auto& entry) {
        return listed.contains(shortcutName(entry.first));
    });
}

void PortalGlobalHotkeys::logShortcuts(const QVariant& shortcuts, const char* source)
{
    std::map<std::uint32_t, QString> triggers;
    QStringList answered;
    for (const PortalShortcut& shortcut : shortcutList(shortcuts)) {
        const QString trigger = shortcut.properties.value(QStringLiteral("trigger_description")).toString();
        answered.append(shortcut.name + QStringLiteral(" (") + (trigger.isEmpty() ? QStringLiteral("no key") : trigger)
            + QLatin1Char(')'));
        if (const std::optional<std::uint32_t> id = idOf(shortcut.name))
            triggers[*id] = trigger;
    }
    // The answer as it came, so that a desktop that binds nothing is plain to see in the log.
    note(QString::fromLatin1(source) + QStringLiteral(" answered ")
        + (answered.isEmpty() ? QStringLiteral("no shortcuts: none is bound")
                              : QStringLiteral("the shortcuts ") + answered.join(QStringLiteral(", "))));
    QStringList active;
    for (const auto& [id, chord] : m_sessionSet) {
        const QString name = shortcutName(id);
        const auto found = triggers.find(id);
        if (found != triggers.end() && !found->second.isEmpty()) {
            active.append(name + QStringLiteral(" on ") + found->second);
            continue;
        }
        const QString asked = m_askedTriggers[id].isEmpty() ? QStringLiteral("no preferred trigger")
                                                            : QStringLiteral("asked for ") + m_askedTriggers[id];
        // A desktop that took the shortcut but could not read its preferred trigger keeps it without
        // a key: the shortcut exists and never fires.
        const QString why = found == triggers.end()
            ? QStringLiteral("the desktop did not bind it, so no key of the desktop's can start it")
            : QStringLiteral("the desktop gave it no key; set one in the desktop's shortcut settings");
        m_logger.error(kLogCategory,
            QStringLiteral("shortcuts portal: %1 is not active after %2 (%3): %4")
                .arg(name, QString::fromLatin1(source), asked, why)
                .toStdString());
    }
    if (!active.isEmpty())
        note(QString::fromLatin1(source) + QStringLiteral(": active ") + active.join(QStringLiteral(", ")));
}

void PortalGlobalHotkeys::note(const QString& line)
{
    m_logger.info(kLogCategory, "shortcuts portal: " + line.toStdString());
}

void PortalGlobalHotkeys::announce()
{
    // After the current call: the handler may register keys again, which must not change this
    // object's state in the middle of a step.
    QMetaObject::invokeMethod(
        &m_context,
        [this] {
            const std::function<void()> handler = m_changeHandler;
            if (handler)
                handler();
        },
        Qt::QueuedConnection);
}

void PortalGlobalHotkeys::deliver(std::uint32_t id, HotkeyTransition transition, double at)
{
    const Handler handler = m_handler;
    if (handler)
        handler(id, transition, at);
}

} // namespace sayloft
