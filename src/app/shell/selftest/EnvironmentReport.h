#pragma once

#include "session/ReadingRoute.h"

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace sayloft {

class AccessibilityPermission;
class AudioOutput;
class Keychain;
class SpeechSynthesizer;
class TextRecognizer;
class WindowCapture;

// One desktop service the program needs, as found: what it is, and either what works or what is
// wrong with the command that mends it.
struct EnvironmentCheck
{
    std::string name; // "accessibility", "x11-capture", "tesseract", "espeak-ng", "audio", "keyring"
    std::string detail; // what works, when nothing is wrong
    std::optional<std::string> problem;
    std::string fix; // how to mend the problem

    bool isOk() const { return !problem; }
    // "check NAME: ok (DETAIL)" or "check NAME: problem: PROBLEM — fix: FIX".
    std::string line() const;
    bool operator==(const EnvironmentCheck&) const = default;
};

// The desktop session the program runs in, as its environment tells.
struct DesktopSession
{
    std::string displayName; // $DISPLAY
    bool isWayland = false; // $XDG_SESSION_TYPE is "wayland" or $WAYLAND_DISPLAY is set
    // How readings find their start: in a Wayland session, at the pointer only where the desktop's
    // screen sharing reports it.
    ReadingRoute route = ReadingRoute::Pointer;
    // With the ScreenCast route: the compositor itself shows the screen and the pointer (wlroots).
    bool compositorScreen = false;

    static DesktopSession current();
};

// The desktop services, each asked through its own layer's capability query.
struct EnvironmentProbes
{
    AccessibilityPermission& accessibility;
    WindowCapture& capture;
    DesktopSession session;
    TextRecognizer& recognizer;
    SpeechSynthesizer& synthesizer;
    AudioOutput& audio; // started and stopped again by the audio check
    Keychain& keychain;
    std::vector<std::string> preferredLanguages; // BCP 47, most preferred first
};

// What a user must install or start before Sayloft can read: one check per desktop service the
// reading road depends on. Main thread; the checks block for the services' own bounds (the keyring
// up to its two seconds).
namespace EnvironmentReport {

// The accessibility bus answers and has accessibility turned on.
EnvironmentCheck accessibility(AccessibilityPermission& permission);
// An X11 session whose window list answers and one of whose windows can be captured; or a Wayland
// session whose desktop shows the screen and the pointer (its screen sharing, or the compositor).
EnvironmentCheck x11Capture(WindowCapture& capture, const DesktopSession& session);
// Recognition data for English and for each preferred language that Tesseract can read.
EnvironmentCheck tesseract(TextRecognizer& recognizer, const std::vector<std::string>& preferredLanguages);
// Voices, one of them for the user's language (the first preferred one, English when none is).
EnvironmentCheck espeak(SpeechSynthesizer& synthesizer, const std::vector<std::string>& preferredLanguages);
// A real audio output device rather than the silent null sink.
EnvironmentCheck audio(AudioOutput& output);
// A secret service on the session bus.
EnvironmentCheck keyring(Keychain& keychain);

// Every check, in the order above.
std::vector<EnvironmentCheck> checkAll(EnvironmentProbes& probes);
// One line per check.
void print(std::ostream& out, const std::vector<EnvironmentCheck>& checks);

} // namespace EnvironmentReport
} // namespace sayloft
