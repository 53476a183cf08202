// Reading at the pointer where the pointed words stand in more than one place on screen, in a
// headless sway whose compositor says which window is under the pointer: only the pointed window's
// text is ever read (from its application's text where the words stand there once, else by
// recognising that window alone), never the window beside it; and a change of the monitor's scale
// while the program runs is followed by the next reading's copy of the screen.

#include "AtSpiTestSession.h"
#include "DesktopReader.h"
#include "Sway.h"
#include "VirtualPointer.h"
#include "capture/ScreenCastCapture.h"
#include "session/SessionKind.h"
#include "shell/AppServices.h"

#include <gtest/gtest.h>

namespace sayloft::test {
namespace {

// The same line in both windows' texts: the pointed words cannot tell the windows apart.
const QString kShared = QStringLiteral("The causeway floods at high tide twice a day.");
const QString kOrchardLine = QStringLiteral("Apples grow on the old tree behind the barn.");
const QString kLighthouseLine = QStringLiteral("The lighthouse keeper rows across at dawn.");
const QString kKettlesLine = QStringLiteral("Copper kettles hang above the cold stove.");
const QString kSwansLine = QStringLiteral("Seven silver swans swam past the mill.");

QString joined(const std::vector<std::string>& texts)
{
    QStringList words;
    for (const std::string& text : texts)
        words += wordsOf(QString::fromStdString(text));
    return words.join(QLatin1Char(' ')).toLower();
}

class PointedWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(currentSessionKind(), SessionKind::Wayland) << "run through run-in-sway.sh";
        session = std::make_unique<AtSpiTestSession>();
        ASSERT_TRUE(session->error().isEmpty()) << session->error().toStdString();
        device = std::make_unique<VirtualPointer>();
        ASSERT_TRUE(device->isReady());
    }

    // A native GTK 3 text view titled `title` showing `text`, shown (sway tiles it beside the others).
    std::unique_ptr<TestProgram> open(const QString& title, const QString& text)
    {
        QProcessEnvironment environment = session->programEnvironment();
        environment.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("wayland"));
        auto program = std::make_unique<TestProgram>(QStringLiteral("/usr/bin/python3"),
            QStringList { QStringLiteral(SAYLOFT_WAYLAND_TEXT_WINDOW), title, text }, environment);
        if (program->readLine(20000) != QLatin1String("ready"))
            return nullptr;
        const QString criteria = QStringLiteral("[title=\"%1\"]").arg(title);
        if (!AtSpiTestSession::waitUntil([&] { return swaymsg({ criteria + QStringLiteral(" focus") }).has_value(); }))
            return nullptr;
        return program;
    }

    // Puts the pointer on the character at `offset` of the window's text.
    bool pointAt(TestProgram& window, const QString& title, int offset)
    {
        const std::optional<ScreenPoint> place
            = placeOnScreen(title, window.command(QStringLiteral("place %1").arg(offset)));
        return place && placePointer(*place);
    }

    // Reads once with `reader` and waits for the reading's end; the texts it spoke.
    std::vector<std::string> readOnce(DesktopReader& reader)
    {
        const std::size_t spoken = reader.renderedTexts().size();
        const auto ended
            = [&] { return std::count(reader.states().begin(), reader.states().end(), "Finished available document"); };
        const auto before = ended();
        reader.coordinator().activate(std::nullopt, false);
        EXPECT_TRUE(AtSpiTestSession::waitUntil([&] { return ended() > before; }, 60000))
            << "the reading did not end; states: " << (reader.states().empty() ? "" : reader.states().back());
        return std::vector<std::string>(
            reader.renderedTexts().begin() + std::ptrdiff_t(spoken), reader.renderedTexts().end());
    }

    std::unique_ptr<AtSpiTestSession> session;
    std::unique_ptr<VirtualPointer> device;
};

