#include "capture/PortalWindowCapture.h"

#include "portal/DesktopPortal.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QUrl>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <memory>

namespace sayloft {
namespace {

constexpr int kOwnerTimeoutMs = 2000;
// Larger than any screenshot of a desktop of several 8K displays.
constexpr off_t kMaxScreenshotBytes = 512 * 1024 * 1024;

// What a waiting caller and the listener share. The caller may give up at its time-out while the
// portal still answers later, so both hold it.
struct ScreenshotWait
{
    std::mutex mutex;
    std::condition_variable done;
    std::optional<std::variant<QString, CaptureError>> result; // the URI, or why there is none

    void finish(std::variant<QString, CaptureError> value)
    {
        {
            const std::lock_guard lock(mutex);
            if (result)
                return;
            result = std::move(value);
        }
        done.notify_all();
    }
};

// The folder the portal documents as the place of files it hands to an application: the document
// store under the runtime folder. Empty when the session names no runtime folder.
QString documentStore()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty() || !QDir::isAbsolutePath(runtime))
        return {};
    return QDir::cleanPath(runtime + QStringLiteral("/doc"));
}

// The whole of the regular file at `path`, opened without following a link; nothing otherwise.
std::optional<QByteArray> readRegularFile(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    struct stat info
    {
    };
    std::optional<QByteArray> bytes;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= kMaxScreenshotBytes) {
        QByteArray data;
        data.resize(qsizetype(info.st_size));
        qsizetype filled = 0;
        while (filled < data.size()) {
            const ssize_t got = ::read(fd, data.data() + filled, size_t(data.size() - filled));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            filled += got;
        }
        if (filled == data.size())
            bytes = std::move(data);
    }
    ::close(fd);
    return bytes;
}

// The rectangle of `rect` in the pixels of an image that shows `desktop` at `scaleX` × `scaleY`,
// rounded outwards.
struct PixelRect
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

PixelRect toPixels(const ScreenRect& rect, const ScreenRect& desktop, double scaleX, double scaleY)
{
    const int left = int(std::floor((rect.minX() - desktop.minX()) * scaleX));
    const int top = int(std::floor((rect.minY() - desktop.minY()) * scaleY));
    const int right = int(std::ceil((rect.maxX() - desktop.minX()) * scaleX));
    const int bottom = int(std::ceil((rect.maxY() - desktop.minY()) * scaleY));
    return { left, top, std::max(0, right - left), std::max(0, bottom - top) };
}

void blank(RgbaImage& image, const PixelRect& rect)
{
    const int left = std::clamp(rect.x, 0, image.width);
    const int right = std::clamp(rect.x + rect.width, 0, image.width);
    const int top = std::clamp(rect.y, 0, image.height);
    const int bottom = std::clamp(rect.y + rect.height, 0, image.height);
    for (int y = top; y < bottom; ++y) {
        std::uint8_t* row = image.bytes.data() + std::size_t(y) * std::size_t(image.width) * 4;
        std::memset(row + std::size_t(left) * 4, 0, std::size_t(std::max(0, right - left)) * 4);
    }
}

} // namespace

// Sends Screenshot requests and hears their Response on its own thread, over a bus connection of
// its own. Made by PortalWindowCapture, moved to its thread and deleted there.
class PortalWindowCapture::Listener : public QObject
{
    Q_OBJECT

public:
    explicit Listener(QString busAddress)
        : m_busAddress(std::move(busAddress))
        , m_connectionName(QStringLiteral("sayloft-screenshot-%1").arg(quintptr(this), 0, 16))
    {
    }

    ~Listener() override
    {
        abandon();
        if (m_connected)
            QDBusConnection::disconnectFromBus(m_connectionName);
    }

    // Asks for one screenshot; `wait` hears the outcome.
    void start(std::shared_ptr<ScreenshotWait> wait)
    {
        abandon();
        m_wait = std::move(wait);
        QDBusConnection bus = connection();
        if (!bus.isConnected()) {
            finish(CaptureError::DisplayUnavailable);
            return;
        }
        // Asking for the version starts a portal that is installed but not running yet.
        const std::optional<std::uint32_t> version
            = DesktopPortal::version(bus.call(DesktopPortal::versionQuery(kInterface), QDBus::Block));
        if (!version || *version < 1) {
            finish(CaptureError::DisplayUnavailable);
            return;
        }
        m_owner = DesktopPortal::owner(bus, kOwnerTimeoutMs);
        if (m_owner.isEmpty()) {
            finish(CaptureError::DisplayUnavailable);
            return;
        }

        const QString token = DesktopPortal::token(++m_serial);
        listen(DesktopPortal::handlePath(bus, "request", token));
        QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(DesktopPortal::kService),
            QString::fromLatin1(DesktopPortal::kPath), QString::fromLatin1(kInterface), QStringLiteral("Screenshot"));
        call << QString() // no parent window: this program shows none while it reads
             << QVariantMap { { QStringLiteral("handle_token"), token }, { QStringLiteral("interactive"), false },
                    { QStringLiteral("modal"), false } };
        const QDBusMessage reply = bus.call(call, QDBus::Block);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            finish(reply.errorName() == QLatin1String("org.freedesktop.portal.Error.NotAllowed")
                    ? CaptureError::PermissionDenied
                    : CaptureError::CaptureFailed);
            return;
        }
        // A portal older than handle tokens names the request itself.
        const QString handle = reply.arguments().constFirst().value<QDBusObjectPath>().path();
        if (!handle.isEmpty() && handle != m_pendingPath)
            listen(handle);
    }

    // Gives the pending request up, telling the portal so.
    void abandon()
    {
        if (m_pendingPath.isEmpty())
            return;
        QDBusConnection bus = connection();
        bus.call(QDBusMessage::createMethodCall(QString::fromLatin1(DesktopPortal::kService), m_pendingPath,
                     QString::fromLatin1(DesktopPortal::kRequestInterface), QStringLiteral("Close")),
            QDBus::NoBlock);
        finish(CaptureError::CaptureFailed);
    }

