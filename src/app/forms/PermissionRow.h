#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace sayloft {

// One row of the settings form's "Permissions" section: a mark (green check when all is well, coral
// exclamation when not), the title over its reason, and at the trailing end the state in words
// ("On", "Available"), or the button that mends it where the user can ("Turn On…"). The mark is
// named by the state for assistive technology. Main thread; owned by the section.
class PermissionRow final : public QWidget
{
    Q_OBJECT

public:
    PermissionRow(const QString& title, const QString& why, std::function<void()> request, QWidget* parent = nullptr);

    // `good`: all is well (the green mark); `state` in words; `offerAction`: the button shows in
    // place of the words.
    void setState(bool good, const QString& state, bool offerAction);
    void setWhy(const QString& why);
    void setActionText(const QString& text);
    bool isGranted() const { return m_granted; }
    QString stateText() const;
    QPushButton* grantButton() const { return m_grant; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void paintMark();

    QLabel* m_mark;
    QLabel* m_why;
    QLabel* m_state;
    QPushButton* m_grant;
    bool m_granted = false;
};

} // namespace sayloft