TEST_F(PointedWindow, OnlyThePointedWindowIsReadWhereItsWordsStandInTheWindowBesideToo)
{
    const struct
    {
        const char* name;
        QString pointedText; // the window on the left, pointed at on the last of its shared lines
        QString unread; // a word before the pointer in the pointed window
    } cases[] = {
        // Found once in the pointed window's text: read from there through that text.
        { "one document in two windows", kShared + QLatin1Char('\n') + kLighthouseLine, QString() },
        // Twice in the pointed window's text: that window alone is recognised, from the pointer on.
        { "a line repeated within the pointed window",
            kShared + QLatin1Char('\n') + kOrchardLine + QLatin1Char('\n') + kShared + QLatin1Char('\n')
                + kLighthouseLine,
            QStringLiteral("apples") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto pointedWindow = open(QStringLiteral("Causeway"), c.pointedText);
        ASSERT_TRUE(pointedWindow);
        // Opened last, the window beside has the keyboard and holds the shared line once.
        auto beside = open(
            QStringLiteral("Kitchen"), kShared + QLatin1Char('\n') + kKettlesLine + QLatin1Char('\n') + kSwansLine);
        ASSERT_TRUE(beside);
        ASSERT_EQ(focusedWindow(), QStringLiteral("Kitchen"));
        ASSERT_TRUE(pointAt(*pointedWindow, QStringLiteral("Causeway"), int(c.pointedText.lastIndexOf(kShared)) + 5));

        DesktopReader reader(DesktopReader::Options { .audioSpeed = 10.0 });
        ASSERT_TRUE(reader.error().isEmpty()) << reader.error().toStdString();
        const QString heard = joined(readOnce(reader));
        // From the pointed word, inside "causeway".
        EXPECT_TRUE(heard.startsWith(QStringLiteral("causeway floods"))) << heard.toStdString();
        EXPECT_TRUE(heard.contains(QStringLiteral("lighthouse"))) << heard.toStdString();
        for (const QString& other : { QStringLiteral("kettles"), QStringLiteral("swans") }) {
            EXPECT_FALSE(heard.contains(other))
                << other.toStdString() << " of the window beside: " << heard.toStdString();
        }
        if (!c.unread.isEmpty()) {
            EXPECT_FALSE(heard.contains(c.unread)) << heard.toStdString();
        }
    }
}

// With a second monitor, a reading at the pointer there after one on the first monitor reads the
// window pointed at there, not the window with the keyboard on the first. In a sway of its own
// (the "wayland.monitors" test): the second monitor stays for the rest of sway's run.
using TwoMonitorsReading = PointedWindow;
TEST_F(TwoMonitorsReading, TheMonitorThePointerIsOnIsReadAfterAReadingOnTheOther)
{
    const std::optional<TwoMonitors> monitors = addSecondMonitor();
    ASSERT_TRUE(monitors.has_value());
    ASSERT_TRUE(swaymsg({ QStringLiteral("focus"), QStringLiteral("output"), monitors->second }));
    auto far = open(QStringLiteral("Lighthouse"), kLighthouseLine);
    ASSERT_TRUE(far);
    ASSERT_TRUE(swaymsg({ QStringLiteral("focus"), QStringLiteral("output"), monitors->first }));
    auto near = open(QStringLiteral("Orchard"), kOrchardLine);
    ASSERT_TRUE(near);
    ASSERT_EQ(focusedWindow(), QStringLiteral("Orchard"));
    DesktopReader reader(DesktopReader::Options { .audioSpeed = 10.0 });
    ASSERT_TRUE(reader.error().isEmpty()) << reader.error().toStdString();

    ASSERT_TRUE(pointAt(*near, QStringLiteral("Orchard"), int(kOrchardLine.indexOf(QStringLiteral("old"))) + 1));
    const QString first = joined(readOnce(reader));
    EXPECT_TRUE(first.startsWith(QStringLiteral("old tree"))) << first.toStdString();
    ASSERT_TRUE(
        pointAt(*far, QStringLiteral("Lighthouse"), int(kLighthouseLine.indexOf(QStringLiteral("keeper"))) + 2));
    const QString heard = joined(readOnce(reader));
    EXPECT_TRUE(heard.startsWith(QStringLiteral("keeper rows"))) << heard.toStdString();
}

// sway's monitor scaled to 2 and back to 1 while the program runs: each next reading copies the
// monitor at its new size and starts at the pointed word.
TEST_F(PointedWindow, AScaleChangeIsFollowedByTheNextReadingsCopy)
{
    const QString text = kOrchardLine + QLatin1Char('\n') + kLighthouseLine + QLatin1Char('\n') + kSwansLine;
    auto window = open(QStringLiteral("Orchard"), text);
    ASSERT_TRUE(window);
    DesktopReader reader(DesktopReader::Options { .audioSpeed = 10.0 });
    ASSERT_TRUE(reader.error().isEmpty()) << reader.error().toStdString();
    ScreenCastCapture* screen = reader.services().ports().screenCast;
    ASSERT_NE(screen, nullptr);
    const int word = int(text.indexOf(QStringLiteral("keeper")));
    struct Restore
    {
        ~Restore()
        {
            swaymsg({ QStringLiteral("output"), QStringLiteral("*"), QStringLiteral("scale"), QStringLiteral("1") });
        }
    } restore;
    for (const int scale : { 1, 2, 1 }) {
        SCOPED_TRACE(scale);
        ASSERT_TRUE(swaymsg(
            { QStringLiteral("output"), QStringLiteral("*"), QStringLiteral("scale"), QString::number(scale) }));
        // The window is laid out anew at the new size before its text is placed: its word's place
        // lies on the monitor as it is now, and asking twice gives the same.
        const ScreenRect monitor(0, 0, 1280.0 / scale, 720.0 / scale);
        std::optional<ScreenPoint> last;
        ASSERT_TRUE(AtSpiTestSession::waitUntil([&] {
            const std::optional<ScreenPoint> place
                = placeOnScreen(QStringLiteral("Orchard"), window->command(QStringLiteral("place %1").arg(word + 2)));
            const bool settled = place && last && *place == *last && monitor.contains(*place);
            last = place;
            return settled;
        }));
        ASSERT_TRUE(placePointer(*last));
        const QString heard = joined(readOnce(reader));
        EXPECT_EQ(heard.toStdString(), wordsOf(text.mid(word)).join(QLatin1Char(' ')).toLower().toStdString());
        const std::vector<DisplayInfo> displays = screen->displays();
        ASSERT_FALSE(displays.empty());
        EXPECT_EQ(displays.front(), (DisplayInfo { monitor, float(scale) }));
    }
}

} // namespace
} // namespace sayloft::test
