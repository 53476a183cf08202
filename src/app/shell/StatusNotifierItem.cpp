#include "shell/StatusNotifierItem.h"

#include "shell/DBusMenuExporter.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QImage>
#include <QMenu>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <array>

namespace sayloft {

namespace {

constexpr int kRegisterTimeoutMs = 5000;
// What a watcher says when a tray host comes or goes.
constexpr std::array<const char*, 2> kHostSignals { "StatusNotifierHostRegistered", "StatusNotifierHostUnregistered" };
// KDE's desktop daemons, one of which serves KDE's watcher, and what the bus names of its hosts hold.
constexpr std::array<const char*, 2> kKdeDaemons { "org.kde.kded5", "org.kde.kded6" };
constexpr const char* kKdeHostName = "org.kde.StatusNotifierHost-";
// The sizes hosts draw tray icons at, from a 16-pixel panel to a large one.
constexpr std::array<int, 6> kIconSizes { 16, 22, 24, 32, 48, 64 };

SniPixmap pixmapOf(const QIcon& icon, int size)
{
    QImage image = icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
    SniPixmap out { image.width(), image.height(), {} };
    out.argb.resize(static_cast<qsizetype>(image.width()) * image.height() * 4);
    auto* data = reinterpret_cast<uchar*>(out.argb.data());
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const quint32*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            qToBigEndian(line[x], data);
            data += 4;
        }
    }
    return out;
}

} // namespace

QDBusArgument& operator<<(QDBusArgument& argument, const SniPixmap& pixmap)
{
    argument.beginStructure();
    argument << pixmap.width << pixmap.height << pixmap.argb;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, SniPixmap& pixmap)
{
    argument.beginStructure();
    argument >> pixmap.width >> pixmap.height >> pixmap.argb;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const SniToolTip& tip)
{
    argument.beginStructure();
    argument << tip.iconName << tip.pixmaps << tip.title << tip.text;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, SniToolTip& tip)
{
    argument.beginStructure();
    argument >> tip.iconName >> tip.pixmaps >> tip.title >> tip.text;
    argument.endStructure();
    return argument;
}

StatusNotifierItem::StatusNotifierItem(const QDBusConnection& bus, QMenu& menu, QObject* parent)
    : QObject(parent)
    , m_bus(std::make_unique<QDBusConnection>(bus))
    , m_exporter(std::make_unique<DBusMenuExporter>(bus, menu))
    , m_serviceName(QStringLiteral("org.kde.StatusNotifierItem-%1-1").arg(QCoreApplication::applicationPid()))
{
    qDBusRegisterMetaType<SniPixmap>();
    qDBusRegisterMetaType<SniPixmaps>();
    qDBusRegisterMetaType<SniToolTip>();
}

StatusNotifierItem::~StatusNotifierItem()
{
    if (m_exported) {
        for (const char* signal : kHostSignals) {
            m_bus->disconnect(QString::fromLatin1(kWatcherService), QString::fromLatin1(kWatcherPath),
                QString::fromLatin1(kWatcherService), QString::fromLatin1(signal), this, SLOT(hostsChanged()));
        }
        m_bus->unregisterObject(QString::fromLatin1(kItemPath));
        m_bus->unregisterService(m_serviceName);
    }
}

bool StatusNotifierItem::start()
{
    if (m_exported) {
        return true;
    }
    m_exported = m_exporter->publish(QString::fromLatin1(kMenuPath))
        && m_bus->registerObject(QString::fromLatin1(kItemPath), this,
            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties | QDBusConnection::ExportAllSignals)
        && m_bus->registerService(m_serviceName);
    if (!m_exported) {
        m_bus->unregisterObject(QString::fromLatin1(kItemPath));
        return false;
    }
    m_retryTimer = new QTimer(this);
    m_retryTimer->setSingleShot(true);
    connect(m_retryTimer, &QTimer::timeout, this, &StatusNotifierItem::requestRegistration);
    // A watcher that starts, or starts again, knows nothing of the items offered to the one before.
    m_watcherWatch = new QDBusServiceWatcher(
        QString::fromLatin1(kWatcherService), *m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_watcherWatch, &QDBusServiceWatcher::serviceOwnerChanged, this,
        [this](const QString&, const QString&, const QString& newOwner) { watcherOwnerChanged(newOwner); });
    // Some watchers list items for hosts that come later; others only hand a new host what is
    // registered from then on. Either way the answer says anew whether a host shows the item, also
    // after one left (a signal only some watchers send).
    for (const char* signal : kHostSignals) {
        m_bus->connect(QString::fromLatin1(kWatcherService), QString::fromLatin1(kWatcherPath),
            QString::fromLatin1(kWatcherService), QString::fromLatin1(signal), this, SLOT(hostsChanged()));
    }
    const auto* daemon = m_bus->interface();
    m_watcherPresent = daemon && daemon->isServiceRegistered(QString::fromLatin1(kWatcherService)).value();
    if (m_watcherPresent) {
        registerAnew();
    }
    return true;
}

