#include "shell/selftest/SelfTestMode.h"

#include "AsyncTestSupport.h"
#include "ScriptedSelfTestParts.h"
#include "common/Scheduler.h"
#include "shell/FakeDesktop.h"
#include "shell/selftest/SelfTest.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

namespace sayloft {
namespace {

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

// One run of the mode on `desktop`'s probes, on a manual clock: its status, what it printed and
// what it logged.
struct ModeRun
{
    int status = 1;
    std::string out;
    std::string log;
};

ModeRun runMode(test::FakeDesktop& desktop)
{
    EnvironmentProbes probes = desktop.probes();
    ManualClock clock;
    ManualScheduler scheduler(clock);
    test::ScriptedSelfTestParts parts(clock);
    std::ostringstream out;
    std::ostringstream log;
    const int status = SelfTestMode::run(*QCoreApplication::instance(), probes, { parts, clock, scheduler, out, log });
    return { status, out.str(), log.str() };
}

// The report of a missing service goes to the log before the self test; what the self test prints
// and its status stay as they are without the report.
TEST(SelfTestMode, ReportsEachMissingServiceWithItsFixAndLeavesTheTestAlone)
{
    std::string reference;
    {
        ManualClock clock;
        ManualScheduler scheduler(clock);
        test::ScriptedSelfTestParts parts(clock);
        std::ostringstream out;
        std::ostringstream log;
        const auto outcome = test::awaitTask(SelfTest::run({ parts, clock, scheduler, out, log }));
        ASSERT_EQ(outcome.value, 0);
        reference = out.str();
    }

    const struct
    {
        const char* name;
        std::function<void(test::FakeDesktop&)> breakIt;
        std::size_t line;
        std::string expected;
    } cases[] = {
        { "nothing missing", [](test::FakeDesktop&) {}, 0, test::kWorkingDesktopReport[0] },
        { "accessibility", [](test::FakeDesktop& d) { d.accessibility.setEnabled(false); }, 0,
            "check accessibility: problem: the accessibility bus does not answer or accessibility is off "
            "(org.a11y.Status IsEnabled) — fix: install at-spi2-core; `gsettings set org.gnome.desktop.interface "
            "toolkit-accessibility true`, then restart the applications to be read (or the tray's \"Accessibility: "
            "Off — Turn On…\")" },
        { "x11 display", [](test::FakeDesktop& d) { d.capture.setDisplayAvailable(false); }, 1,
            "check x11-capture: problem: no X11 display (DISPLAY is unset or cannot be opened) — fix: log in to an "
            "X11 session (\"GNOME on Xorg\")" },
        { "tesseract data", [](test::FakeDesktop& d) { d.recognizer.setSupportedLanguages({}); }, 2,
            "check tesseract: problem: no language data for eng — fix: `sudo apt-get install tesseract-ocr-eng`" },
        { "espeak-ng voices", [](test::FakeDesktop& d) { d.synthesizer.setVoices({}, ""); }, 3,
            "check espeak-ng: problem: no voices installed — fix: `sudo apt-get install espeak-ng-data`" },
        { "audio device", [](test::FakeDesktop& d) { d.audio.setHasDevice(false); }, 4,
            "check audio: problem: no default audio output: speech plays into the null sink, unheard — fix: start "
            "PipeWire or PulseAudio (`pactl info`)" },
        { "keyring", [](test::FakeDesktop& d) { d.keychain.setAvailable(false); }, 5,
            "check keyring: problem: no secret service answers on the session bus within 2 s — fix: install "
            "gnome-keyring and unlock the login keyring; without it an ElevenLabs key cannot be saved" },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        test::FakeDesktop desktop;
        entry.breakIt(desktop);
        const ModeRun run = runMode(desktop);

        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, reference);
        std::vector<std::string> expected = test::kWorkingDesktopReport;
        expected[entry.line] = entry.expected;
        std::vector<std::string> logged = linesOf(run.log);
        ASSERT_EQ(logged.size(), expected.size() + 1);
        EXPECT_TRUE(logged.back().starts_with("selftest: 15 recognitions took ")) << logged.back();
        logged.pop_back();
        EXPECT_EQ(logged, expected);
    }
}

// In a Wayland session whose desktop does not show the pointer reading at it cannot work: the
// report says so and the self test, whose own checks all pass, does not end OK.
TEST(SelfTestMode, AWaylandSessionThatReadsTheFocusedTextFailsTheSelfTest)
{
    test::FakeDesktop desktop;
    desktop.session.isWayland = true;
    desktop.session.route = ReadingRoute::Focus;
    const ModeRun run = runMode(desktop);
    EXPECT_EQ(run.status, 1);
    const std::vector<std::string> lines = linesOf(run.out);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2],
        "FAIL reading at the pointer: this Wayland desktop shows the pointer only over windows of X11 programs; "
        "Sayloft reads the focused text instead (log in to an X11 session to read at the pointer)");
    EXPECT_EQ(lines.back(), "SELFTEST FAILED (1)");
    EXPECT_NE(run.log.find("check x11-capture: problem: a Wayland session"), std::string::npos);
}

// The loop turns while the calibration is measured, and the mode returns the verdict's status.
TEST(SelfTestMode, RunsTheEventLoopUntilTheCalibrationEnds)
{
    test::FakeDesktop desktop;
    EnvironmentProbes probes = desktop.probes();
    ManualClock clock;
    TimerScheduler scheduler;
    test::ScriptedSelfTestParts parts(clock);
    parts.voices = 0;
    parts.paces.reset();
    // Ends the calibration from the event loop, once the mode turns it.
    QTimer::singleShot(0, [&] { parts.finishCalibration(test::ScriptedSelfTestParts::risingPaces()); });
    std::ostringstream out;
    std::ostringstream log;
    const int status = SelfTestMode::run(*QCoreApplication::instance(), probes, { parts, clock, scheduler, out, log });
    EXPECT_EQ(status, 1);
    EXPECT_EQ(linesOf(out.str()).back(), "SELFTEST FAILED (1)");
}

// Where the desktop shows the screen and the pointer (its screen sharing, or the compositor as sway
// does), reading at the pointer works: no check and no verdict sends the user to an X11 session.
TEST(SelfTestMode, AWaylandSessionThatShowsThePointerPasses)
{
    for (const bool compositor : { false, true }) {
        SCOPED_TRACE(compositor);
        test::FakeDesktop desktop;
        desktop.session.isWayland = true;
        desktop.session.route = ReadingRoute::ScreenCast;
        desktop.session.compositorScreen = compositor;
        const ModeRun run = runMode(desktop);
        EXPECT_EQ(run.status, 0) << run.out;
        EXPECT_EQ(run.out.find("X11 session"), std::string::npos) << run.out;
        EXPECT_EQ(run.log.find("X11 session"), std::string::npos) << run.log;
        EXPECT_NE(run.log.find(compositor ? "check x11-capture: ok (a Wayland session: the compositor shows"
                                          : "check x11-capture: ok (a Wayland session: the screen and the pointer "
                                            "through the desktop's screen sharing)"),
            std::string::npos)
            << run.log;
    }
}

} // namespace
} // namespace sayloft
