#pragma once

#include "Calendar.h"
#include "Clock.h"
#include "coordinator/CoordinatorPorts.h"
#include "log/SyslogLogger.h"

#include <functional>
#include <memory>

class QNetworkAccessManager;

namespace sayloft {

class AccessibilityExtractors;
class AtSpiAccessibilityBackend;
class AtSpiAccessibilityPermission;
class EspeakSynthesizer;
class SpeechdService;
class JsonFileDefaults;
class LibsecretKeychain;
class OutputSystemSounds;
class PipeWireFrameSource;
class ShownWindows;
class WlrootsScreenCopy;
class PortalScreenCastService;
class PulseAudioOutput;
class PulseAudioStreamMuter;
class QtPreviewPlayer;
class ScreenCastCapture;
class ScreenCastSession;
class SyslogLogger;
class TesseractRecognizer;
class TimerScheduler;
class CustomShortcuts;
class GlobalHotkeys;
class WindowCapture;
class X11GlobalHotkeys;
class X11WindowCapture;
class X11WindowSelection;
class XdgWorkspace;

// The real Linux backends, made once for the program's run and handed to the coordinator as its
// ports: JSON defaults, the keyring, the X11 workspace, capture and hot keys, Tesseract, AT-SPI and
// the two accessibility extractors on it, espeak-ng, Qt's audio outputs, preview player and sounds, syslog, the steady
// clock, precise timers and the HTTP client. Made on the main thread after the QApplication; owns everything it made
// and must outlive the coordinator. The end-to-end tests put their own audio output or synthesizer in place of the real
// one (Replacements); the program itself never does.
class AppServices
{
public:
    // Asks the user whether to turn the desktop's accessibility support on; true when they agree.
    using AccessibilityConfirmation = std::function<bool()>;

    // Ports that a test supplies instead; each must outlive these services.
    struct Replacements
    {
        AudioOutput* audio = nullptr;
        SpeechSynthesizer* synthesizer = nullptr;
        // Which lines of the program's log also go to standard error (the running application shows
        // its errors there, so that a terminal and the session log show them; every line on request).
        SyslogLogger::Mirror logMirror = SyslogLogger::Mirror::None;
    };

    explicit AppServices(AccessibilityConfirmation confirmAccessibility);
    AppServices(AccessibilityConfirmation confirmAccessibility, Replacements replacements);
    ~AppServices();
    AppServices(const AppServices&) = delete;
    AppServices& operator=(const AppServices&) = delete;

    CoordinatorPorts ports();

    Defaults& defaults();
    Logger& logger();
    const Clock& clock() const { return m_clock; }

private:
    SteadyClock m_clock;
    LocalCalendar m_calendar;
    std::unique_ptr<SyslogLogger> m_logger;
    std::unique_ptr<JsonFileDefaults> m_defaults;
    std::unique_ptr<LibsecretKeychain> m_keychain;
    std::unique_ptr<XdgWorkspace> m_workspace;
    // The X11 layer, and in a Wayland session the portal's layer in front of it (m_capture).
    std::unique_ptr<X11WindowCapture> m_x11Capture;
    std::unique_ptr<WindowCapture> m_capture;
    std::unique_ptr<X11WindowSelection> m_selection;
    std::unique_ptr<TesseractRecognizer> m_recognizer;
    std::unique_ptr<AtSpiAccessibilityBackend> m_accessibility;
    std::unique_ptr<AtSpiAccessibilityPermission> m_accessibilityPermission;
    std::unique_ptr<AccessibilityExtractors> m_extractors; // on m_accessibility
    // The X11 keyboard, and in a Wayland session the portal's shortcuts in front of it (m_hotkeys).
    std::unique_ptr<X11GlobalHotkeys> m_x11Hotkeys;
    std::unique_ptr<GlobalHotkeys> m_hotkeys;
    std::unique_ptr<CustomShortcuts> m_customShortcuts; // GNOME in a Wayland session only
    std::unique_ptr<EspeakSynthesizer> m_synthesizer; // absent when a replacement is given
    // The desktop's speech service; absent when a test replaces the audio or the synthesizer, so
    // that no test starts the user's service.
    std::unique_ptr<PulseAudioStreamMuter> m_speechMuter; // outlives the speech service
    std::unique_ptr<SpeechdService> m_speechService;
    std::unique_ptr<PulseAudioOutput> m_audio; // absent when a replacement is given
    std::unique_ptr<PulseAudioOutput> m_onlineAudio;
    std::unique_ptr<QtPreviewPlayer> m_previewPlayer;
    // The feedback sounds on an output of their own, beside speech's, reconnecting as speech does.
    std::unique_ptr<PulseAudioOutput> m_soundsAudio;
    std::unique_ptr<OutputSystemSounds> m_sounds;
    std::unique_ptr<TimerScheduler> m_scheduler;
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::unique_ptr<HttpClient> m_http;
    // In a Wayland session whose desktop's screen-cast stream reports the pointer: that stream, in
    // front of m_capture (or the X11 layer) for readings at the pointer.
    ReadingRoute m_route = ReadingRoute::Pointer;
    std::unique_ptr<PortalScreenCastService> m_screenCastService;
    std::unique_ptr<ShownWindows> m_shownWindows; // where the compositor tells its windows (sway)
    std::unique_ptr<WlrootsScreenCopy> m_screenCopy; // on a wlroots desktop, in place of the desktop's stream
    std::unique_ptr<PipeWireFrameSource> m_frameSource;
    std::unique_ptr<ScreenCastSession> m_screenCast;
    std::unique_ptr<ScreenCastCapture> m_screenCastCapture;
    ServiceConfig m_service;
    SpeechSynthesizer* m_synthesizerInUse;
    AudioOutput* m_audioInUse;
};

} // namespace sayloft
