#pragma once

#include <QSlider>

namespace sayloft {

// The Voices page's pace slider: positions 0 to 5 are the pace presets slowest first, tinted coral.
// Screen readers hear the pace's name ("Fast") as its value, not the position. Main thread.
class PaceSlider final : public QSlider
{
    Q_OBJECT

public:
    explicit PaceSlider(QWidget* parent = nullptr);

    // The name of the pace at the slider's position.
    QString paceLabel() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void recolor();
};

} // namespace sayloft
