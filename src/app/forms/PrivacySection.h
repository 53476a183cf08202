#pragma once

#include "forms/SettingsSections.h"

#include <QWidget>

#include <string>
#include <vector>

class QLineEdit;
class QVBoxLayout;

namespace sayloft {

// The settings form's "Privacy" section: how many applications are never read whatever the user
// chooses, the user's own excluded applications with "Remove", and the field, "Add" and
// "Choose App…" that add one. The field is the form's only text state and starts empty. Main
// thread; owned by the form.
class PrivacySection final : public QWidget
{
    Q_OBJECT

public:
    PrivacySection(const SettingsServices& services, QWidget* parent = nullptr);

    // "Never read (always on): … — <count> apps. …" for a built-in list of `count` entries.
    static QString builtInCaption(std::size_t count);

    // "Add": the trimmed text once, then the field emptied whatever happened.
    void add();
    // "Choose App…": the chosen desktop file's id, unless it is listed; the field stays.
    void chooseApp();

private:
    void showExclusions();

    SettingsServices m_services;
    QVBoxLayout* m_rows;
    QLineEdit* m_field;
};

} // namespace sayloft
