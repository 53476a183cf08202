#include "ui/WindowPlacement.h"

#include <QCursor>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace sayloft::WindowPlacement {

namespace {

// Moves [start, start + length) into [low, high) as little as it can; to `low` when it is longer.
int keptInside(int start, int length, int low, int high)
{
    return std::max(low, std::min(start, high - length));
}

QScreen* screenOf(const QWidget& window, Anchor anchor)
{
    // A window opened anew goes where the user is looking: the screen that holds the pointer.
    if (anchor == Anchor::Centre) {
        if (QScreen* pointed = QGuiApplication::screenAt(QCursor::pos())) {
            return pointed;
        }
    }
    if (QScreen* under = QGuiApplication::screenAt(window.geometry().center())) {
        return under;
    }
    if (QScreen* own = window.screen()) {
        return own;
    }
    return QGuiApplication::primaryScreen();
}

QMargins frameOf(const QWidget& window)
{
    const QWindow* handle = window.windowHandle();
    if (handle && handle->isVisible()) {
        return handle->frameMargins();
    }
    const bool decorated = !window.windowFlags().testFlag(Qt::FramelessWindowHint) && window.windowType() != Qt::Popup
        && window.windowType() != Qt::ToolTip;
    return decorated ? kAssumedFrame : QMargins();
}

} // namespace

QRect fitted(const QRect& wanted, const QMargins& frame, const QRect& available, Anchor anchor)
{
    const int frameWidth = frame.left() + frame.right();
    const int frameHeight = frame.top() + frame.bottom();
    const QSize room(std::max(1, available.width() - frameWidth), std::max(1, available.height() - frameHeight));
    const QSize size = wanted.size().boundedTo(room).expandedTo(QSize(1, 1));
    QRect outer(QPoint(), QSize(size.width() + frameWidth, size.height() + frameHeight));
    if (anchor == Anchor::Centre) {
        outer.moveCenter(available.center());
    } else {
        outer.moveTopLeft(wanted.topLeft() - QPoint(frame.left(), frame.top()));
    }
    outer.moveTopLeft(
        QPoint(keptInside(outer.x(), outer.width(), available.left(), available.left() + available.width()),
            keptInside(outer.y(), outer.height(), available.top(), available.top() + available.height())));
    return QRect(outer.topLeft() + QPoint(frame.left(), frame.top()), size);
}

void fitToScreen(QWidget& window, Anchor anchor)
{
    const QScreen* screen = screenOf(window, anchor);
    if (!screen) {
        return;
    }
    if (window.layout()) {
        window.layout()->activate(); // the minimum its content asks for
    }
    const QMargins frame = frameOf(window);
    const QRect area
        = fitted(QRect(window.geometry().topLeft(), window.size()), frame, screen->availableGeometry(), anchor);
    // A window whose content asks for more than the screen has keeps what fits: a minimum (or a
    // fixed size) larger than the screen would push it past the screen's edges.
    if (window.minimumWidth() > area.width() || window.minimumHeight() > area.height()) {
        window.setMinimumSize(window.minimumSize().boundedTo(area.size()));
    }
    // A fixed size gives way too; a window free to grow stays so (onto a larger screen).
    if (window.maximumWidth() < QWIDGETSIZE_MAX && window.maximumWidth() > area.width()) {
        window.setMaximumWidth(area.width());
    }
    if (window.maximumHeight() < QWIDGETSIZE_MAX && window.maximumHeight() > area.height()) {
        window.setMaximumHeight(area.height());
    }
    window.resize(area.size());
    window.move(area.topLeft() - QPoint(frame.left(), frame.top()));
}

} // namespace sayloft::WindowPlacement
