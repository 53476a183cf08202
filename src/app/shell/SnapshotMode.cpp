#include "shell/SnapshotMode.h"

#include "ax/AccessibilityPermission.h"
#include "coordinator/AppCoordinator.h"
#include "dashboard/DashboardNav.h"
#include "dashboard/DashboardView.h"
#include "desktop/PortalDesktopSettings.h"
#include "forms/OnboardingView.h"
#include "forms/ReportView.h"
#include "settings/Feedback.h"
#include "settings/Migration.h"
#include "settings/ReadingSettings.h"
#include "shell/AppServices.h"
#include "shell/AppearanceWatcher.h"
#include "shell/CommandLine.h"
#include "shell/DashboardForms.h"
#include "ui/AppIconCache.h"
#include "ui/Format.h"
#include "workspace/DesktopEntries.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace sayloft::SnapshotMode {

namespace {

void dropMessage(QtMsgType, const QMessageLogContext&, const QString&) { }

// The report form's sample: a reading a minute and a half ago.
LastReading sampleReading(double now)
{
    return LastReading {
        .date = now - 90.0,
        .appName = "Firefox",
        .bundleID = "firefox-esr",
        .mode = "mouse",
        .origin = "Accessibility text",
        .firstSentence = "Example sentence from a sample article.",
        .site = kSampleSite,
    };
}

struct Rendered
{
    std::unique_ptr<QWidget> view;
    QSize size;
};

// The whole view drawn at scale 1, whatever the screen's own scale.
QByteArray pngOf(QWidget& view, QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(1.0);
    image.fill(Qt::transparent);
    view.render(&image, QPoint(), QRegion(QRect(QPoint(), size)));
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) {
        return {};
    }
    return png;
}

// A plain write that replaces what is there.
bool write(const QString& path, const QByteArray& data)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    const bool written = file.write(data) == data.size();
    file.close();
    return written && file.error() == QFileDevice::NoError;
}

// Qt's offscreen platform names no icon folders and no icon theme (a desktop's platform theme names
// the XDG ones), so every application's icon in the pictures would be the placeholder: the folders
// the desktop files come from lend their "icons" folders, searched in the fallback theme.
void findApplicationIcons()
{
    QStringList folders = QIcon::themeSearchPaths();
    for (const std::filesystem::path& applications : DesktopEntries::applicationFolders()) {
        const QString icons = QString::fromStdString((applications.parent_path() / "icons").string());
        if (!folders.contains(icons))
            folders << icons;
    }
    QIcon::setThemeSearchPaths(folders);
    if (QIcon::themeName().isEmpty())
        QIcon::setThemeName(QStringLiteral("hicolor"));
}

} // namespace

void silenceMessages()
{
    qInstallMessageHandler(dropMessage);
}

int run(const SnapshotRequest& request)
{
    // The same backends, settings and coordinator as the application, so the picture shows the
    // user's own settings, queue and history; no hot keys and no developer trigger. Every backend
    // connects on first use and reports a missing display, bus or keyring as an error, in bounded time.
    AppServices services([] { return false; });
    const CoordinatorPorts ports = services.ports();
    Migration::run(ports.defaults);
    ReadingSettings settings(ports.defaults);
    AppCoordinator coordinator(settings, ports);
    PortalDesktopSettings desktop;
    findApplicationIcons();
    AppIconCache icons;
    FormatCache formats;

    DashboardNav nav;
    if (request.page) {
        if (const auto page = DashboardNav::pageFromName(QString::fromStdString(*request.page))) {
            nav.setPage(*page);
        }
    }
    const LastReading reading = sampleReading(ports.currentDate());
    Feedback feedback(ports.http, ports.service, ports.defaults, ports.logger, ports.currentDate);

    std::unique_ptr<QWidget> view;
    QSize size;
    switch (request.view) {
    case SnapshotView::Setup:
        // The guide shows the flag as last heard; asking once here (a bounded wait) means the
        // picture shows the state of this moment rather than "not heard yet".
        ports.accessibilityPermission.isEnabled();
        view = std::make_unique<OnboardingView>(settings, OnboardingView::servicesOf(coordinator, ports), [] {});
        size = view->size(); // as tall as its texts need
        break;
    case SnapshotView::Report:
        view = std::make_unique<ReportView>(
            reading, [] {}, ReportView::Services { feedback, ports.scheduler, ports.currentDate });
        size = QSize(kReportWidth, kReportHeight);
        break;
    case SnapshotView::Dashboard:
        view = std::make_unique<DashboardView>(DashboardContext {
            .coordinator = coordinator,
            .settings = settings,
            .nav = nav,
            .icons = icons,
            .desktop = desktop,
            .openSetup = [] {},
            .forms = DashboardForms::make({}),
            .formats = formats,
        });
        size = QSize(kDashboardWidth, kDashboardHeight);
        break;
    }

    AppearanceWatcher appearance(desktop, request.dark ? Appearance::Dark : Appearance::Light);
    appearance.watch(view.get());
    view->resize(size);
    // Laid out, shown and started like a window, but never put on a screen.
    view->setAttribute(Qt::WA_DontShowOnScreen);
    view->show();

    QTimer::singleShot(kSettleMs, qApp, [] { QCoreApplication::quit(); });
    QCoreApplication::exec();

    const QByteArray png = pngOf(*view, size);
    if (png.isEmpty() || !write(QString::fromStdString(request.outputPath), png)) {
        return 1;
    }
    return 0;
}

} // namespace sayloft::SnapshotMode
