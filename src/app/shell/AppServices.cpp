/*
 * Builds the Linux backends once and hands them out as the coordinator's ports. Members are made
 * in the header's declaration order, so later ones take references to earlier ones: the logger,
 * defaults, clock, X11 capture and X11 hot keys. In a Wayland session, portal layers go in front
 * of the X11 ones, and a reading route is chosen: the screen copy of a wlroots compositor, the
 * portal's screen-cast stream, or neither. ports() then hands each port the frontmost layer that
 * exists, falling back to the X11 one. A test's audio or synthesizer replacement takes the real
 * one's place, and no speech service is started.
 */
#include "shell/AppServices.h"

#include "audio/OutputSystemSounds.h"
#include "audio/PulseAudioOutput.h"
#include "audio/PulseAudioStreamMuter.h"
#include "audio/QtPreviewPlayer.h"
#include "ax/AtSpiAccessibilityBackend.h"
#include "ax/AtSpiAccessibilityPermission.h"
#include "capture/PipeWireFrameSource.h"
#include "capture/PortalScreenCastService.h"
#include "capture/PortalWindowCapture.h"
#include "capture/ScreenCastCapture.h"
#include "capture/ScreenCastSession.h"
#include "capture/SwayShownWindows.h"
#include "capture/WlrootsScreenCopy.h"
#include "capture/X11WindowCapture.h"
#include "capture/X11WindowSelection.h"
#include "common/AppIdentity.h"
#include "common/HttpClient.h"
#include "common/Scheduler.h"
#include "coordinator/AccessibilityExtractors.h"
#include "defaults/JsonFileDefaults.h"
#include "desktop/GSettingsCustomShortcuts.h"
#include "hotkeys/PortalGlobalHotkeys.h"
#include "hotkeys/X11GlobalHotkeys.h"
#include "keychain/LibsecretKeychain.h"
#include "log/SyslogLogger.h"
#include "ocr/TesseractRecognizer.h"
#include "session/SessionKind.h"
#include "shell/QuickCommand.h"
#include "speech/EspeakSynthesizer.h"
#include "speech/SpeechdService.h"
#include "workspace/XdgWorkspace.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QProcessEnvironment>

