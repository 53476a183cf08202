#pragma once

#include "Clock.h"
#include "RecordingSynthesizer.h"
#include "audio/FakeAudioOutput.h"
#include "coordinator/AppCoordinator.h"
#include "settings/ReadingSettings.h"
#include "shell/AppServices.h"
#include "speech/EspeakSynthesizer.h"

#include <QStringList>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sayloft::test {

// The program's coordinator on the real desktop services of the suite's private X server and
// accessibility bus (X11 hot keys, AT-SPI, capture, Tesseract, espeak-ng behind a recording
// decorator), with the audio played into a FakeAudioOutput at a multiple of real time. Settings
// live in the test's fresh home. Needs an AtSpiTestSession running first. Main thread.
class DesktopReader
{
public:
    struct Options
    {
        double audioSpeed = 1.0; // seconds of audio played per second
        bool instantStart = false; // hold mode by default: speech waits for the hold
    };

    explicit DesktopReader(Options options);
    ~DesktopReader();
    DesktopReader(const DesktopReader&) = delete;
    DesktopReader& operator=(const DesktopReader&) = delete;

    // Why the reader could not be set up; empty when it is ready.
    const QString& error() const { return m_error; }
    AppCoordinator& coordinator() { return *m_coordinator; }
    FakeAudioOutput& audio() { return m_audio; }
    AppServices& services() { return *m_services; }
    // The texts espeak-ng was asked to render, in order (UTF-8).
    const std::vector<std::string>& renderedTexts() const { return m_recording.renderedTexts(); }
    // Every published status text, in order.
    const std::vector<std::string>& states() const { return m_states; }
    // How many played frames carry sound.
    std::size_t soundingFrames() const;
    // Registers the shortcuts as the shell does after start.
    void registerHotkeys();

    // Waits (with a bound) until a status equal to `status` has been published.
    bool waitForState(const std::string& status, int timeoutMs = 20000);

private:
    SteadyClock m_clock;
    EspeakSynthesizer m_espeak;
    RecordingSynthesizer m_recording { m_espeak };
    FakeAudioOutput m_audio { m_clock };
    std::unique_ptr<AppServices> m_services;
    std::unique_ptr<ReadingSettings> m_settings;
    std::unique_ptr<AppCoordinator> m_coordinator;
    std::vector<std::string> m_states;
    QString m_error;
};

// Runs xdotool with these arguments on the test's display; true when it succeeded.
bool xdotool(const QStringList& arguments);
// Lets the event loop run for `ms` milliseconds of real time: a key held down, a pause between taps.
void runFor(int ms);
// Makes the top-level window of process `pid` the active window, as a window manager would
// (the suite's X server has none): its _NET_ACTIVE_WINDOW and the input focus. False when the
// process shows no window.
bool makeActive(std::int64_t pid);
// The words of a text, white space collapsed.
QStringList wordsOf(const QString& text);

} // namespace sayloft::test
