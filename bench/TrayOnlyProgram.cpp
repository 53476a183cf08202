// The yardstick of the start-up benchmark: a bare Qt program that shows one tray icon, prints one
// line once its event loop runs, and waits to be ended. It takes the program's arguments (--verbose)
// and does nothing with them.
#include <QApplication>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QPixmap pixmap(22, 22);
    pixmap.fill(Qt::black);
    QSystemTrayIcon tray { QIcon(pixmap) };
    tray.show();
    QTimer::singleShot(0, [] {
        std::puts("launched");
        std::fflush(stdout);
    });
    return QApplication::exec();
}