namespace sayloft {
namespace {

// In a Wayland session only the desktop portal may take global keys and window images; the X11
// layers stay behind it for the key labels, the window list and the pointer of the X server.
std::unique_ptr<GlobalHotkeys> sessionHotkeys(X11GlobalHotkeys& x11, Logger& logger, const Clock& clock)
{
    // Only a Wayland session gets the portal layer; elsewhere this is null and ports() hands out
    // the X11 hot keys themselves.
    if (currentSessionKind() == SessionKind::Wayland)
        return std::make_unique<PortalGlobalHotkeys>(x11, logger, clock);
    return nullptr;
}

// GNOME's custom shortcuts are the way to a reading key where its portal gives none; other desktops
// keep theirs elsewhere.
std::unique_ptr<CustomShortcuts> sessionCustomShortcuts()
{
    // Both checks must hold: on X11, or on a Wayland desktop other than GNOME, the
    // custom-shortcuts port receives a null pointer.
    if (currentSessionKind() == SessionKind::Wayland && currentDesktopKind() == DesktopKind::Gnome)
        return std::make_unique<GSettingsCustomShortcuts>();
    return nullptr;
}

// The portal capture wraps the X11 capture it is given; outside Wayland this is null and ports()
// uses m_x11Capture directly.
std::unique_ptr<WindowCapture> sessionCapture(X11WindowCapture& x11)
{
    if (currentSessionKind() == SessionKind::Wayland)
        return std::make_unique<PortalWindowCapture>(x11);
    return nullptr;
}

} // namespace

// Delegates with default Replacements: no audio or synthesizer replacement, and the log mirror set
// to None.
AppServices::AppServices(AccessibilityConfirmation confirmAccessibility)
    : AppServices(std::move(confirmAccessibility), Replacements {})
{
}

// Initialisers run in the header's field order, not the order written here. m_capture needs
// m_x11Capture, m_extractors needs m_accessibility, m_logger and m_defaults, and m_hotkeys needs
// m_x11Hotkeys. Each works only because that member is declared earlier; moving fields in the
// header could bind references to unbuilt objects.
AppServices::AppServices(AccessibilityConfirmation confirmAccessibility, Replacements replacements)
    : m_logger(std::make_unique<SyslogLogger>(replacements.logMirror))
    , m_defaults(std::make_unique<JsonFileDefaults>())
    , m_keychain(std::make_unique<LibsecretKeychain>())
    , m_workspace(std::make_unique<XdgWorkspace>(std::string {}, std::vector<std::string> {},
          XdgWorkspace::OwnApplication { std::string(kBundleIdentifier), QStringLiteral("Sayloft") }))
    , m_x11Capture(std::make_unique<X11WindowCapture>())
    , m_capture(sessionCapture(*m_x11Capture))
    , m_selection(std::make_unique<X11WindowSelection>())
    , m_recognizer(std::make_unique<TesseractRecognizer>())
    , m_accessibility(std::make_unique<AtSpiAccessibilityBackend>())
    , m_accessibilityPermission(std::make_unique<AtSpiAccessibilityPermission>(std::move(confirmAccessibility)))
    , m_extractors(std::make_unique<AccessibilityExtractors>(*m_accessibility, *m_logger, m_clock, *m_defaults))
    , m_x11Hotkeys(std::make_unique<X11GlobalHotkeys>())
    , m_hotkeys(sessionHotkeys(*m_x11Hotkeys, *m_logger, m_clock))
    , m_customShortcuts(sessionCustomShortcuts())
    , m_onlineAudio(std::make_unique<PulseAudioOutput>(m_clock))
    , m_previewPlayer(std::make_unique<QtPreviewPlayer>())
    , m_soundsAudio(std::make_unique<PulseAudioOutput>(m_clock))
    , m_sounds(std::make_unique<OutputSystemSounds>(*m_soundsAudio))
    , m_scheduler(std::make_unique<TimerScheduler>())
    , m_network(std::make_unique<QNetworkAccessManager>())
    , m_http(std::make_unique<HttpClient>(*m_network))
{
    if (!replacements.synthesizer) {
        m_synthesizer = std::make_unique<EspeakSynthesizer>(systemPreferredLanguages);
    }
    m_synthesizerInUse = replacements.synthesizer ? replacements.synthesizer : m_synthesizer.get();
    // Either replacement leaves m_speechMuter and m_speechService null, and ports() then passes a
    // null speech service.
    if (!replacements.synthesizer && !replacements.audio) {
        // The ledger lets a later run take back a mute that this one could not (killed mid-stop).
        m_speechMuter = std::make_unique<PulseAudioStreamMuter>(m_defaults->dataFolder() / "speech-muted");
        // The muter goes in as a raw pointer. It is declared before the service, so it is
        // destroyed after it.
        m_speechService = std::make_unique<SpeechdService>(SpeechdService::Options {}, m_clock, m_speechMuter.get());
    }
    if (!replacements.audio) {
        m_audio = std::make_unique<PulseAudioOutput>(m_clock);
    }
    m_audioInUse = replacements.audio ? replacements.audio : m_audio.get();

    // The loaded config is kept even when problems were found; those problems are only logged, at
    // the end of the constructor.
    auto loaded = ServiceConfig::load(QProcessEnvironment::systemEnvironment());
    m_service = std::move(loaded.config);
    if (currentSessionKind() == SessionKind::Wayland) {
        // Asking what the desktop offers asks the user nothing; the stream opens at the first reading.
        m_screenCastService = std::make_unique<PortalScreenCastService>();
        // An empty optional means the portal did not say. Because of the `!= true` test, "no" and
        // "unknown" both lead on to the wlroots check. A "yes" skips that check entirely, since
        // `&&` stops early.
        const std::optional<bool> streamPointer = m_screenCastService->offersCursorMetadata();
        // A stream that does not say where the pointer is (wlroots desktops draw it into the pixels at
        // most): a wlroots compositor copies its screen and says where the pointer is itself.
        const bool compositorScreen = streamPointer != true && WlrootsScreenCopy::offersScreenAndPointer();
        m_route = readingRoute(SessionKind::Wayland, streamPointer, compositorScreen);
        m_logger->info(LogCategory::kApp,
            "reading route: " + std::string(toString(m_route))
                + (compositorScreen ? " (the screen and the pointer asked of the compositor)" : ""));
        // The wlroots screen copy serves as both the stream service and the frame source of the
        // session. Without it, only the ScreenCast route builds a portal session. Any other route
        // leaves m_screenCast and m_screenCastCapture null.
        if (compositorScreen) {
            m_screenCopy = std::make_unique<WlrootsScreenCopy>();
            m_screenCast
                = std::make_unique<ScreenCastSession>(*m_screenCopy, *m_screenCopy, *m_defaults, m_clock, *m_logger);
        } else if (m_route == ReadingRoute::ScreenCast) {
            m_frameSource = std::make_unique<PipeWireFrameSource>();
            m_screenCast = std::make_unique<ScreenCastSession>(
                *m_screenCastService, *m_frameSource, *m_defaults, m_clock, *m_logger);
        }
        if (m_screenCast) {
            // sway tells where its windows are, so that recognition reads the pointed one alone.
            auto sway = std::make_unique<SwayShownWindows>();
            // If sway does not answer, a null window list is passed and the sway object is
            // dropped.
            if (sway->isAvailable())
                m_shownWindows = std::move(sway);
            // The screen-cast capture sits in front of the portal capture when one exists,
            // otherwise in front of the X11 capture.
            m_screenCastCapture = std::make_unique<ScreenCastCapture>(
                m_capture ? *m_capture : *m_x11Capture, *m_screenCast, m_shownWindows.get());
        }
    }
    for (const QString& problem : loaded.problems) {
        m_logger->error(LogCategory::kApp, "service settings: " + problem.toStdString());
    }
}

// The destructor is defaulted here because the header only forward-declares most members' types,
// and unique_ptr needs them complete. Members die in reverse order, so the screen-cast capture
// goes before its session, and the session before its sources.
AppServices::~AppServices() = default;

// Every field is a reference or pointer into this object, so the returned ports are valid only
// while these services live. The capture field picks the screen-cast capture, then the portal
// capture, then X11; hot keys likewise. compositorScreen is true exactly when a wlroots screen
// copy was made.
CoordinatorPorts AppServices::ports()
{
    return CoordinatorPorts {
        .defaults = *m_defaults,
        .keychain = *m_keychain,
        .workspace = *m_workspace,
        .capture = m_screenCastCapture ? *m_screenCastCapture
            : m_capture                ? *m_capture
                                       : *m_x11Capture,
        .selection = *m_selection,
        .recognizer = *m_recognizer,
        .selectionExtractor = m_extractors->selection(),
        .cursorExtractor = m_extractors->cursor(),
        .accessibilityPermission = *m_accessibilityPermission,
        .hotkeys = m_hotkeys ? *m_hotkeys : *m_x11Hotkeys,
        .synthesizer = *m_synthesizerInUse,
        .audio = *m_audioInUse,
        .onlineAudio = *m_onlineAudio,
        .previewPlayer = *m_previewPlayer,
        .sounds = *m_sounds,
        .logger = *m_logger,
        .clock = m_clock,
        .calendar = m_calendar,
        .currentDate = [] { return ReferenceDate::now(); },
        .scheduler = *m_scheduler,
        .http = *m_http,
        .service = m_service,
        .preferredLanguages = systemPreferredLanguages,
        .session = currentSessionKind(),
        .route = m_route,
        .compositorScreen = m_screenCopy != nullptr,
        .screenCast = m_screenCastCapture.get(),
        .desktop = currentDesktopKind(),
        .customShortcuts = m_customShortcuts.get(),
        .programPath = QuickCommand::bindingProgram(QCoreApplication::applicationFilePath().toStdString()),
        .speechService = m_speechService.get(),
    };
}

// The returned reference is valid as long as these services live; this holds for logger() as well.
Defaults& AppServices::defaults()
{
    return *m_defaults;
}

Logger& AppServices::logger()
{
    return *m_logger;
}

} // namespace sayloft
