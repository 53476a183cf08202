#pragma once

#include <QWidget>

#include <functional>

class QHBoxLayout;
class QLabel;
class QTextEdit;
class QPushButton;
class QTimer;

namespace sayloft {

class AccessibilityPermission;
class AppCoordinator;
class CustomShortcuts;
class KeyNames;
class Keycap;
class Logger;
class ReadingSettings;
class SetupStepRow;
class WindowCapture;
class Workspace;
struct CoordinatorPorts;

// The setup guide: a view 760 wide with an ink column that says what the program does and a paper
// column with the two permission steps, in a Wayland session how reading works there and where the
// desktop binds the key, a practice paragraph and the finishing button; at least 540 tall, and as
// tall as its columns need in the desktop's fonts. It
// keeps two flags, Accessibility and screen capture, refreshed while shown by a one-second poll
// that only reads the last known accessibility flag (and asks the bus again without waiting), so a
// hung bus never holds up the window; a change the flag announces shows at once. It writes no
// setting: finishing is the owner's `done`. Main thread; owned by the setup window (or the snapshot).
class OnboardingView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kWidth = 760;
    static constexpr int kHeight = 540; // the least height
    static constexpr int kInkColumnWidth = 260;
    static constexpr int kPollIntervalMs = 1000;

    // What the guide reads and calls besides the settings; everything outlives the view.
    struct Services
    {
        AccessibilityPermission& accessibility;
        WindowCapture& capture;
        Workspace& workspace; // opens the desktop's settings
        Logger& logger;
        KeyNames& keyNames; // names the reading key on its keycap, and what starts a reading
        std::function<void(const QString&)> say; // reads a text aloud ("Or play it to me")
        // Where a key for the read command can be set up in the desktop's own settings; absent
        // where it cannot.
        CustomShortcuts* customShortcuts = nullptr;
        // The program's full path, for the commands a desktop's shortcut runs; empty: "sayloft".
        QString programPath = {};
        // Whether the user refused the desktop's question to share the screen (or left it
        // unanswered) in this run; unset: never.
        std::function<bool()> screenSharingRefused = {};
    };
    // The coordinator's permission checks and its say().
    static Services servicesOf(AppCoordinator& coordinator, const CoordinatorPorts& ports);

    // `done` is the finishing button's only action.
    OnboardingView(ReadingSettings& settings, Services services, std::function<void()> done, QWidget* parent = nullptr);

    bool isAccessibilityAllowed() const { return m_accessibility; }
    bool isScreenRecordingAllowed() const { return m_screenRecording; }

    // One tick of the poll: readFlags(), then asks the bus again without waiting.
    void poll();
    // Reads the flags as last known, Accessibility first, and redraws what changed; also run on
    // the accessibility flag's announcements.
    void readFlags();
    // The "Allow…" requests. Neither changes a flag; the announcement or the next tick brings any change in.
    void requestAccessibility();
    void requestScreenRecording();

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* buildInkColumn();
    QWidget* buildPaperColumn();
    // How reading works in a Wayland session and where its desktop binds the key; null in X11.
    QWidget* buildSessionGuide(QWidget* parent);
    QWidget* buildPractice(QWidget* parent);
    QLayout* buildFooter(QWidget* parent);
    // The paragraph to practise on, as the session reads it and as its reading starts.
    QString practiceText() const;
    // The lead line, the practice line, its keycap and the paragraph, as a reading starts now.
    void showReadingKey();
    // The practice paragraph's text, with its line spacing.
    void setPracticeParagraph(const QString& text);
    // The lead line with the steps still to do.
    void showLead();
    bool isScreenSharingRefused() const;
    void refresh();
    void applyColors();

    ReadingSettings& m_settings;
    Services m_services;
    std::function<void()> m_done;
    bool m_accessibility = false;
    bool m_screenRecording = false;
    bool m_consentKept = false; // the desktop keeps the user's yes to sharing the screen
    bool m_screenRefused = false; // the user refused to share the screen in this run

    QTimer* m_poll = nullptr;
    SetupStepRow* m_accessibilityRow = nullptr;
    SetupStepRow* m_screenRow = nullptr;
    QLabel* m_lead = nullptr;
    // The lead line as reading starts, before the steps still to do.
    QString m_leadStart;
    QLabel* m_practiceLine = nullptr;
    QHBoxLayout* m_practiceRow = nullptr; // the practice line and its keycap
    Keycap* m_keycap = nullptr;
    QTextEdit* m_paragraph = nullptr;
    QLabel* m_footerHint = nullptr;
    QPushButton* m_finish = nullptr;
    QPushButton* m_play = nullptr;
};

} // namespace sayloft