void StatusNotifierItem::watcherOwnerChanged(const QString& newOwner)
{
    const bool present = !newOwner.isEmpty();
    m_watcherPresent = present;
    // A new watcher has said nothing yet; one that left says nothing more.
    m_watcherClaimsHost.reset();
    if (present) {
        registerAnew();
    } else {
        m_retryTimer->stop();
        ++m_request; // an answer still on its way comes from the watcher that left
    }
    if (onWatcherChanged) {
        onWatcherChanged(present);
    }
}

void StatusNotifierItem::hostsChanged()
{
    registerAnew();
}

void StatusNotifierItem::registerAnew()
{
    m_retryTimer->stop();
    m_retries = 0;
    requestRegistration();
}

void StatusNotifierItem::requestRegistration()
{
    const quint64 request = ++m_request;
    auto call = QDBusMessage::createMethodCall(QString::fromLatin1(kWatcherService), QString::fromLatin1(kWatcherPath),
        QString::fromLatin1(kWatcherService), QStringLiteral("RegisterStatusNotifierItem"));
    call << m_serviceName;
    auto* pending = new QDBusPendingCallWatcher(m_bus->asyncCall(call, kRegisterTimeoutMs), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this, request](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        if (request != m_request) {
            return;
        }
        if (!done->isError()) {
            askWhetherAHostIsThere(request);
            return;
        }
        SniRegistration refused;
        refused.error = done->error().message().simplified();
        if (refused.error.isEmpty()) {
            refused.error = done->error().name();
        }
        if (m_retries < kRetryDelaysMs.size()) {
            refused.retryInMs = kRetryDelaysMs[m_retries++];
            m_retryTimer->start(refused.retryInMs);
        }
        if (onRegistered) {
            onRegistered(refused);
        }
    });
}

void StatusNotifierItem::askWhetherAHostIsThere(quint64 request)
{
    auto get = QDBusMessage::createMethodCall(QString::fromLatin1(kWatcherService), QString::fromLatin1(kWatcherPath),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QString::fromLatin1(kWatcherService) << QStringLiteral("IsStatusNotifierHostRegistered");
    auto* pending = new QDBusPendingCallWatcher(m_bus->asyncCall(get, kRegisterTimeoutMs), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this, request](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        if (request != m_request) {
            return;
        }
        SniRegistration taken;
        taken.taken = true;
        if (!done->isError()) {
            taken.watcherClaimsHost = done->reply().arguments().value(0).value<QDBusVariant>().variant().toBool();
        }
        m_watcherClaimsHost = taken.watcherClaimsHost;
        // A watcher that cannot say is taken at its word that it shows the item.
        taken.hostRegistered = taken.watcherClaimsHost.value_or(true);
        if (taken.hostRegistered && isKdeWatcherWithoutHost()) {
            taken.hostRegistered = false;
        }
        if (onRegistered) {
            onRegistered(taken);
        }
    });
}

bool StatusNotifierItem::isKdeWatcherWithoutHost() const
{
    // KDE's watcher is a module of its desktop daemon, which KDE programs start outside Plasma too,
    // and it answers that a host is registered while no panel draws items (an XEmbed tray beside it
    // would then never get the icon). It takes only hosts that keep a bus name naming them as one.
    const auto* daemon = m_bus->interface();
    if (!daemon) {
        return false;
    }
    const QString watcher = daemon->serviceOwner(QString::fromLatin1(kWatcherService)).value();
    const bool kde = !watcher.isEmpty()
        && std::any_of(kKdeDaemons.begin(), kKdeDaemons.end(), [&](const char* name) {
               return daemon->serviceOwner(QString::fromLatin1(name)).value() == watcher;
           });
    if (!kde) {
        return false;
    }
    const QStringList names = daemon->registeredServiceNames().value();
    return std::none_of(names.begin(), names.end(),
        [](const QString& name) { return name.contains(QLatin1String(kKdeHostName)); });
}

void StatusNotifierItem::setIcon(const QIcon& icon)
{
    SniPixmaps pixmaps;
    for (const int size : kIconSizes) {
        pixmaps.append(pixmapOf(icon, size));
    }
    m_pixmaps = std::move(pixmaps);
    if (m_exported) {
        emit NewIcon();
    }
}

void StatusNotifierItem::setToolTip(const QString& title)
{
    if (title == m_toolTip) {
        return;
    }
    m_toolTip = title;
    if (m_exported) {
        emit NewToolTip();
    }
}

QString StatusNotifierItem::id() const
{
    return QCoreApplication::applicationName();
}

QString StatusNotifierItem::title() const
{
    return QCoreApplication::applicationName();
}

QDBusObjectPath StatusNotifierItem::menuPath() const
{
    return QDBusObjectPath(QString::fromLatin1(kMenuPath));
}

SniToolTip StatusNotifierItem::toolTip() const
{
    return SniToolTip { {}, {}, m_toolTip, {} };
}

// Every click opens the menu: it is the item's only action.
void StatusNotifierItem::Activate(int x, int y)
{
    openMenu(x, y);
}

void StatusNotifierItem::SecondaryActivate(int x, int y)
{
    openMenu(x, y);
}

void StatusNotifierItem::ContextMenu(int x, int y)
{
    openMenu(x, y);
}

void StatusNotifierItem::Scroll(int, const QString&) { }

void StatusNotifierItem::openMenu(int x, int y)
{
    if (onMenu) {
        onMenu(x, y);
    }
}

} // namespace sayloft
