/*
 * Tests PortalDesktopSettings against a stub settings portal published on the session bus. The
 * stub answers Read for the animations and colour-scheme keys. The tests emit SettingChanged to
 * check that the reader updates its values and emits changed, and ignores a value of the wrong
 * type. With no portal it keeps its defaults.
 */
#include "desktop/PortalDesktopSettings.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace sayloft {

// The settings portal, reduced to the two values the program reads: Read answers them wrapped in a
// variant as the portal does, and a test can announce a change.
class SettingsPortalStub : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    bool animations = false;
    // Starting values: animations off, and scheme 1, which the test expects to read as PreferDark.
    uint colorScheme = 1;

public slots:
    QDBusVariant Read(const QString& nameSpace, const QString& key)
    {
        if (nameSpace == "org.gnome.desktop.interface" && key == "enable-animations") {
            // Wrapped twice: the outer QDBusVariant is the reply type and the value inside is
            // itself a variant, as the portal sends it.
            return QDBusVariant(QVariant::fromValue(QDBusVariant(animations)));
        }
        if (nameSpace == "org.freedesktop.appearance" && key == "color-scheme") {
            return QDBusVariant(QVariant::fromValue(QDBusVariant(colorScheme)));
        }
        // Any other key answers an empty string.
        return QDBusVariant(QVariant::fromValue(QDBusVariant(QString())));
    }

signals:
    void SettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);
};

namespace {

class PortalDesktopSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_bus.isConnected()) << "the suite runs under dbus-run-session"; }
    void TearDown() override
    {
        // Unregistered so the next test starts with no portal on the bus, which
        // WithoutAPortalMotionStaysOn relies on.
        m_bus.unregisterService(PortalDesktopSettings::kService);
        m_bus.unregisterObject(PortalDesktopSettings::kPath);
    }
    void publish()
    {
        // Exports slots and signals, so Read can be called and SettingChanged reaches listeners.
        ASSERT_TRUE(m_bus.registerObject(PortalDesktopSettings::kPath, &m_portal,
            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
        ASSERT_TRUE(m_bus.registerService(PortalDesktopSettings::kService));
    }

    QDBusConnection m_bus = QDBusConnection::sessionBus();
    SettingsPortalStub m_portal;
};

TEST_F(PortalDesktopSettingsTest, ReadsBothValuesAndFollowsChanges)
{
    publish();
    // A connection of its own, as another process would have: the portal's replies and signals
    // cross the bus.
    QDBusConnection own = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "desktop-settings-reader");
    {
        PortalDesktopSettings settings(own);
        QSignalSpy changed(&settings, &DesktopSettings::changed);
        // The initial reads end in two changed signals here; the loop waits until both arrive or
        // five seconds pass without one.
        while (changed.count() < 2 && changed.wait(5000)) { }
        EXPECT_TRUE(settings.reduceMotion()) << "animations are off";
        EXPECT_EQ(settings.colorScheme(), ColorScheme::PreferDark);

        changed.clear();
        emit m_portal.SettingChanged(
            "org.gnome.desktop.interface", "enable-animations", QDBusVariant(QVariant::fromValue(true)));
        // The spy was cleared above, so this wait only succeeds on a changed signal caused by the
        // new value.
        ASSERT_TRUE(changed.wait(5000));
        EXPECT_FALSE(settings.reduceMotion());
        emit m_portal.SettingChanged("org.freedesktop.appearance", "color-scheme", QDBusVariant(QVariant(2u)));
        ASSERT_TRUE(changed.wait(5000));
        EXPECT_EQ(settings.colorScheme(), ColorScheme::PreferLight);
        // A value of the wrong type changes nothing.
        emit m_portal.SettingChanged(
            "org.gnome.desktop.interface", "enable-animations", QDBusVariant(QVariant(QString("no"))));
        // A wrong-typed value must not emit changed within 300 ms, and reduceMotion stays as it
        // was.
        EXPECT_FALSE(changed.wait(300));
        EXPECT_FALSE(settings.reduceMotion());
    }
    // The named connection is closed only after the inner scope has destroyed the settings object
    // that used it.
    QDBusConnection::disconnectFromBus("desktop-settings-reader");
}

TEST_F(PortalDesktopSettingsTest, WithoutAPortalMotionStaysOn)
{
    PortalDesktopSettings settings;
    QSignalSpy changed(&settings, &DesktopSettings::changed);
    // With no service registered, no change arrives in 500 ms and the defaults hold: motion on and
    // no colour preference.
    EXPECT_FALSE(changed.wait(500));
    EXPECT_FALSE(settings.reduceMotion());
    EXPECT_EQ(settings.colorScheme(), ColorScheme::NoPreference);
}

} // namespace
} // namespace sayloft

#include "PortalDesktopSettingsTest.moc"
