#pragma once

#include <QString>

class QWidget;

namespace sayloft {

// Every question and notice the program puts to the user goes through this one object, so that
// tests can answer in advance. Calls are modal: they return when the user has answered. Main thread.
class Alerts
{
public:
    Alerts() = default;
    virtual ~Alerts() = default;
    Alerts(const Alerts&) = delete;
    Alerts& operator=(const Alerts&) = delete;

    // A question with an accept and a cancel button; true when the user accepts.
    virtual bool confirm(const QString& title, const QString& text, const QString& acceptLabel) = 0;
    // A notice with one button. `text` is plain.
    virtual void inform(const QString& title, const QString& text) = 0;
};

// Qt's message boxes, brought to the front (the program has no main window to sit on), each at
// least as wide as its title needs in the window manager's title bar.
class MessageBoxAlerts final : public Alerts
{
public:
    // Room in a title bar beside the title: the window's icon, its buttons and the bar's margins.
    static constexpr int kTitleBarAllowance = 140;
    // The width a box needs for `title` in its title bar, in pixels.
    static int widthForTitle(const QString& title);

    bool confirm(const QString& title, const QString& text, const QString& acceptLabel) override;
    void inform(const QString& title, const QString& text) override;
};

} // namespace sayloft
