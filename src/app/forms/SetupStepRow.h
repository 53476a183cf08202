#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace sayloft {

// The setup guide's round step badge: the number on a surface disc with a rule ring, or a
// checkmark on a coral disc once the step is done. Drawn only; not announced on its own.
class StepBadge : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kSize = 24;

    StepBadge(int number, QWidget* parent = nullptr);

    bool isDone() const { return m_done; }
    void setDone(bool done);
    QSize sizeHint() const override { return { kSize, kSize }; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_number;
    bool m_done = false;
};

// One permission step of the setup guide: badge, title, detail, and at the trailing end "Allowed"
// or an "Allow…" button that runs the request. For assistive technology the whole row is one
// element named by its title and detail, valued "Allowed" or "Not allowed", whose press action is
// the request while it is not allowed. Main thread; owned by the guide.
class SetupStepRow : public QWidget
{
    Q_OBJECT

public:
    SetupStepRow(int number, const QString& title, const QString& detail, std::function<void()> request,
        QWidget* parent = nullptr);

    bool isGranted() const { return m_granted; }
    void setGranted(bool granted);
    QString title() const { return m_title; }
    QString detail() const { return m_detail; }
    // "Allowed" or "Not allowed".
    QString stateText() const;
    // Runs the request, as the "Allow…" button does.
    void request();

private:
    QString m_title;
    QString m_detail;
    std::function<void()> m_request;
    bool m_granted = false;
    StepBadge* m_badge = nullptr;
    QLabel* m_allowed = nullptr;
    QPushButton* m_allow = nullptr;
};

} // namespace sayloft
