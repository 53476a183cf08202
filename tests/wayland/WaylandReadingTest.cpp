// Reading in a Wayland session: the program's coordinator on its real desktop services, in a
// headless sway with Xwayland, reads a native GTK 3 text view (the focused application as the
// accessibility bus names it): its highlight alone, else from its text cursor on, when asked to
// read and when the reading key is held through the desktop's GlobalShortcuts portal; and it never
// reads the X11 (Xwayland) window that the X server's pointer rests on while the user works in the
// native window.

#include "AtSpiTestSession.h"
#include "DesktopReader.h"
#include "ScriptedPortal.h"
#include "Sway.h"
#include "VirtualPointer.h"
#include "ax/AtSpiAccessibilityBackend.h"
#include "capture/X11WindowCapture.h"
#include "session/SessionKind.h"
#include "Clock.h"
#include "KeyCommandOrder.h"

#include <QProcess>
#include <algorithm>
#include <gtest/gtest.h>

namespace sayloft::test {
namespace {

const QString kNativeText = QStringLiteral("Apples grow on the old tree behind the barn.\n"
                                           "Rivers carry the melted snow down to the valley.\n"
                                           "Lanterns light the harbour when the boats come home.");
const QString kX11Text = QStringLiteral("Stale pointer window about copper kettles.");

QString joined(const std::vector<std::string>& texts)
{
    QStringList words;
    for (const std::string& text : texts)
        words += wordsOf(QString::fromStdString(text));
    return words.join(QLatin1Char(' '));
}

class WaylandReading : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(currentSessionKind(), SessionKind::Wayland) << "run through run-in-sway.sh";
        session = std::make_unique<AtSpiTestSession>();
        ASSERT_TRUE(session->error().isEmpty()) << session->error().toStdString();
        // The X11 window first, then the native one, which sway then focuses.
        x11 = start(QStringLiteral("x11"), QStringLiteral("Kettles"), kX11Text);
        ASSERT_TRUE(x11);
        native = start(QStringLiteral("wayland"), QStringLiteral("Orchard"), kNativeText);
        ASSERT_TRUE(native);
        // sway may learn the window's title a moment after the window shows.
        ASSERT_TRUE(
            AtSpiTestSession::waitUntil([] { return swaymsg({ QStringLiteral("[title=\"Orchard\"] focus") }).has_value(); }));
        // The X server's pointer rests on the X11 window, as after the user last left it there.
        ASSERT_TRUE(xdotool({ QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("Kettles"),
            QStringLiteral("mousemove"), QStringLiteral("--window"), QStringLiteral("%1"), QStringLiteral("40"),
            QStringLiteral("20") }));
        // The accessibility bus says the native program has the keyboard.
        AtSpiAccessibilityBackend backend;
        ASSERT_TRUE(AtSpiTestSession::waitUntil([&] {
            const auto pid = backend.focusedApplicationPid();
            return pid.ok() && pid.value() == native->pid();
        }));
    }

    std::unique_ptr<TestProgram> start(const QString& backend, const QString& title, const QString& text)
    {
        QProcessEnvironment environment = session->programEnvironment();
        environment.insert(QStringLiteral("GDK_BACKEND"), backend);
        auto program = std::make_unique<TestProgram>(QStringLiteral("/usr/bin/python3"),
            QStringList { QStringLiteral(SAYLOFT_WAYLAND_TEXT_WINDOW), title, text }, environment);
        if (program->readLine(20000) != QLatin1String("ready"))
            return nullptr;
        return program;
    }

    std::unique_ptr<DesktopReader> read(const std::string& endState)
    {
        auto reader = std::make_unique<DesktopReader>(DesktopReader::Options { .audioSpeed = 10.0 });
        EXPECT_TRUE(reader->error().isEmpty()) << reader->error().toStdString();
        reader->coordinator().activate(std::nullopt, false);
        EXPECT_TRUE(reader->waitForState(endState, 60000)) << endState;
        return reader;
    }

