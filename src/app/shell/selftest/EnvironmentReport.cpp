/*
 * Runs the self-test's environment checks. Each check probes one service through an object passed
 * in and returns an EnvironmentCheck that holds either a detail or a problem together with its
 * fix. checkAll runs the six checks in a fixed order, and print writes one line for each.
 * DesktopSession::current gathers the session facts that the capture check reads, and it must be
 * filled in before the checks run.
 */
#include "shell/selftest/EnvironmentReport.h"

#include "audio/AudioOutput.h"
#include "ax/AccessibilityPermission.h"
#include "capture/PortalScreenCastService.h"
#include "capture/WlrootsScreenCopy.h"
#include "capture/WindowCapture.h"
#include "keychain/Keychain.h"
#include "ocr/TesseractRecognizer.h"
#include "session/SessionKind.h"
#include "speech/LanguageTag.h"
#include "speech/SpeechSynthesizer.h"

#include <algorithm>
#include <cstdlib>
#include <ostream>

namespace sayloft {

namespace {

// The corner of a window captured to prove that capturing works, in points.
constexpr double kProbeSide = 32.0;

// The problem is left empty, so line() reports this check as ok.
EnvironmentCheck ok(std::string name, std::string detail)
{
    return { std::move(name), std::move(detail), std::nullopt, {} };
}

// The detail is left empty; a check that has a problem never prints a detail.
EnvironmentCheck problem(std::string name, std::string what, std::string fix)
{
    return { std::move(name), {}, std::move(what), std::move(fix) };
}

std::string joined(const std::vector<std::string>& parts, const std::string& separator)
{
    std::string out;
    // The separator goes in only once out has text, so {"eng", "deu"} joined with ", " gives "eng,
    // deu".
    for (const std::string& part : parts)
        out += (out.empty() ? "" : separator) + part;
    return out;
}

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    // An unset variable and one set to an empty value both come back as an empty string.
    return value ? std::string(value) : std::string();
}

// The Debian package of a Tesseract language's data ("chi_sim" is in tesseract-ocr-chi-sim).
std::string tesseractPackage(std::string code)
{
    // Every underscore is replaced, not only the first.
    std::replace(code.begin(), code.end(), '_', '-');
    return "tesseract-ocr-" + code;
}

} // namespace

std::string EnvironmentCheck::line() const
{
    // A problem wins over any detail, giving, for example, "check audio: problem: … — fix: …".
    if (problem)
        return "check " + name + ": problem: " + *problem + " — fix: " + fix;
    return "check " + name + ": ok (" + detail + ")";
}

DesktopSession DesktopSession::current()
{
    DesktopSession session;
    session.displayName = environment("DISPLAY");
    session.isWayland = currentSessionKind() == SessionKind::Wayland;
    if (session.isWayland) {
        // The compositor's own screen copy is tried only when screen sharing does not confirm
        // pointer metadata, whether it says no or the answer is unknown.
        const std::optional<bool> streamPointer = PortalScreenCastService().offersCursorMetadata();
        const bool compositorScreen = streamPointer != true && WlrootsScreenCopy::offersScreenAndPointer();
        session.route = readingRoute(SessionKind::Wayland, streamPointer, compositorScreen);
        session.compositorScreen = compositorScreen;
    } else {
        // Outside Wayland the route is always Pointer, and compositorScreen keeps its default
        // value.
        session.route = ReadingRoute::Pointer;
    }
    return session;
}

