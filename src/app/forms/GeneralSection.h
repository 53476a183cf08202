#pragma once

#include "forms/LoginStatus.h"
#include "forms/SettingsSections.h"

#include <QWidget>

class QLabel;

namespace sayloft {

class Switch;

// The settings form's "General" section: the "Start Sayloft at login" switch (only an installed
// copy may start at login; any other shows why instead), the approval row while the login item waits
// for the user's approval, and the message of the last refused change in coralText. Main thread;
// owned by the form.
class GeneralSection final : public QWidget
{
    Q_OBJECT

public:
    GeneralSection(const SettingsServices& services, QWidget* parent = nullptr);

    // The poll: renews the status text and the approval row; the switch and the error stay.
    void refresh();
    const LoginState& state() const { return m_state; }

private:
    // The user turned the switch.
    void changed(bool on);
    void display(const LoginState& state);

    SettingsServices m_services;
    LoginState m_state;
    Switch* m_switch;
    QWidget* m_approvalRow = nullptr;
    QLabel* m_approvalLabel = nullptr;
    QLabel* m_error;
};

} // namespace sayloft
