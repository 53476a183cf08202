#pragma once

#include "forms/SettingsSections.h"

#include <QWidget>

namespace sayloft {

class Switch;

// The settings form's "What gets read" section: the switch that skips symbols, emoji and formatting
// marks in speech, and what it means. Main thread; owned by the form.
class ReadingSection final : public QWidget
{
    Q_OBJECT

public:
    ReadingSection(const SettingsServices& services, QWidget* parent = nullptr);

private:
    Switch* m_skip;
};

} // namespace sayloft
