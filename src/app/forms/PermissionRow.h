#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace sayloft {

// One row of the settings form's "Permissions" section: a mark (green check when granted, coral
// exclamation when not, named "Granted" or "Not granted" for assistive technology), the
// permission's title over its reason, and "Grant…" only while not granted. Main thread; owned by
// the section.
class PermissionRow final : public QWidget
{
    Q_OBJECT

public:
    PermissionRow(const QString& title, const QString& why, std::function<void()> request, QWidget* parent = nullptr);

    void setGranted(bool granted);
    bool isGranted() const { return m_granted; }
    QPushButton* grantButton() const { return m_grant; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void paintMark();

    QLabel* m_mark;
    QPushButton* m_grant;
    bool m_granted = false;
};

} // namespace sayloft
