#pragma once

// Qt first: moc (which reads this header) cannot parse <compare> unless a Qt header came before it.
#include <QTimer>
#include <QWidget>

#include "SessionState.h"

#include <cstdint>
#include <optional>

class QLabel;
class QStackedLayout;

namespace sayloft {

class AppCoordinator;
class AppIconCache;
class DesktopSettings;
class ElidedLabel;
class Keycap;
class PlayingBars;
class ReadingSettings;

// The card at the top of the sidebar that shows the live reading. Idle (also stopped and
// completed): a title and how to start, with the reading key in a keycap. Failed: the error's
// message by a coral dot. Preparing, speaking or paused: where the text comes from, a progress
// bar and the four transport buttons. The session's utterance counters are not announced, so the
// progress is redrawn by a 400 ms timer that runs only while a reading is active and the card
// is on screen. Redraws on the
// coordinator's and the settings' signals. Main thread; every object passed in outlives it.
class NowReadingCard final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kTickMs = 400;
    enum class Content { Idle, Failed, Active };

    // How far the reading has got: (index of the utterance in flight, 0 when none, plus 1 unless
    // preparing) ÷ max(utterances made, 1). May exceed 1; the bar and its percentage cap it.
    static double progressFraction(
        const SessionState& state, std::optional<std::int64_t> currentIndex, std::int64_t countSoFar);
    // The whole percentage of a fraction, capped at 100, cut toward zero.
    static int percent(double fraction);

    NowReadingCard(AppCoordinator& coordinator, ReadingSettings& settings, AppIconCache& icons,
        const DesktopSettings& desktop, QWidget* parent = nullptr);

    Content content() const { return m_content; }
    // Whether the progress timer runs: only while a reading is active and the card is shown.
    bool isTicking() const { return m_tick.isActive(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    class ProgressView;
    class TransportButtonView;

    QWidget* makeIdle();
    QWidget* makeFailed();
    QWidget* makeActive();
    void refresh();
    // The idle hint and its keycap, as the reading key works in this session.
    void showReadingKey();
    void refreshActive(const SessionState& state);
    void updateProgress();
    void applyColors();

    AppCoordinator& m_coordinator;
    ReadingSettings& m_settings;
    AppIconCache& m_icons;
    const DesktopSettings& m_desktop;
    Content m_content = Content::Idle;
    QTimer m_tick;
    QStackedLayout* m_stack = nullptr;
    QWidget* m_idle = nullptr;
    QWidget* m_failed = nullptr;
    QWidget* m_active = nullptr;
    // Idle.
    QLabel* m_idleTitle = nullptr;
    QLabel* m_idleHint = nullptr;
    Keycap* m_keycap = nullptr;
    // Failed.
    QLabel* m_error = nullptr;
    // Active.
    QWidget* m_iconSlot = nullptr;
    QWidget* m_icon = nullptr;
    QString m_iconKey;
    ElidedLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    PlayingBars* m_bars = nullptr;
    ProgressView* m_progress = nullptr;
    TransportButtonView* m_transport[4] = {};
};

} // namespace sayloft