    std::unique_ptr<AtSpiTestSession> session;
    std::unique_ptr<TestProgram> x11;
    std::unique_ptr<TestProgram> native;
};

TEST_F(WaylandReading, TheXServerKnowsThePointerIsNotWhereTheUserWorks)
{
    X11WindowCapture capture;
    EXPECT_FALSE(capture.isPointerOnActiveWindow());
}

TEST_F(WaylandReading, ReadsTheHighlightOfTheFocusedNativeWindowAlone)
{
    const int start = kNativeText.indexOf(QStringLiteral("Rivers"));
    const int end = kNativeText.indexOf(QLatin1Char('\n'), start);
    ASSERT_EQ(native->command(QStringLiteral("select %1 %2").arg(start).arg(end)), QStringLiteral("ok"));
    auto reader = read("Finished selection");
    EXPECT_EQ(joined(reader->renderedTexts()).toStdString(),
        wordsOf(kNativeText.mid(start, end - start)).join(QLatin1Char(' ')).toStdString());
}

TEST_F(WaylandReading, ReadsTheFocusedNativeWindowFromItsTextCursorOn)
{
    // Inside "carry": the reading starts at the word's beginning.
    const int caret = kNativeText.indexOf(QStringLiteral("carry")) + 2;
    ASSERT_EQ(native->command(QStringLiteral("caret %1").arg(caret)), QStringLiteral("ok"));
    auto reader = read("Finished available document");
    const QString rest = kNativeText.mid(kNativeText.indexOf(QStringLiteral("carry")));
    EXPECT_EQ(joined(reader->renderedTexts()).toStdString(), wordsOf(rest).join(QLatin1Char(' ')).toStdString());
    EXPECT_FALSE(joined(reader->renderedTexts()).contains(QStringLiteral("kettles")));
}

// With a pointer on the seat, a reading asked for starts at the word under it: sway copies its screen
// and says where the pointer is, the pointed words are recognised in the copy and found in the
// native window's text, which is read on from there (its text cursor stays at its start).
TEST_F(WaylandReading, ReadsTheNativeWindowFromThePointedWordOn)
{
    const VirtualPointer device;
    ASSERT_TRUE(device.isReady());
    const int word = kNativeText.indexOf(QStringLiteral("melted"));
    const std::optional<ScreenPoint> place
        = placeOnScreen(QStringLiteral("Orchard"), native->command(QStringLiteral("place %1").arg(word + 2)));
    ASSERT_TRUE(place.has_value());
    ASSERT_TRUE(placePointer(*place));
    auto reader = read("Finished available document");
    EXPECT_EQ(joined(reader->renderedTexts()).toStdString(),
        wordsOf(kNativeText.mid(word)).join(QLatin1Char(' ')).toStdString());
}

