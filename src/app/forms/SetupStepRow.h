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

// One permission step of the setup guide: badge, title, detail, and at the trailing end the state
// in words ("On") or a button that runs the request ("Turn On…"). For assistive technology the
// whole row is one element named by its title and detail, valued by its state in words, whose press
// action is the request while it is offered. Main thread; owned by the guide.
class SetupStepRow : public QWidget
{
    Q_OBJECT

public:
    // The words of a step that is granted or not: its state each way, and its button's.
    struct Words
    {
        QString granted = QStringLiteral("Allowed");
        QString notGranted = QStringLiteral("Not allowed");
        QString action = QStringLiteral("Allow…");
    };

    SetupStepRow(int number, const QString& title, const QString& detail, std::function<void()> request,
        QWidget* parent = nullptr);
    SetupStepRow(int number, const QString& title, const QString& detail, std::function<void()> request, Words words,
        QWidget* parent = nullptr);

    bool isGranted() const { return m_granted; }
    // Granted: done, its state shown; else its button.
    void setGranted(bool granted);
    // A step the user cannot act on here: done or not, with its state in words and no button.
    void setState(bool done, const QString& state);
    QString title() const { return m_title; }
    QString detail() const { return m_detail; }
    void setDetail(const QString& detail);
    // The state in words: "Allowed" or "Not allowed" unless the step's words say otherwise.
    QString stateText() const { return m_state; }
    // Whether the button is offered.
    bool offersAction() const { return m_offered; }
    // Runs the request, as the "Allow…" button does.
    void request();

private:
    QString m_title;
    QString m_detail;
    std::function<void()> m_request;
    void show(bool done, const QString& state, bool offered);

    Words m_words;
    bool m_granted = false;
    bool m_offered = true;
    QString m_state;
    StepBadge* m_badge = nullptr;
    QLabel* m_detailLabel = nullptr;
    QLabel* m_allowed = nullptr;
    QPushButton* m_allow = nullptr;
};

} // namespace sayloft
