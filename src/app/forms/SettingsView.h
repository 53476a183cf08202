#pragma once

#include "forms/SettingsSections.h"

#include <QTimer>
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
// Save: every control writes the settings at once. While it is shown, a poll every 1.5 s renews the
// permissions and the login item's status without ever waiting for the accessibility bus. Main
// thread; the dashboard makes a new one each time the Settings page is shown and deletes it when
// another page is.
class SettingsView final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kPollMs = 1500;
    static constexpr int kMinimumWidth = 520;
    static constexpr int kMinimumHeight = 500;
    static constexpr int kIdealWidth = 560;
    static constexpr int kIdealHeight = 680;

    explicit SettingsView(const SettingsServices& services, QWidget* parent = nullptr);
    ~SettingsView() override;

    QSize sizeHint() const override { return { kIdealWidth, kIdealHeight }; }

    // One poll: asks for the trust flag again (its answer shows when it comes), and shows the
    // capture permission and the login item's status as they are now.
    void pollTick();
    bool isPolling() const { return m_poll.isActive(); }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void showPermissions();

    SettingsServices m_services;
    bool m_screenRecording;
    bool m_consentKept; // the desktop keeps the user's yes to sharing the screen
    bool m_screenRefused; // the user refused to share the screen in this run
    QTimer m_poll;
    PermissionsSection* m_permissions;
    GeneralSection* m_general;
};

} // namespace sayloft
