#include "capture/PortalWindowCapture.h"

#include "capture/PortalFile.h"
#include "portal/DesktopPortal.h"
#include "portal/PortalAnswer.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace sayloft {
namespace {

constexpr int kOwnerTimeoutMs = 2000;
// What a screenshot may take decoded: never less than Qt grants any image by default, never more
// than a desktop of several 8K displays needs.
constexpr std::int64_t kMinImageBudget = std::int64_t(256) << 20;
constexpr std::int64_t kMaxImageBudget = std::int64_t(2) << 30;

} // namespace

// One screenshot request and the captures waiting for it. The listener gives the portal's answer;
// the capture that sent the request turns it into the screen's image for every capture that joined.
// A caller may give up at its time-out while the portal still answers later, so all hold it.
struct PortalWindowCapture::Request
{
    using Answer = std::variant<QString, CaptureError>; // the URI, or why there is none
    using Screen = std::variant<std::shared_ptr<const RgbaImage>, CaptureError>;

    PortalAnswer<Answer> answer; // the listener's
    PortalAnswer<Screen> screen; // the sending capture's, for every capture that joined
};

namespace {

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
    void start(std::shared_ptr<Request> wait)
    {
        abandon();
        m_wait = std::move(wait);
        QDBusConnection bus = connection();
        if (!bus.isConnected()) {
            finish(CaptureError::NoCaptureService);
            return;
        }
        // Asking for the version starts a portal that is installed but not running yet.
        const std::optional<std::uint32_t> version
            = DesktopPortal::version(bus.call(DesktopPortal::versionQuery(kInterface), QDBus::Block));
        if (!version || *version < 1) {
            finish(CaptureError::NoCaptureService);
            return;
        }
        m_owner = DesktopPortal::owner(bus, kOwnerTimeoutMs);
        if (m_owner.isEmpty()) {
            finish(CaptureError::NoCaptureService);
            return;
        }
        watchOwner(bus);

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
                    ? CaptureError::Refused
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
        if (!response) {
            finish(CaptureError::CaptureFailed);
            return;
        }
        // The user declined or closed the desktop's dialog; the portal ended the request itself.
        if (response->outcome == DesktopPortal::Outcome::Cancelled) {
            finish(CaptureError::Refused);
            return;
        }
        if (response->outcome == DesktopPortal::Outcome::Failed) {
            finish(CaptureError::NotAllowed);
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
    // A portal that goes away while its dialog is open never answers: the request ends then.
    void watchOwner(const QDBusConnection& bus)
    {
        if (m_watcher)
            return;
        m_watcher = new QDBusServiceWatcher(
            QString::fromLatin1(DesktopPortal::kService), bus, QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString& oldOwner, const QString&) {
                if (!m_pendingPath.isEmpty() && oldOwner == m_owner)
                    finish(CaptureError::CaptureFailed);
            });
    }

    QDBusConnection connection()
    {
        if (!m_connected) {
            m_connected = true;
            return DesktopPortal::namedConnection(m_busAddress, m_connectionName);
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
            m_wait->answer.finish(std::move(result));
        m_wait.reset();
    }

    QString m_busAddress;
    QString m_connectionName;
    bool m_connected = false;
    QString m_owner;
    QDBusServiceWatcher* m_watcher = nullptr; // a child of this listener
    QString m_pendingPath;
    std::shared_ptr<Request> m_wait;
    std::uint64_t m_serial = 0;
};

PortalWindowCapture::PortalWindowCapture(WindowCapture& windows, QString busAddress, int answerTimeoutMs)
    : m_windows(windows)
    , m_answerTimeoutMs(answerTimeoutMs)
    , m_listener(new Listener(std::move(busAddress)))
{
    m_thread.setObjectName(QStringLiteral("portal screenshots"));
    m_listener->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::finished, m_listener, &QObject::deleteLater);
    m_thread.start();
}

PortalWindowCapture::~PortalWindowCapture()
{
    cancelWaitingCaptures();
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

    std::shared_ptr<Request> request;
    bool sends = false;
    {
        const std::lock_guard lock(m_requestMutex);
        sends = !m_inFlight;
        if (sends)
            m_inFlight = std::make_shared<Request>();
        request = m_inFlight;
    }
    Request::Screen taken = CaptureError::CaptureFailed;
    ++m_waiting;
    if (sends) {
        taken = takeScreenshot(request);
        {
            const std::lock_guard lock(m_requestMutex);
            m_inFlight.reset();
        }
        request->screen.finish(taken);
    } else {
        // The request in flight ends within its own bounds; its screenshot serves this capture too.
        taken = request->screen.wait();
    }
    --m_waiting;
    if (const auto* error = std::get_if<CaptureError>(&taken))
        return *error;
    const RgbaImage& screen = *std::get<std::shared_ptr<const RgbaImage>>(taken);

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

PortalWindowCapture::Request::Screen PortalWindowCapture::takeScreenshot(const std::shared_ptr<Request>& request)
{
    // What the save folder holds before the request is sent tells the file it made from the others.
    PortalFile file(PortalFile::sessionFolders());
    Listener* listener = m_listener;
    QMetaObject::invokeMethod(
        listener, [listener, request] { listener->start(request); }, Qt::QueuedConnection);

    // The user may take their time over the desktop's dialog.
    const std::optional<Request::Answer> answer = request->answer.takeAskingConsent(
        kConsentGraceMs, m_answerTimeoutMs, [this](bool waiting) { m_consent.tell(waiting); });
    if (!answer) {
        QMetaObject::invokeMethod(
            listener, [listener] { listener->abandon(); }, Qt::QueuedConnection);
        return CaptureError::NotAllowed;
    }
    if (const auto* error = std::get_if<CaptureError>(&*answer))
        return *error;
    auto loaded = loadScreenshot(file, std::get<QString>(*answer), imageBudgetBytes(m_windows.displays()));
    if (const auto* error = std::get_if<CaptureError>(&loaded))
        return *error;
    return std::make_shared<const RgbaImage>(std::move(std::get<RgbaImage>(loaded)));
}

void PortalWindowCapture::setConsentObserver(ConsentObserver observer)
{
    m_consent.setObserver(std::move(observer));
}

void PortalWindowCapture::cancelWaitingCaptures()
{
    std::shared_ptr<Request> request;
    {
        const std::lock_guard lock(m_requestMutex);
        request = m_inFlight;
    }
    if (!request)
        return;
    request->answer.finish(CaptureError::CaptureFailed);
    Listener* listener = m_listener;
    QMetaObject::invokeMethod(
        listener, [listener] { listener->abandon(); }, Qt::QueuedConnection);
}

std::int64_t PortalWindowCapture::imageBudgetBytes(const std::vector<DisplayInfo>& screens)
{
    double pixels = 0;
    for (const DisplayInfo& screen : screens) {
        const double scale = std::isfinite(screen.scale) && screen.scale > 0 ? double(screen.scale) : 1.0;
        const double width = screen.frame.width() * scale;
        const double height = screen.frame.height() * scale;
        if (std::isfinite(width) && std::isfinite(height) && width > 0 && height > 0)
            pixels += width * height;
    }
    // Half as much again: displays whose scale the X server rounds, and a PNG's own overhead.
    const double wanted = pixels * 4 * 1.5;
    if (!(wanted < double(kMaxImageBudget)))
        return kMaxImageBudget;
    return std::max(kMinImageBudget, std::int64_t(wanted));
}

std::variant<RgbaImage, CaptureError> PortalWindowCapture::loadScreenshot(
    PortalFile& file, const QString& uri, std::int64_t budgetBytes)
{
    const std::optional<QByteArray> bytes = file.read(uri, budgetBytes);
    if (!bytes)
        return CaptureError::CaptureFailed;
    // Qt refuses images larger than its default allowance, smaller than a desktop of two 8K
    // displays; the budget is what this desktop needs. Never lowered: another caller may need more.
    const int budgetMegabytes = int(std::min<std::int64_t>((budgetBytes + (1 << 20) - 1) >> 20, INT32_MAX));
    if (QImageReader::allocationLimit() < budgetMegabytes)
        QImageReader::setAllocationLimit(budgetMegabytes);
    QImage image;
    if (!image.loadFromData(*bytes, "PNG") || image.isNull())
        return CaptureError::CaptureFailed;
    file.remove();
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
