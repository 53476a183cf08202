#include "shell/MprisPlayer.h"

#include "CoordinatorHarness.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace sayloft::test {
namespace {

// One application (pid 200) whose window holds a text area, the pointer on its first paragraph.
constexpr const char* kReaderApp = R"({"applications": [{"pid": 200, "title": "Reader", "children": [
    {"id": "readerWindow", "role": "AXWindow", "frame": [0, 0, 800, 600], "children": [
        {"id": "page", "role": "AXTextArea", "frame": [100, 100, 600, 400],
         "value": "First paragraph tells a long story about the harbour and its boats. It goes on and on.\n\nSecond paragraph follows it with more about the town and the hills.\n",
         "text": {"grid": {"charWidth": 10, "lineHeight": 20}}}]}]}]})";

// Records the player's PropertiesChanged signals as another program on the bus sees them.
class ChangeRecorder : public QObject
{
    Q_OBJECT

public:
    std::vector<QVariantMap> changes;

public slots:
    void changed(const QString& interfaceName, const QVariantMap& properties, const QStringList&)
    {
        if (interfaceName == "org.mpris.MediaPlayer2.Player")
            changes.push_back(properties);
    }
};

// The media player on the coordinator's doubles and the suite's private session bus (each run goes
// through dbus-run-session); the desktop's side is played by gdbus, a separate program.
class MprisPlayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "the suite runs under dbus-run-session";
        h.loadAccessibilityJson(kReaderApp);
        h.addWindow(200, ScreenRect(0, 0, 800, 600), "com.example.Reader", QStringLiteral("Reader"));
        h.capture.setPointer(ScreenPoint { 105, 110 });
        h.start();
        player = std::make_unique<MprisPlayer>(h.coordinator(), QDBusConnection::sessionBus());
        ASSERT_TRUE(m_desktop.isConnected());
        ASSERT_TRUE(m_desktop.connect(QString(), MprisPlayer::kObjectPath, "org.freedesktop.DBus.Properties",
            "PropertiesChanged", &recorder, SLOT(changed(QString, QVariantMap, QStringList))));
    }

    void TearDown() override { QDBusConnection::disconnectFromBus("desktop"); }

    // Runs gdbus on the player's object and returns what it printed; empty when it failed. The
    // event loop turns meanwhile, so that the player can answer.
    QString gdbus(const QStringList& call)
    {
        QProcess run;
        QSignalSpy finished(&run, &QProcess::finished);
        run.start("gdbus",
            QStringList { "call", "--session", "--dest", MprisPlayer::kServiceName, "--object-path",
                MprisPlayer::kObjectPath, "--method" }
                + call);
        if (!finished.wait(20000) || run.exitCode() != 0) {
            return {};
        }
        h.settle();
        return QString::fromUtf8(run.readAllStandardOutput()).trimmed();
    }
    QString property(const QString& name)
    {
        return gdbus({ "org.freedesktop.DBus.Properties.Get", "org.mpris.MediaPlayer2.Player", name });
    }

    bool onTheBus()
    {
        return QDBusConnection::sessionBus().interface()->isServiceRegistered(MprisPlayer::kServiceName);
    }
    // The desktop's bus connection has seen every signal sent so far once a call through it returns.
    void syncDesktop()
    {
        m_desktop.call(QDBusMessage::createMethodCall(
                           "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId"),
            QDBus::Block, 5000);
        h.settle();
    }

    bool reading()
    {
        return h.advanceUntil([&] { return h.coordinator().state().statusText() == "Reading"; }, 5);
    }

    CoordinatorHarness h;
    std::unique_ptr<MprisPlayer> player;
    ChangeRecorder recorder;

private:
    QDBusConnection m_desktop = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "desktop");
};