private slots:
    void portalResponse(const QDBusMessage& message)
    {
        if (m_pendingPath.isEmpty() || message.service() != m_owner || message.path() != m_pendingPath)
            return;
        const std::optional<DesktopPortal::Response> response = DesktopPortal::response(message);
        if (!response || response->outcome == DesktopPortal::Outcome::Failed) {
            finish(CaptureError::CaptureFailed);
            return;
        }
        if (response->outcome == DesktopPortal::Outcome::Cancelled) {
            finish(CaptureError::PermissionDenied);
            return;
        }
        const QVariant uri = response->results.value(QStringLiteral("uri"));
        if (uri.userType() != QMetaType::QString || uri.toString().isEmpty()) {
            finish(CaptureError::CaptureFailed);
            return;
        }
        finish(uri.toString());
    }

private:
    QDBusConnection connection()
    {
        if (!m_connected) {
            m_connected = true;
            if (m_busAddress.isEmpty())
                QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connectionName);
            else
                QDBusConnection::connectToBus(m_busAddress, m_connectionName);
        }
        return QDBusConnection(m_connectionName);
    }

    void listen(const QString& path)
    {
        QDBusConnection bus = connection();
        stopListening();
        m_pendingPath = path;
        bus.connect(QString::fromLatin1(DesktopPortal::kService), path,
            QString::fromLatin1(DesktopPortal::kRequestInterface), QStringLiteral("Response"), this,
            SLOT(portalResponse(QDBusMessage)));
    }

    void stopListening()
    {
        if (m_pendingPath.isEmpty())
            return;
        connection().disconnect(QString::fromLatin1(DesktopPortal::kService), m_pendingPath,
            QString::fromLatin1(DesktopPortal::kRequestInterface), QStringLiteral("Response"), this,
            SLOT(portalResponse(QDBusMessage)));
        m_pendingPath.clear();
    }

    void finish(std::variant<QString, CaptureError> result)
    {
        stopListening();
        if (m_wait)
            m_wait->finish(std::move(result));
        m_wait.reset();
    }

    QString m_busAddress;
    QString m_connectionName;
    bool m_connected = false;
    QString m_owner;
    QString m_pendingPath;
    std::shared_ptr<ScreenshotWait> m_wait;
    std::uint64_t m_serial = 0;
};

PortalWindowCapture::PortalWindowCapture(WindowCapture& windows, QString busAddress, int timeoutMs)
    : m_windows(windows)
    , m_timeoutMs(timeoutMs)
    , m_listener(new Listener(std::move(busAddress)))
{
    m_thread.setObjectName(QStringLiteral("portal screenshots"));
    m_listener->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::finished, m_listener, &QObject::deleteLater);
    m_thread.start();
}

PortalWindowCapture::~PortalWindowCapture()
{
    m_thread.quit();
    m_thread.wait();
}

std::vector<WindowListEntry> PortalWindowCapture::windowList()
{
    return m_windows.windowList();
}

std::optional<ScreenPoint> PortalWindowCapture::pointerLocation()
{
    return m_windows.pointerLocation();
}

// The pointer and the active window are the X server's, as for the X11 layer behind this one.
bool PortalWindowCapture::isPointerOnActiveWindow()
{
    return m_windows.isPointerOnActiveWindow();
}

std::vector<DisplayInfo> PortalWindowCapture::displays()
{
    return m_windows.displays();
}

std::variant<ScreenRect, CaptureError> PortalWindowCapture::windowFrame(std::uint32_t window)
{
    return m_windows.windowFrame(window);
}

std::optional<double> PortalWindowCapture::titleBarInset(std::uint32_t window)
{
    return m_windows.titleBarInset(window);
}

