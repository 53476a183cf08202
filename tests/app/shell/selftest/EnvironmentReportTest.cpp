/*
 * Checks the environment report's lines against fake desktop services: the full report printed in
 * a fixed order, and the X11 capture, Tesseract and espeak-ng checks each across a table of cases.
 * Each case builds a fresh FakeDesktop or recognizer, changes one thing and compares the single
 * line its check returns, with SCOPED_TRACE naming the case that fails.
 */
#include "shell/selftest/EnvironmentReport.h"

#include "shell/FakeDesktop.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

namespace sayloft {
namespace {

TEST(EnvironmentReport, PrintsOneLinePerServiceInOrder)
{
    test::FakeDesktop desktop;
    // The probes come from `desktop`, which stays alive for the whole test so that its audio fake
    // can be asked afterwards which calls it got.
    EnvironmentProbes probes = desktop.probes();
    std::ostringstream out;
    EnvironmentReport::print(out, EnvironmentReport::checkAll(probes));
    std::string expected;
    // Each expected line gets its own newline, so print must end every check's line, the last one
    // included, with a newline.
    for (const std::string& line : test::kWorkingDesktopReport)
        expected += line + "\n";
    EXPECT_EQ(out.str(), expected);
    // The audio check leaves the output as it found it.
    EXPECT_EQ(desktop.audio.calls(), (std::vector<std::string> { "start", "stop" }));
}

TEST(EnvironmentReport, X11CaptureNeedsAnX11SessionAndOneCapturableWindow)
{
    const std::string fix = " — fix: log in to an X11 session (\"GNOME on Xorg\")";
    // Window 9, 20 by 10 at (500, 20), is the capturable second window of the last case and the
    // only window of the capture-size check below.
    const WindowListEntry second { 9, 4343, ScreenRect(500, 20, 20, 10), WindowLayer::Normal, std::nullopt };
    const struct
    {
        const char* name;
        std::function<void(test::FakeDesktop&)> setUp;
        std::string expected;
    } cases[] = {
        { "a Wayland session that reads the focused text",
            [](test::FakeDesktop& d) {
                d.session.isWayland = true;
                d.session.route = ReadingRoute::Focus;
            },
            "check x11-capture: problem: a Wayland session: the windows of Wayland programs cannot be listed or "
            "captured"
                + fix },
        { "no window", [](test::FakeDesktop& d) { d.capture.setWindows({}); },
            "check x11-capture: problem: the window list of display :7 is empty" + fix },
        { "the only window cannot be captured",
            [](test::FakeDesktop& d) { d.capture.failNextCapture(CaptureError::PermissionDenied); },
            "check x11-capture: problem: none of the 1 listed windows could be captured ("
                + std::string(toString(CaptureError::PermissionDenied)) + ")" + fix },
        { "the second window can be captured",
            [&](test::FakeDesktop& d) {
                // Window 7 is listed first and its capture fails once with WindowGone, yet the
                // line is ok because window 9 after it captures, so the check must go on to the
                // next listed window after a failure.
                d.capture.setWindows(
                    { { 7, 4242, ScreenRect(10, 20, 400, 300), WindowLayer::Normal, std::nullopt }, second });
                d.capture.failNextCapture(CaptureError::WindowGone);
            },
            "check x11-capture: ok (display :7, window list of 2, one captured)" },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        test::FakeDesktop desktop;
        entry.setUp(desktop);
        // A fresh desktop per case keeps a scripted failure or window list from leaking into the
        // next case.
        EXPECT_EQ(EnvironmentReport::x11Capture(desktop.capture, desktop.session).line(), entry.expected);
    }

    // A small corner of the window, never the whole of it.
    test::FakeDesktop desktop;
    desktop.capture.setWindows({ second });
    EnvironmentReport::x11Capture(desktop.capture, desktop.session);
    // Window 9 is only 20 by 10, so the captured region is its whole rect at that size, and a
    // one-window list gives exactly one capture call.
    EXPECT_EQ(desktop.capture.captureCalls(),
        (std::vector<FakeWindowCapture::CaptureCall> { { 9, ScreenRect(500, 20, 20, 10), 20, 10 } }));
}

TEST(EnvironmentReport, RecognitionDataCoversEnglishAndThePreferredLanguages)
{
    const struct
    {
        const char* name;
        std::vector<std::string> supported;
        std::vector<std::string> preferred;
        std::string expected;
    } cases[] = {
        { "English and French", { "en-US", "fr-FR" }, { "fr-CA", "en-GB" },
            "check tesseract: ok (language data for eng, fra)" },
        { "a language Tesseract cannot read asks for nothing", { "en-US" }, { "tlh-x-klingon" },
            "check tesseract: ok (language data for eng)" },
        { "German missing", { "en-US", "fr-FR" }, { "de-AT", "fr-FR" },
            "check tesseract: problem: no language data for deu — fix: `sudo apt-get install tesseract-ocr-deu`" },
        { "all missing, with a package name of its own", {}, { "zh-CN" },
            "check tesseract: problem: no language data for eng, chi_sim — fix: `sudo apt-get install "
            "tesseract-ocr-eng "
            "tesseract-ocr-chi-sim`" },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        FakeTextRecognizer recognizer;
        recognizer.setSupportedLanguages(entry.supported);
        // 'en-US' maps to eng and 'fr-*' to fra; eng is needed in every case even where no English
        // is preferred, a language without Tesseract data such as tlh-x-klingon is dropped rather
        // than reported, and the package for chi_sim is spelled with a hyphen.
        EXPECT_EQ(EnvironmentReport::tesseract(recognizer, entry.preferred).line(), entry.expected);
    }
}

TEST(EnvironmentReport, NeedsAVoiceForTheFirstPreferredLanguage)
{
    const struct
    {
        std::vector<std::string> preferred;
        std::string expected;
    } cases[] = {
        { {}, "check espeak-ng: ok (3 voices, English (America) for \"en\")" },
        { { "de-DE", "fi-FI" }, "check espeak-ng: ok (3 voices, German for \"de\")" },
        { { "fi-FI", "de-DE" },
            "check espeak-ng: problem: 3 voices, none for the language \"fi\" — fix: `sudo apt-get install "
            "espeak-ng-data`" },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.expected);
        test::FakeDesktop desktop;
        // With no preferred languages the check uses "en"; only the first preferred language
        // counts, so de then fi passes and fi then de fails among the default fake's 3 voices.
        EXPECT_EQ(EnvironmentReport::espeak(desktop.synthesizer, entry.preferred).line(), entry.expected);
    }
}

} // namespace
} // namespace sayloft