TEST_F(MprisPlayerTest, IsOnTheBusOnlyWhileAReadingRuns)
{
    EXPECT_FALSE(onTheBus());
    h.coordinator().activate(std::nullopt, false);
    ASSERT_TRUE(reading());
    EXPECT_TRUE(onTheBus());
    EXPECT_EQ(property("PlaybackStatus"), "(<'Playing'>,)");
    EXPECT_EQ(gdbus({ "org.freedesktop.DBus.Properties.Get", "org.mpris.MediaPlayer2", "Identity" }), "(<'Sayloft'>,)");

    const struct
    {
        const char* property;
        const char* value;
    } fixed[] = {
        { "CanGoNext", "(<false>,)" },
        { "CanGoPrevious", "(<false>,)" },
        { "CanPlay", "(<true>,)" },
        { "CanPause", "(<true>,)" },
        { "CanControl", "(<true>,)" },
    };
    for (const auto& entry : fixed) {
        EXPECT_EQ(property(entry.property), entry.value) << entry.property;
    }
    const QString metadata = property("Metadata");
    EXPECT_TRUE(metadata.contains("'mpris:trackid': <objectpath '/com/sayloft/app/reading/1'>"))
        << metadata.toStdString();
    EXPECT_TRUE(metadata.contains("'xesam:title': <'Reader — First paragraph tells a long story about the…'>"))
        << metadata.toStdString();

    EXPECT_EQ(gdbus({ "org.mpris.MediaPlayer2.Player.Stop" }), "()");
    EXPECT_EQ(h.coordinator().state().statusText(), "Stopped");
    EXPECT_FALSE(onTheBus());
    syncDesktop();
    ASSERT_FALSE(recorder.changes.empty());
    EXPECT_EQ(recorder.changes.back().value("PlaybackStatus").toString(), "Stopped");
    // Nothing of the read text reaches the log.
    for (const auto& line : h.logger.lines()) {
        EXPECT_EQ(line.message.find("harbour"), std::string::npos) << line.message;
    }

    // The next reading is a track of its own.
    h.coordinator().activate(std::nullopt, false);
    ASSERT_TRUE(reading());
    EXPECT_TRUE(property("Metadata").contains("/com/sayloft/app/reading/2"));
}

TEST_F(MprisPlayerTest, PausesResumesAndSaysSo)
{
    h.coordinator().activate(std::nullopt, false);
    ASSERT_TRUE(reading());
    const struct
    {
        const char* method;
        const char* status; // the reading's, then the player's
        const char* playback;
    } steps[] = {
        { "Pause", "Paused", "Paused" },
        { "Pause", "Paused", "Paused" },
        { "Play", "Reading", "Playing" },
        { "Play", "Reading", "Playing" },
        { "PlayPause", "Paused", "Paused" },
        { "PlayPause", "Reading", "Playing" },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.method);
        recorder.changes.clear();
        EXPECT_EQ(gdbus({ QStringLiteral("org.mpris.MediaPlayer2.Player.") + step.method }), "()");
        EXPECT_EQ(h.coordinator().state().statusText(), step.status);
        EXPECT_EQ(property("PlaybackStatus"), QStringLiteral("(<'%1'>,)").arg(step.playback));
        syncDesktop();
        if (!recorder.changes.empty()) {
            EXPECT_EQ(recorder.changes.back().value("PlaybackStatus").toString(), step.playback);
        }
    }
    // Each change of the status was announced once.
    recorder.changes.clear();
    gdbus({ "org.mpris.MediaPlayer2.Player.Pause" });
    syncDesktop();
    ASSERT_EQ(recorder.changes.size(), 1u);
    EXPECT_EQ(recorder.changes.front().value("PlaybackStatus").toString(), "Paused");

    // The reading ends on its own: the player says it stopped and leaves the bus.
    gdbus({ "org.mpris.MediaPlayer2.Player.Play" });
    ASSERT_TRUE(h.advanceUntil([&] { return !h.coordinator().state().isActive(); }, 120, 0.05));
    EXPECT_FALSE(onTheBus());
}

} // namespace
} // namespace sayloft::test

#include "MprisPlayerTest.moc"