std::variant<RgbaImage, CaptureError> PortalWindowCapture::captureWindow(
    std::uint32_t window, const ScreenRect& area, int pixelWidth, int pixelHeight)
{
    if (pixelWidth <= 0 || pixelHeight <= 0 || !area.isFinite())
        return CaptureError::CaptureFailed;
    ScreenRect target = area;
    const auto frame = m_windows.windowFrame(window);
    if (const auto* known = std::get_if<ScreenRect>(&frame)) {
        target = area.intersected(*known);
        if (target.area() <= 0)
            return CaptureError::WindowGone;
    }

    const std::lock_guard serial(m_mutex);
    const auto wait = std::make_shared<ScreenshotWait>();
    Listener* listener = m_listener;
    QMetaObject::invokeMethod(
        listener, [listener, wait] { listener->start(wait); }, Qt::QueuedConnection);
    std::variant<QString, CaptureError> answer = CaptureError::CaptureFailed;
    {
        std::unique_lock lock(wait->mutex);
        if (!wait->done.wait_for(
                lock, std::chrono::milliseconds(m_timeoutMs), [&] { return wait->result.has_value(); })) {
            lock.unlock();
            QMetaObject::invokeMethod(
                listener, [listener] { listener->abandon(); }, Qt::QueuedConnection);
            return CaptureError::CaptureFailed;
        }
        answer = *wait->result;
    }
    if (const auto* error = std::get_if<CaptureError>(&answer))
        return *error;
    auto loaded = loadScreenshot(std::get<QString>(answer), documentStore());
    if (const auto* error = std::get_if<CaptureError>(&loaded))
        return *error;
    const RgbaImage& screen = std::get<RgbaImage>(loaded);

    // The screenshot shows every display side by side, in points scaled to its pixels.
    ScreenRect desktop(0, 0, screen.width, screen.height);
    const std::vector<DisplayInfo> screens = m_windows.displays();
    if (!screens.empty()) {
        desktop = screens.front().frame;
        for (const DisplayInfo& display : screens)
            desktop = desktop.united(display.frame);
    }
    if (desktop.width() <= 0 || desktop.height() <= 0)
        return CaptureError::CaptureFailed;
    const double scaleX = screen.width / desktop.width();
    const double scaleY = screen.height / desktop.height();
    const PixelRect cut = toPixels(target, desktop, scaleX, scaleY);
    if (cut.width <= 0 || cut.height <= 0)
        return CaptureError::CaptureFailed;
    RgbaImage image = cropped(screen, cut.x, cut.y, cut.width, cut.height);
    // What X11 windows in front of the window show is theirs, not the window's. A window the list
    // does not hold has no known place in the stack.
    const std::vector<WindowListEntry> stack = m_windows.windowList();
    const auto self = std::find_if(
        stack.begin(), stack.end(), [window](const WindowListEntry& entry) { return entry.number == window; });
    for (auto it = stack.begin(); self != stack.end() && it != self; ++it) {
        const WindowListEntry& entry = *it;
        const ScreenRect covered = entry.bounds.intersected(target);
        if (covered.area() <= 0)
            continue;
        PixelRect rect = toPixels(covered, desktop, scaleX, scaleY);
        rect.x -= cut.x;
        rect.y -= cut.y;
        blank(image, rect);
    }
    return scaled(image, pixelWidth, pixelHeight);
}

std::variant<RgbaImage, CaptureError> PortalWindowCapture::loadScreenshot(
    const QString& uri, const QString& scratchFolder)
{
    const QUrl url(uri, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("file") || url.hasQuery() || url.hasFragment()
        || !(url.host().isEmpty() || url.host() == QLatin1String("localhost")))
        return CaptureError::CaptureFailed;
    const QString path = url.path(QUrl::FullyDecoded);
    // Only the one file named, as named: no relative path, no "..", no repeated or trailing slash.
    if (!QDir::isAbsolutePath(path) || QDir::cleanPath(path) != path || path.contains(QChar(0)))
        return CaptureError::CaptureFailed;
    const std::optional<QByteArray> bytes = readRegularFile(path);
    if (!bytes)
        return CaptureError::CaptureFailed;
    if (!scratchFolder.isEmpty() && path.startsWith(scratchFolder + QLatin1Char('/')))
        ::unlink(QFile::encodeName(path).constData());

    QImage image;
    if (!image.loadFromData(*bytes, "PNG") || image.isNull())
        return CaptureError::CaptureFailed;
    image = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    RgbaImage rgba;
    rgba.width = image.width();
    rgba.height = image.height();
    rgba.bytes.resize(std::size_t(rgba.width) * std::size_t(rgba.height) * 4);
    for (int y = 0; y < rgba.height; ++y) {
        std::memcpy(rgba.bytes.data() + std::size_t(y) * std::size_t(rgba.width) * 4, image.constScanLine(y),
            std::size_t(rgba.width) * 4);
    }
    return rgba;
}

} // namespace sayloft

#include "PortalWindowCapture.moc"
