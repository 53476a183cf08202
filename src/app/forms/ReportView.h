#pragma once

#include "settings/Feedback.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace sayloft {

class ClippedTextBox;
class Scheduler;

// The "Report a Problem" form about one reading: the user picks what went wrong, may add a note and
// the first sentence read, sees what the report carries, and sends it anonymously. It stores
// nothing; its state starts from the defaults with every new form. A send runs to its end even when
// the form goes away first, and writes its answer into the form only while the form exists. Main
// thread; owned by its window (or the snapshot).
class ReportView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kWidth = 440;
    static constexpr int kMargin = 24;
    static constexpr int kSpacing = 16;
    static constexpr int kNoteMinLines = 2;
    static constexpr int kNoteMaxLines = 4;
    static constexpr double kCloseDelay = 1.4; // seconds from the thanks to closing

    struct Services
    {
        Feedback& feedback; // builds and sends the report; outlives every form
        Scheduler& scheduler; // the delayed close
        std::function<double()> currentDate; // now, in reference seconds, for the context line
    };

    // `close` closes this form's own window; it is called by Cancel, Escape and after a success.
    ReportView(LastReading reading, std::function<void()> close, Services services, QWidget* parent = nullptr);

    Feedback::Problem problem() const;
    QString note() const;
    bool includesSentence() const;
    bool isSending() const { return m_sending; }
    bool isSent() const { return m_sent; }
    const std::optional<QString>& result() const { return m_result; }

    // The send button's action; nothing while a send is under way or once the report was accepted.
    void send();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    friend class ReportDelivery;

    void buildHeading();
    void buildProblems();
    void buildNote();
    void buildSentence();
    void buildFooter();
    // The service's answer: nothing on success, else the message to show.
    void answered(std::optional<std::string> message);
    void fitNoteHeight();
    void refresh();
    void close();

    LastReading m_reading;
    std::function<void()> m_close;
    Services m_services;

    bool m_sending = false;
    bool m_sent = false;
    std::optional<QString> m_result;

    QButtonGroup* m_problems = nullptr;
    QPlainTextEdit* m_note = nullptr;
    QCheckBox* m_includeSentence = nullptr;
    ClippedTextBox* m_sentence = nullptr;
    QLabel* m_whatsSent = nullptr;
    QLabel* m_resultLabel = nullptr;
    QPushButton* m_send = nullptr;
};

} // namespace sayloft
