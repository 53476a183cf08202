#include "shell/StatusNotifierItem.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QImage>
#include <QtEndian>

#include <array>

namespace sayloft {

namespace {

constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr int kRegisterTimeoutMs = 5000;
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

StatusNotifierItem::StatusNotifierItem(const QDBusConnection& bus, QObject* parent)
    : QObject(parent)
    , m_bus(std::make_unique<QDBusConnection>(bus))
    , m_serviceName(QStringLiteral("org.kde.StatusNotifierItem-%1-1").arg(QCoreApplication::applicationPid()))
{
    qDBusRegisterMetaType<SniPixmap>();
    qDBusRegisterMetaType<SniPixmaps>();
    qDBusRegisterMetaType<SniToolTip>();
}

StatusNotifierItem::~StatusNotifierItem()
{
    if (m_exported) {
        m_bus->unregisterObject(QString::fromLatin1(kItemPath));
        m_bus->unregisterService(m_serviceName);
    }
}

bool StatusNotifierItem::registerWithHost()
{
    if (!m_exported) {
        m_exported = m_bus->registerObject(QString::fromLatin1(kItemPath), this,
                         QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties
                             | QDBusConnection::ExportAllSignals)
            && m_bus->registerService(m_serviceName);
        if (!m_exported) {
            m_bus->unregisterObject(QString::fromLatin1(kItemPath));
            return false;
        }
    }
    auto call
        = QDBusMessage::createMethodCall(QString::fromLatin1(kWatcherService), QStringLiteral("/StatusNotifierWatcher"),
            QString::fromLatin1(kWatcherService), QStringLiteral("RegisterStatusNotifierItem"));
    call << m_serviceName;
    auto* pending = new QDBusPendingCallWatcher(m_bus->asyncCall(call, kRegisterTimeoutMs), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        if (onRegistered) {
            onRegistered(!done->isError());
        }
    });
    return true;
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

SniToolTip StatusNotifierItem::toolTip() const
{
    return SniToolTip { {}, {}, m_toolTip, {} };
}

void StatusNotifierItem::Activate(int x, int y)
{
    ContextMenu(x, y);
}

void StatusNotifierItem::SecondaryActivate(int, int) { }

void StatusNotifierItem::ContextMenu(int x, int y)
{
    if (onMenu) {
        onMenu(x, y);
    }
}

void StatusNotifierItem::Scroll(int, const QString&) { }

} // namespace sayloft