// The reading key held through the desktop's GlobalShortcuts portal: a portal scripted on the
// session's own bus (made for this run alone, with the tests' configuration, which starts no
// installed portal that could take the name first) sends Activated, and Deactivated on release.
class WaylandPortalKey : public WaylandReading
{
protected:
    void SetUp() override
    {
        WaylandReading::SetUp();
        if (HasFatalFailure())
            return;
        portal = std::make_unique<ScriptedPortal>(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"));
        ASSERT_TRUE(portal->publish()) << "another desktop portal holds the name";
        portal->setTriggers({ { QStringLiteral("reading-key"), QStringLiteral("`") } });
    }

    // The program with its keys bound through the portal; its audio plays at `audioSpeed`.
    std::unique_ptr<DesktopReader> startReader(double audioSpeed)
    {
        auto reader = std::make_unique<DesktopReader>(DesktopReader::Options { .audioSpeed = audioSpeed });
        EXPECT_TRUE(reader->error().isEmpty()) << reader->error().toStdString();
        if (!reader->error().isEmpty())
            return reader;
        const std::size_t bound = portal->bindCalls().size();
        reader->registerHotkeys();
        EXPECT_TRUE(AtSpiTestSession::waitUntil([&] { return portal->bindCalls().size() > bound; }))
            << "the program never bound its keys";
        EXPECT_TRUE(AtSpiTestSession::waitUntil([&] { return !reader->coordinator().hotkeyProblem(); }));
        return reader;
    }

    void press() { portal->activate(QStringLiteral("reading-key")); }
    void release() { portal->deactivate(QStringLiteral("reading-key")); }

    std::unique_ptr<ScriptedPortal> portal;
};

// Held until the reading ends: a highlight is read alone; a text cursor inside a word starts the
// reading at that word, and it runs on to the end of the text.
TEST_F(WaylandPortalKey, AHeldKeyReadsTheHighlightAloneElseFromTheTextCursorOn)
{
    const int rivers = kNativeText.indexOf(QStringLiteral("Rivers"));
    const int riversEnd = kNativeText.indexOf(QLatin1Char('\n'), rivers);
    const int carry = kNativeText.indexOf(QStringLiteral("carry"));
    const struct
    {
        const char* name;
        QString command;
        std::string end;
        QString read;
    } cases[] = {
        { "a highlight", QStringLiteral("select %1 %2").arg(rivers).arg(riversEnd), "Finished selection",
            kNativeText.mid(rivers, riversEnd - rivers) },
        { "the text cursor inside \"carry\"", QStringLiteral("caret %1").arg(carry + 2), "Finished available document",
            kNativeText.mid(carry) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(native->command(c.command), QStringLiteral("ok"));
        auto reader = startReader(10.0);
        press();
        EXPECT_TRUE(reader->waitForState(c.end, 60000)) << c.end;
        release();
        EXPECT_EQ(joined(reader->renderedTexts()).toStdString(), wordsOf(c.read).join(QLatin1Char(' ')).toStdString());
        EXPECT_GT(reader->soundingFrames(), 0U);
    }
}

// Released while the reading runs: the reading stops there and no more sound is played.
TEST_F(WaylandPortalKey, ReleasingTheKeyStopsTheReading)
{
    ASSERT_EQ(native->command(QStringLiteral("caret 0")), QStringLiteral("ok"));
    auto reader = startReader(1.0);
    press();
    ASSERT_TRUE(AtSpiTestSession::waitUntil([&] { return reader->soundingFrames() > 0; }, 30000))
        << "nothing was heard while the key was held";
    release();
    ASSERT_TRUE(reader->waitForState("Stopped"));
    const std::size_t framesAtStop = reader->audio().output().size();
    runFor(300);
    EXPECT_EQ(reader->audio().output().size(), framesAtStop);
    ASSERT_FALSE(reader->renderedTexts().empty());
    EXPECT_TRUE(QString::fromStdString(reader->renderedTexts().front()).startsWith(QStringLiteral("Apples")));
    const std::vector<std::string>& states = reader->states();
    EXPECT_EQ(std::count(states.begin(), states.end(), "Finished available document"), 0);
}

// The hold and tap gesture as the desktop tells the key, by the portal's Activated and Deactivated
// and by the press and release commands a sway binding runs: held, the reading is heard and stops
// at release; a double tap keeps reading after its release; a single tap reads nothing; and a press
// whose release never comes is ended by the next press, which with its own quick release stops the
// reading instead of holding it on for good.
TEST_F(WaylandPortalKey, TheGestureFromThePortalAndFromTheCommands)
{
    enum class Source { Portal, Commands };
    enum class Gesture { Hold, DoubleTap, Tap, LostRelease };
    const struct
    {
        const char* name;
        Source source;
        Gesture gesture;
    } cases[] = {
        { "portal: hold", Source::Portal, Gesture::Hold },
        { "portal: double tap", Source::Portal, Gesture::DoubleTap },
        { "portal: tap", Source::Portal, Gesture::Tap },
        { "portal: a Deactivated that never comes", Source::Portal, Gesture::LostRelease },
        { "commands: hold", Source::Commands, Gesture::Hold },
        { "commands: double tap", Source::Commands, Gesture::DoubleTap },
        { "commands: tap", Source::Commands, Gesture::Tap },
        { "commands: a release command that never comes", Source::Commands, Gesture::LostRelease },
    };
    ASSERT_EQ(native->command(QStringLiteral("caret 0")), QStringLiteral("ok"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto reader = startReader(1.0);
        if (HasFatalFailure())
            return;
        const auto key = [&](bool down) {
            if (c.source == Source::Portal) {
                down ? press() : release();
                return;
            }
            reader->coordinator().readingKeyCommand(
                down ? KeyCommandOrder::Transition::Press : KeyCommandOrder::Transition::Release,
                SteadyClock().now());
        };
        const auto heard = [&] {
            return AtSpiTestSession::waitUntil([&] { return reader->soundingFrames() > 0; }, 30000);
        };
        // Whether sound still plays: more frames over half a second.
        const auto playing = [&] {
            const std::size_t before = reader->audio().output().size();
            runFor(500);
            return reader->audio().output().size() > before;
        };
        switch (c.gesture) {
        case Gesture::Hold:
            key(true);
            ASSERT_TRUE(heard()) << "nothing was heard while the key was held";
            key(false);
            EXPECT_TRUE(reader->waitForState("Stopped"));
            EXPECT_FALSE(playing());
            break;
        case Gesture::DoubleTap:
            key(true);
            runFor(50);
            key(false);
            runFor(100);
            key(true);
            runFor(50);
            key(false);
            ASSERT_TRUE(heard()) << "the double tap read nothing";
            runFor(1000);
            EXPECT_TRUE(playing()) << "the reading stopped after the double tap's release";
            EXPECT_TRUE(reader->coordinator().gesture().isLatched());
            break;
        case Gesture::Tap:
            key(true);
            runFor(50);
            key(false);
            runFor(1500);
            EXPECT_EQ(reader->soundingFrames(), 0U) << "a single tap made a sound";
            break;
        case Gesture::LostRelease:
            key(true);
            ASSERT_TRUE(heard());
            // Past the portal's time for a repeat: the key's next sign is a new press.
            runFor(1500);
            EXPECT_TRUE(playing()) << "held on, as far as the program knows";
            key(true);
            runFor(50);
            key(false);
            EXPECT_TRUE(reader->waitForState("Stopped"));
            runFor(500);
            EXPECT_FALSE(playing()) << "the press after the lost release did not stop the reading";
            break;
        }
    }
}

// The read command and the toggle-read shortcut start a reading, and pressed while it goes on,
// stop it; pressed again, they read anew.
TEST_F(WaylandPortalKey, TheToggleReadShortcutAndTheReadCommandStopAReadingThatGoesOn)
{
    ASSERT_EQ(native->command(QStringLiteral("caret 0")), QStringLiteral("ok"));
    portal->setTriggers({ { QStringLiteral("reading-key"), QStringLiteral("`") },
        { QStringLiteral("read"), QStringLiteral("Shift+Super+R") } });
    for (const bool byShortcut : { true, false }) {
        SCOPED_TRACE(byShortcut ? "the toggle-read shortcut" : "the read command");
        auto reader = startReader(1.0);
        if (HasFatalFailure())
            return;
        const auto toggle = [&] {
            if (byShortcut) {
                portal->activate(QStringLiteral("read"));
                portal->deactivate(QStringLiteral("read"));
            } else {
                reader->coordinator().toggleReading();
            }
        };
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round == 0 ? "first press" : "pressed again");
            const std::size_t before = reader->soundingFrames();
            toggle();
            ASSERT_TRUE(AtSpiTestSession::waitUntil([&] { return reader->soundingFrames() > before; }, 30000))
                << "nothing was read";
            // Past the shortcut's guard against a bouncing key.
            runFor(400);
            toggle();
            ASSERT_TRUE(AtSpiTestSession::waitUntil([&] { return !reader->coordinator().isReadingGoing(); }, 10000))
                << "the second press did not stop the reading";
            const std::size_t atStop = reader->audio().output().size();
            runFor(500);
            EXPECT_EQ(reader->audio().output().size(), atStop);
        }
    }
}

} // namespace
} // namespace sayloft::test
