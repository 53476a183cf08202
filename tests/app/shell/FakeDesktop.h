#pragma once

#include "Clock.h"
#include "audio/FakeAudioOutput.h"
#include "ax/FakeAccessibilityPermission.h"
#include "capture/FakeWindowCapture.h"
#include "keychain/FakeKeychain.h"
#include "ocr/FakeTextRecognizer.h"
#include "shell/selftest/EnvironmentReport.h"
#include "speech/FakeSpeechSynthesizer.h"

#include <string>
#include <vector>

namespace sayloft::test {

// The desktop services of the environment report as fakes, each set up as a working one: accessibility
// on, an X11 display with one window, English recognition data, two voices, an audio device and a
// keyring. A test breaks the one it is about.
struct FakeDesktop
{
    FakeDesktop()
    {
        accessibility.setEnabled(true);
        capture.setWindows({ { 7, 4242, ScreenRect(10, 20, 400, 300), WindowLayer::Normal, std::nullopt } });
        synthesizer.setVoices(
            { { "gmw/en", "English (Great Britain)", "en-GB", "Default" },
                { "gmw/en-US", "English (America)", "en-US", "Default" }, { "gmw/de", "German", "de", "Default" } },
            "gmw/en-US");
    }

    EnvironmentProbes probes()
    {
        return { accessibility, capture, session, recognizer, synthesizer, audio, keychain, preferredLanguages };
    }

    ManualClock clock;
    FakeAccessibilityPermission accessibility;
    FakeWindowCapture capture;
    DesktopSession session { ":7", false };
    FakeTextRecognizer recognizer; // supports "en-US"
    FakeSpeechSynthesizer synthesizer { clock };
    FakeAudioOutput audio { clock };
    FakeKeychain keychain;
    std::vector<std::string> preferredLanguages;
};

inline const std::vector<std::string> kWorkingDesktopReport = {
    "check accessibility: ok (the accessibility bus answers, org.a11y.Status IsEnabled is true)",
    "check x11-capture: ok (display :7, window list of 1, one captured)",
    "check tesseract: ok (language data for eng)",
    "check espeak-ng: ok (3 voices, English (America) for \"en\")",
    "check audio: ok (the sound server's default output plays)",
    "check keyring: ok (a secret service answers on the session bus)",
};

} // namespace sayloft::test
