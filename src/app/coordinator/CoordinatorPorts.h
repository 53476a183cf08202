#pragma once

#include "common/ServiceConfig.h"
#include "session/DesktopKind.h"
#include "session/ReadingRoute.h"
#include "session/SessionKind.h"
#include "speech/PreferredLanguages.h"

#include <functional>
#include <string>

namespace sayloft {

class AccessibilityPermission;
class AudioOutput;
class Calendar;
class Clock;
class CustomShortcuts;
class Defaults;
class GlobalHotkeys;
class HttpClient;
class Keychain;
class Logger;
class LookupExtractor;
class PreviewPlayer;
class Scheduler;
class ScreenCastCapture;
class SpeechService;
class SpeechSynthesizer;
class SystemSounds;
class TextRecognizer;
class WindowCapture;
class WindowSelection;
class Workspace;

// Every outside service the reading coordinator talks to, handed over in one piece: the shell's
// composition root (AppServices) fills it with the real Linux backends, tests with the doubles.
// The coordinator keeps a copy; everything referred to must outlive it. Main thread.
struct CoordinatorPorts
{
    Defaults& defaults; // the user defaults: settings, stores, developer switches
    Keychain& keychain; // the user's own API key
    Workspace& workspace; // frontmost and running applications
    WindowCapture& capture; // the window list, the pointer and window images
    WindowSelection& selection; // the highlight of programs that show no text to accessibility
    TextRecognizer& recognizer; // text recognition of window images
    // Other applications' accessible text, through two extractors on worker threads of their own
    // (AccessibilityExtractors in the program): the selection extractor takes every call but the
    // early quick read at the pointer, which goes to the cursor extractor alone.
    LookupExtractor& selectionExtractor;
    LookupExtractor& cursorExtractor;
    AccessibilityPermission& accessibilityPermission;
    GlobalHotkeys& hotkeys;
    SpeechSynthesizer& synthesizer; // the system voices
    AudioOutput& audio; // where the system voices play
    AudioOutput& onlineAudio; // where the online voice plays: an output of its own
    PreviewPlayer& previewPlayer; // the online voices' preview recordings
    SystemSounds& sounds; // Tink and Pop
    Logger& logger;
    const Clock& clock; // monotonic uptime: gestures, timings, listened seconds
    const Calendar& calendar; // the days of the listening history
    std::function<double()> currentDate; // the wall-clock time in reference seconds
    Scheduler& scheduler; // every delayed step
    HttpClient& http; // the online voice's account requests
    ServiceConfig service; // where the online services are
    PreferredLanguages preferredLanguages; // the user's languages, for picking voices
    // Told of each operation that the windows ask of the coordinator by name, as it starts:
    // "applySpeechSettings", "registerHotkeys", "previewVoice <voice id>" ("previewVoice" alone for
    // the chosen voice). The program leaves it empty; tests see through it what a view asked for.
    std::function<void(const std::string& call)> onCall {};
    // The session the program runs in: in a Wayland session readings start from the focused text
    // unless the X server has the pointer over its own active window.
    SessionKind session = SessionKind::X11;
    // In a Wayland session, whether readings at the pointer go through the desktop's screen-cast
    // stream: then `capture` is a ScreenCastCapture, whose pseudo-window is the whole monitor.
    ReadingRoute route = ReadingRoute::Pointer;
    // With the ScreenCast route: whether the compositor itself shows the screen and the pointer (a
    // wlroots desktop, which asks the user nothing) rather than the desktop's screen-sharing portal.
    bool compositorScreen = false;
    // That ScreenCastCapture itself with the ScreenCast route, else absent: whether its stream is
    // open tells whether a reading must first wait for it to open.
    ScreenCastCapture* screenCast = nullptr;
    // The desktop, for telling the user where it binds the reading command to a key.
    DesktopKind desktop = DesktopKind::Other;
    // The desktop's own custom shortcuts, where a key can be set up to run the read command (GNOME
    // without a shortcuts portal); absent elsewhere.
    CustomShortcuts* customShortcuts = nullptr;
    // The full path of the program a desktop's shortcut runs for the reading commands (the small
    // sender beside this program, else this program); empty in tests that do not show it.
    std::string programPath {};
    // The desktop's speech service (Speech Dispatcher), whose voices are offered beside the system
    // voices; absent: only the system voices.
    SpeechService* speechService = nullptr;
};

} // namespace sayloft
