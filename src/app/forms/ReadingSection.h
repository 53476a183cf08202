#pragma once

#include "forms/SettingsSections.h"

#include <QWidget>

namespace sayloft {

class Switch;

// The settings form's "What gets read" section: the switch that skips symbols, emoji and formatting
// marks in speech, the one that speaks other languages with a voice of their own, the one that reads
// from the text cursor instead of the pointer (on and fixed in a Wayland session, with what reading
// does there), and what each means. Main thread; owned by the form.
class ReadingSection final : public QWidget
{
    Q_OBJECT

public:
    ReadingSection(const SettingsServices& services, QWidget* parent = nullptr);

private:
    Switch* m_skip;
    Switch* m_otherLanguages;
    Switch* m_textCursor;
};

} // namespace sayloft