namespace EnvironmentReport {

EnvironmentCheck accessibility(AccessibilityPermission& permission)
{
    const char* name = "accessibility";
    if (permission.isEnabled())
        return ok(name, "the accessibility bus answers, org.a11y.Status IsEnabled is true");
    return problem(name, "the accessibility bus does not answer or accessibility is off (org.a11y.Status IsEnabled)",
        "install at-spi2-core; `gsettings set org.gnome.desktop.interface toolkit-accessibility true`, then restart "
        "the applications to be read (or the tray's \"Accessibility: Off — Turn On…\")");
}

EnvironmentCheck x11Capture(WindowCapture& capture, const DesktopSession& session)
{
    const char* name = "x11-capture";
    const std::string fix = "log in to an X11 session (\"GNOME on Xorg\")";
    // A Wayland session that reads through the ScreenCast route needs no X11 windows, so it counts
    // as ok. The detail names which of the two sources supplies the screen.
    if (session.isWayland && session.route == ReadingRoute::ScreenCast)
        return ok(name,
            session.compositorScreen ? "a Wayland session: the compositor shows the screen and the pointer"
                                     : "a Wayland session: the screen and the pointer through the desktop's screen "
                                       "sharing");
    if (session.isWayland)
        return problem(name, "a Wayland session: the windows of Wayland programs cannot be listed or captured", fix);
    // The failures are tried in order: no display, then an empty window list, then windows that
    // cannot be captured.
    if (capture.displays().empty())
        return problem(name, "no X11 display (DISPLAY is unset or cannot be opened)", fix);
    const std::vector<WindowListEntry> windows = capture.windowList();
    if (windows.empty())
        return problem(name, "the window list of display " + session.displayName + " is empty", fix);
    std::string lastError;
    for (const WindowListEntry& window : windows) {
        // The probe is the window's top-left corner, at most 32 points a side; a window 20 wide
        // and 100 high gives a 20 × 32 probe.
        const ScreenRect corner(window.bounds.minX(), window.bounds.minY(), std::min(kProbeSide, window.bounds.width()),
            std::min(kProbeSide, window.bounds.height()));
        // The probe's size, truncated to whole numbers, is also the requested image size.
        const auto image = capture.captureWindow(
            window.number, corner, static_cast<int>(corner.width()), static_cast<int>(corner.height()));
        // The first window that captures ends the search. Only the last window's error reaches the
        // message.
        if (std::holds_alternative<RgbaImage>(image)) {
            return ok(name,
                "display " + session.displayName + ", window list of " + std::to_string(windows.size())
                    + ", one captured");
        }
        lastError = std::string(toString(std::get<CaptureError>(image)));
    }
    return problem(name,
        "none of the " + std::to_string(windows.size()) + " listed windows could be captured (" + lastError + ")", fix);
}

EnvironmentCheck tesseract(TextRecognizer& recognizer, const std::vector<std::string>& preferredLanguages)
{
    // Languages count as present only when their identifier is in the list for the Accurate level.
    const std::vector<std::string> supported = recognizer.supportedLanguages(RecognitionLevel::Accurate);
    std::vector<TesseractRecognizer::Language> wanted;
    const auto want = [&](const std::optional<TesseractRecognizer::Language>& language) {
        if (language && std::find(wanted.begin(), wanted.end(), *language) == wanted.end())
            wanted.push_back(*language);
    };
    // English is always wanted first, then each preferred language. Duplicates are dropped, and
    // tags that languageFor cannot map are skipped.
    want(TesseractRecognizer::languageFor("en-US"));
    for (const std::string& tag : preferredLanguages)
        want(TesseractRecognizer::languageFor(tag));

    std::vector<std::string> present;
    std::vector<std::string> missing;
    std::vector<std::string> packages;
    for (const TesseractRecognizer::Language& language : wanted) {
        if (std::find(supported.begin(), supported.end(), language.identifier) != supported.end()) {
            present.push_back(language.code);
        } else {
            missing.push_back(language.code);
            // Each missing language adds its own package, so the fix installs all of them in one
            // command.
            packages.push_back(tesseractPackage(language.code));
        }
    }
    const char* name = "tesseract";
    if (missing.empty())
        return ok(name, "language data for " + joined(present, ", "));
    return problem(
        name, "no language data for " + joined(missing, ", "), "`sudo apt-get install " + joined(packages, " ") + "`");
}

EnvironmentCheck espeak(SpeechSynthesizer& synthesizer, const std::vector<std::string>& preferredLanguages)
{
    const char* name = "espeak-ng";
    const std::string fix = "`sudo apt-get install espeak-ng-data`";
    // An unavailable synthesizer is treated as having no voices.
    const std::vector<VoiceInfo> voices = synthesizer.isAvailable() ? synthesizer.voices() : std::vector<VoiceInfo> {};
    if (voices.empty())
        return problem(name, "no voices installed", fix);
    // Only the first preferred language is checked, reduced to what LanguageTag::primary returns;
    // "en" is used when none is preferred.
    const std::string language = preferredLanguages.empty() ? "en" : LanguageTag::primary(preferredLanguages.front());
    const auto speaks = [&](const VoiceInfo& v) { return LanguageTag::primary(v.language) == language; };
    // The default voice names the language best when it speaks it.
    const std::string defaultId = synthesizer.defaultVoiceId();
    auto voice = std::find_if(
        voices.begin(), voices.end(), [&](const VoiceInfo& v) { return v.id == defaultId && speaks(v); });
    // The fallback takes the first voice in the list that speaks the language.
    if (voice == voices.end())
        voice = std::find_if(voices.begin(), voices.end(), speaks);
    if (voice == voices.end())
        return problem(
            name, std::to_string(voices.size()) + " voices, none for the language \"" + language + "\"", fix);
    return ok(name, std::to_string(voices.size()) + " voices, " + voice->name + " for \"" + language + "\"");
}

EnvironmentCheck audio(AudioOutput& output)
{
    // The device is queried while the output is started; it is stopped again so that the check
    // leaves nothing playing.
    output.start();
    const bool device = output.hasDevice();
    output.stop();
    const char* name = "audio";
    if (device)
        return ok(name, "the sound server's default output plays");
    return problem(name, "no default audio output: speech plays into the null sink, unheard",
        "start PipeWire or PulseAudio (`pactl info`)");
}

EnvironmentCheck keyring(Keychain& keychain)
{
    const char* name = "keyring";
    if (keychain.isAvailable())
        return ok(name, "a secret service answers on the session bus");
    return problem(name, "no secret service answers on the session bus within 2 s",
        "install gnome-keyring and unlock the login keyring; without it an ElevenLabs key cannot be saved");
}

std::vector<EnvironmentCheck> checkAll(EnvironmentProbes& probes)
{
    // Every check runs even after an earlier one fails, and each probe is used once.
    return {
        accessibility(probes.accessibility),
        x11Capture(probes.capture, probes.session),
        tesseract(probes.recognizer, probes.preferredLanguages),
        espeak(probes.synthesizer, probes.preferredLanguages),
        audio(probes.audio),
        keyring(probes.keychain),
    };
}

void print(std::ostream& out, const std::vector<EnvironmentCheck>& checks)
{
    for (const EnvironmentCheck& check : checks)
        out << check.line() << '\n';
    // Flushed so that the report is written out when print returns.
    out.flush();
}

} // namespace EnvironmentReport
} // namespace sayloft
