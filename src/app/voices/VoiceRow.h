#pragma once

#include <QString>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>

class QToolButton;

namespace sayloft {

class DesktopSettings;
class PlayingBars;

// One line of a voice list: a radio mark, the voice's name over an optional detail line, an
// optional badge and, at the trailing edge, the playing indicator or else a sample button. A click
// anywhere outside the sample button (or the accessible press action) selects the voice when it
// may be chosen; the sample button always plays. The host computes every value and rebuilds or
// updates the row when they change; the row keeps no state of its own but the mark's 0.12 s fade
// (none while the desktop asks to reduce motion).
// Names and details come from servers and the speech engine: they are painted as plain text, each
// cut to one line. Main thread; owned by the list that shows it.
class VoiceRow final : public QWidget
{
    Q_OBJECT

public:
    struct Values
    {
        QString name;
        QString detail; // empty: no second line
        std::optional<QString> badge;
        bool selected = false;
        bool enabled = true;
        bool playing = false;
        std::function<void()> preview; // none: no sample button
        std::function<void()> select;
    };

    static constexpr int kSpacing = 10;
    static constexpr int kMinimumGap = 8;
    static constexpr int kTrailingWidth = 24;
    static constexpr int kMarkMilliseconds = 120;

    VoiceRow(Values values, const DesktopSettings& desktop, QWidget* parent = nullptr);

    const Values& values() const { return m_values; }
    // Takes the new values; a change of `selected` fades the mark over, or swaps it at once with
    // reduce motion on.
    void setValues(Values values);

    // What a click does: `select` when the voice may be chosen, nothing otherwise.
    void activate();
    // The texts of the line as one, for accessibility: "name, detail, badge".
    QString accessibleText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void updateTrailing();
    void placeTrailing();
    void updateSampleIcon();
    int trailingSlotWidth() const;

    Values m_values;
    const DesktopSettings& m_desktop;
    QToolButton* m_sample = nullptr; // while a preview is given and nothing plays
    PlayingBars* m_bars = nullptr; // while playing
    QVariantAnimation m_markFade; // 0 → 1: the new mark replaces the old one
    bool m_previousSelected = false;
    bool m_pressed = false;
};

} // namespace sayloft
