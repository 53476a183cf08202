#include "shell/ShellHarness.h"

#include "coordinator/AppCoordinator.h"
#include "settings/ReadingSettings.h"
#include "shell/PanelContent.h"
#include "shell/PlayerPanel.h"
#include "ui/Alerts.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace sayloft::test {
namespace {

// Each window of ours as it opens on the screen this process was given (see SmallScreensMain): the
// whole of it, frame included, inside the screen's free area.
struct WindowCase
{
    const char* what;
    std::function<QWidget*(ShellHarness&)> open;
    QSize full; // its size where the screen has room for it
};

QRect freeArea()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// The windows both tests open, each as the user opens it on a launched program.
QWidget* openDashboard(ShellHarness& shell)
{
    shell.launch().showDashboard(std::nullopt);
    return shell.delegate->dashboardWindow();
}

QWidget* openSetupGuide(ShellHarness& shell)
{
    shell.h.accessibilityPermission.setEnabled(false);
    shell.h.defaults.setValue(AppDelegate::kSetupDoneKey, DefaultsValue(false));
    return shell.launch().setupWindow();
}

QWidget* openPlayerPanel(ShellHarness& shell)
{
    AppDelegate& delegate = shell.launch();
    delegate.settings()->setShowPlayer(true);
    delegate.coordinator()->previewVoice(std::nullopt);
    shell.h.advance(0.3);
    return delegate.panel();
}

// `open` run on a program whose setup is done (the guide's opener undoes that), with the window's
// layout applied; the window it opened, if any.
QWidget* openLaidOut(ShellHarness& shell, const std::function<QWidget*(ShellHarness&)>& open)
{
    shell.h.defaults.setValue(AppDelegate::kSetupDoneKey, DefaultsValue(true));
    QWidget* window = open(shell);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    return window;
}

TEST(SmallScreens, EveryWindowOpensInsideTheScreen)
{
    const WindowCase cases[] = {
        { "the dashboard", openDashboard, QSize(1120, 760) },
        { "the settings page",
            [](ShellHarness& shell) {
                shell.launch().showDashboard(DashboardNav::Page::Settings);
                return shell.delegate->dashboardWindow();
            },
            QSize(1120, 760) },
        { "the setup guide", openSetupGuide, QSize(760, 540) },
        { "the problem report",
            [](ShellHarness& shell) {
                AppDelegate& delegate = shell.launch();
                delegate.coordinator()->rememberReading(bodyPayload(u"An article with a first sentence. More."),
                    QStringLiteral("Notes"), std::nullopt, std::nullopt, ScreenPoint { 0, 0 });
                delegate.showReport();
                return delegate.reportWindow();
            },
            QSize() },
        { "the player panel", openPlayerPanel, QSize(340, 64) },
    };
    const QRect area = freeArea();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ShellHarness shell;
        QWidget* window = openLaidOut(shell, c.open);
        ASSERT_TRUE(window && window->isVisible());
        const QRect frame = window->frameGeometry();
        EXPECT_TRUE(area.contains(frame)) << "frame " << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                          << frame.height() << " on " << area.width() << "x" << area.height();
        EXPECT_LE(window->width(), area.width());
        EXPECT_LE(window->height(), area.height());
        if (c.full.isValid() && area.width() >= c.full.width() + 100 && area.height() >= c.full.height() + 100) {
            EXPECT_EQ(window->size(), c.full) << "shrunk on a screen with room";
        }
    }
}

// With two monitors side by side, each window opens on the one that holds the pointer, wherever
// the last one opened; the player panel's top stays below a maximised window's title bar there.
TEST(SmallScreens, WindowsOpenOnThePointersMonitor)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.size() < 2) {
        GTEST_SKIP() << "one monitor in this run";
    }
    const struct
    {
        const char* what;
        std::function<QWidget*(ShellHarness&)> open;
        int belowTop; // the least room between the free area's top and the window's frame
    } cases[] = {
        { "the dashboard", openDashboard, 0 },
        { "the setup guide", openSetupGuide, 0 },
        { "the player panel", openPlayerPanel, kTitleBarRoom },
    };
    for (const int monitor : { 1, 0, 1 }) {
        const QRect area = screens[monitor]->availableGeometry();
        QCursor::setPos(area.center() + QPoint(area.width() / 4, area.height() / 4));
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " with the pointer on monitor " + std::to_string(monitor));
            ShellHarness shell;
            QWidget* window = openLaidOut(shell, c.open);
            ASSERT_TRUE(window && window->isVisible());
            const QRect frame = window->frameGeometry();
            EXPECT_TRUE(area.contains(frame)) << "frame " << frame.x() << "," << frame.y() << " " << frame.width()
                                              << "x" << frame.height() << " on monitor at " << area.x();
            EXPECT_GE(frame.top() - area.top(), c.belowTop);
        }
    }
}

TEST(SmallScreens, AMessageBoxOpensInsideTheScreen)
{
    MessageBoxAlerts alerts;
    QRect frame;
    // Looked at once the box is on screen and has had its turn to be fitted.
    QTimer::singleShot(0, [&] {
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            frame = box->frameGeometry();
            box->button(QMessageBox::Ok)->click();
        });
    });
    alerts.inform("Sayloft", QString("A long line of text that a box shows whole. ").repeated(40));
    EXPECT_TRUE(freeArea().contains(frame))
        << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
}

} // namespace
} // namespace sayloft::test
