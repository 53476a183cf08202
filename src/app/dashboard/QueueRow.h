#pragma once

#include "settings/QueueItem.h"

#include <QWidget>

#include <functional>

class QAbstractButton;
class QLabel;

namespace sayloft {

class AppIconCache;
class ClampedText;
class DesktopSettings;
class PlayingBars;

// One saved highlight on the Queue page: the application's icon, the text's first three lines, the
// line of application, words and age, then "Play from here" (or the playing bars while it is read)
// and "Remove". The pale accent fills the row while it plays. The actions are the page's; the row
// holds a copy of its item. Main thread; owned by the page's list.
class QueueRow final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kIconSize = 26;
    static constexpr int kButtonSize = 32;

    struct Actions
    {
        std::function<void()> play; // plays this item, then the rest of the queue
        std::function<void()> remove;
    };

    // `meta` is the line under the text ("Mousepad, 12 words, saved yesterday").
    QueueRow(const QueueItem& item, const QString& meta, bool playing, AppIconCache& icons,
        const DesktopSettings& desktop, Actions actions, QWidget* parent = nullptr);

    const QueueItem& item() const { return m_item; }
    bool isPlaying() const { return m_playing; }
    void setPlaying(bool playing);
    // The meta line again: its relative date follows the clock at every update of the page.
    void setMeta(const QString& meta);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updateTrailing();

    QueueItem m_item;
    bool m_playing = false;
    const DesktopSettings& m_desktop;
    Actions m_actions;
    QLabel* m_meta = nullptr;
    QWidget* m_trailing = nullptr; // holds the play button or the bars
    QAbstractButton* m_play = nullptr;
    PlayingBars* m_bars = nullptr;
};

} // namespace sayloft
