#pragma once

#include "forms/SettingsSections.h"

#include <QWidget>

namespace sayloft {

class DiagnosticsSection;
class GeneralSection;
class PermissionsSection;
class PrivacySection;
class ReadingSection;
class ShortcutsSection;
class VoicePaceSection;

// The Settings page's form: seven sections in a fixed order ("Permissions", "General", "Voice &
// pace", "Shortcuts", "Privacy", "What gets read", "Feedback & diagnostics") on paper. There is no
// Save: every control writes the settings at once. The permissions follow the accessibility flag's
// announcements, never waiting for the accessibility bus; they and the login item's status are read
// again each time the form is shown. It keeps no timer. Main thread; the dashboard makes a new one
// each time the Settings page is shown and deletes it when another page is.
class SettingsView final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMinimumWidth = 520;
    static constexpr int kMinimumHeight = 500;
    static constexpr int kIdealWidth = 560;
    static constexpr int kIdealHeight = 680;

    explicit SettingsView(const SettingsServices& services, QWidget* parent = nullptr);
    ~SettingsView() override;

    QSize sizeHint() const override { return { kIdealWidth, kIdealHeight }; }

    // Shows the permissions and the login item's status as they are now, the trust flag as last
    // heard; asks the bus for the flag again, whose answer shows when it comes.
    void showState();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void showPermissions();

    SettingsServices m_services;
    bool m_screenRecording;
    PermissionsSection* m_permissions;
    GeneralSection* m_general;
};

} // namespace sayloft
