#pragma once

#include "desktop/DesktopSettings.h"

#include <QDBusConnection>
#include <QDBusMessage>

namespace sayloft {

// The desktop settings portal (org.freedesktop.portal.Settings) on the session bus: reduce motion
// is GNOME's "enable-animations" turned off, the colour scheme is the portal's
// "org.freedesktop.appearance" "color-scheme". Starts with the answers of no portal (motion on, no
// preference), asks both values without waiting and follows SettingChanged; a missing or silent
// portal leaves the defaults. Main thread.
class PortalDesktopSettings final : public DesktopSettings
{
    Q_OBJECT

public:
    static constexpr const char* kService = "org.freedesktop.portal.Desktop";
    static constexpr const char* kPath = "/org/freedesktop/portal/desktop";
    static constexpr const char* kInterface = "org.freedesktop.portal.Settings";
    static constexpr const char* kInterfaceNamespace = "org.gnome.desktop.interface";
    static constexpr const char* kAnimationsKey = "enable-animations";
    static constexpr const char* kAppearanceNamespace = "org.freedesktop.appearance";
    static constexpr const char* kColorSchemeKey = "color-scheme";

    explicit PortalDesktopSettings(QDBusConnection bus = QDBusConnection::sessionBus());

    bool reduceMotion() const override { return m_reduceMotion; }
    ColorScheme colorScheme() const override { return m_colorScheme; }

private slots:
    // SettingChanged(namespace, key, value); the value arrives as a variant.
    void settingChanged(const QDBusMessage& message);

private:
    void read(const QString& nameSpace, const QString& key);
    void apply(const QString& nameSpace, const QString& key, const QVariant& value);

    QDBusConnection m_bus;
    bool m_reduceMotion = false;
    ColorScheme m_colorScheme = ColorScheme::NoPreference;
};

} // namespace sayloft
