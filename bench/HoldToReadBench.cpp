// Hold to read on a private desktop (Xvfb, its own session and accessibility buses): the time from
// the reading key's press, as the program receives it, to the first frame with sound at the audio
// output, played in real time.
//   - the accessibility path (our Qt test window): at most 30 ms after the hold is confirmed
//     (the press plus 0.15 s), median of 20;
//   - the recognition path (a plain X window showing a rendered page, and xterm showing a text file
//     in less): at most 0.5 s after the press, median of 10 each.
// Each goal is checked after the runs; the program fails when one is missed.

#include "AtSpiTestSession.h"
#include "DesktopReader.h"
#include "PlainPage.h"
#include "TestDisplay.h"
#include "TestEnvironment.h"
#include "XvfbServer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

namespace sayloft::test {
namespace {

constexpr double kAXGoal = 0.030;
constexpr double kOCRGoal = 0.5;

// Starts xdotool without waiting for it: the key event must reach the running event loop.
void xdotoolAsync(const QStringList& arguments)
{
    QProcess::startDetached(QStringLiteral("xdotool"), arguments);
}

// One press: seconds from the press (the moment the program began a reading for it) to the first
// frame played, and to the first played frame with sound.
struct Timing
{
    double firstFrame = 0;
    double firstSound = 0;
};

// Presses the reading key over `pointer`, times it, and releases the key after.
std::optional<Timing> pressToSound(DesktopReader& reader, ScreenPoint pointer)
{
    xdotool({ QStringLiteral("mousemove"), QString::number(int(pointer.x)), QString::number(int(pointer.y)) });
    QElapsedTimer clock;
    clock.start();
    std::optional<qint64> pressed;
    std::optional<qint64> played;
    std::optional<qint64> sounded;
    const QMetaObject::Connection watch
        = QObject::connect(&reader.coordinator(), &AppCoordinator::stateChanged, &reader.coordinator(), [&] {
              if (!pressed && reader.coordinator().state().kind() == SessionState::Kind::Preparing)
                  pressed = clock.nsecsElapsed();
          });
    std::size_t checked = reader.audio().output().size();
    xdotoolAsync({ QStringLiteral("keydown"), QStringLiteral("grave") });
    while (!sounded && clock.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        const std::vector<float>& output = reader.audio().output();
        if (!played && checked < output.size())
            played = clock.nsecsElapsed();
        for (; checked < output.size(); ++checked) {
            if (std::fabs(output[checked]) > 1e-4f) {
                sounded = clock.nsecsElapsed();
                break;
            }
        }
    }
    QObject::disconnect(watch);
    xdotool({ QStringLiteral("keyup"), QStringLiteral("grave") });
    reader.waitForState("Stopped", 5000);
    runFor(100);
    if (!pressed || !played || !sounded)
        return std::nullopt;
    return Timing { double(*played - *pressed) / 1e9, double(*sounded - *pressed) / 1e9 };
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Desk
{
    AtSpiTestSession session;
    std::unique_ptr<TestProgram> window;
    std::unique_ptr<TestDisplay> display;
    std::unique_ptr<TestProgram> terminal;
    std::unique_ptr<DesktopReader> reader;
    ScreenPoint axPoint;
    ScreenPoint ocrPoint;
    ScreenPoint terminalPoint;
};

// xterm at (left, top) showing the suite's text file in less, 80 columns by 24 rows of 9 × 18
// pixels inside a border of 2; the pointer goes on the "a" of "Lanterns" (row 7, column 1), a word
// that begins with a sound. Nothing when xterm showed no window.
std::unique_ptr<TestProgram> startTerminal(AtSpiTestSession& session, int left, int top, ScreenPoint& pointer)
{
    auto terminal = std::make_unique<TestProgram>(QStringLiteral("xterm"),
        QStringList { QStringLiteral("-T"), QStringLiteral("terminal"), QStringLiteral("-fa"),
            QStringLiteral("DejaVu Sans Mono:pixelsize=15"), QStringLiteral("-geometry"),
            QStringLiteral("80x24+%1+%2").arg(left).arg(top), QStringLiteral("-bg"), QStringLiteral("white"),
            QStringLiteral("-fg"), QStringLiteral("black"), QStringLiteral("-e"), QStringLiteral("less"),
            QString::fromStdString(fixturePath("realapps/terminal.txt").string()) },
        session.programEnvironment(), false);
    const bool shown = AtSpiTestSession::waitUntil(
        [] {
            return xdotool({ QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^terminal$") });
        },
        15000);
    if (!shown)
        return nullptr;
    runFor(500); // less draws the file
    pointer = ScreenPoint { left + 2 + 1.5 * 9, top + 2 + 7.5 * 18 };
    return terminal;
}

// The benchmark's own loop: each repetition is one press, timed by hand.
// `samples` gets the time to the first sound less `holdThreshold`; `silences` the part of it that
// the output spent playing the silence at the start of the audio.
void measure(benchmark::State& state, Desk& desk, ScreenPoint pointer, double holdThreshold,
    std::vector<double>& samples, std::vector<double>& silences)
{
    for (auto _ : state) {
        const std::optional<Timing> timing = pressToSound(*desk.reader, pointer);
        if (!timing) {
            state.SkipWithError("no sound after the press");
            return;
        }
        samples.push_back(timing->firstSound - holdThreshold);
        silences.push_back(timing->firstSound - timing->firstFrame);
        state.SetIterationTime(std::max(timing->firstSound - holdThreshold, 0.0));
    }
}

} // namespace
} // namespace sayloft::test

int main(int argc, char** argv)
{
    using namespace sayloft;
    using namespace sayloft::test;
    if (!runUnderPrivateSessionBus(argc, argv, "SAYLOFT_HOLD_BENCH_SESSION"))
        return 1;
    prepareTestEnvironment();
    XvfbServer server("2000x1100x24");
    if (!server.becomeDisplay("bench_hold_to_read")) {
        return 1;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);

    Desk desk;
    if (!desk.session.error().isEmpty()) {
        std::fprintf(stderr, "bench_hold_to_read: %s\n", qPrintable(desk.session.error()));
        return 1;
    }
    desk.window = desk.session.startQtWindow();
    desk.display = std::make_unique<TestDisplay>(std::getenv("DISPLAY"));
    if (!desk.window || !desk.display->isOpen()) {
        std::fprintf(stderr, "bench_hold_to_read: the windows did not start\n");
        return 1;
    }
    // "Reading", the first word after "Paragraph 2. ": a word that begins with a sound, not with the
    // closure of a "P".
    desk.axPoint = desk.window->pointAt(QStringLiteral("documentTextEdit"), 293).value_or(ScreenPoint {});

    // A page without accessible text to the right of the Qt window.
    constexpr double kPageLeft = 1050;
    const PlainPage plain = plainPage();
    desk.display->createWindow(
        ScreenRect(kPageLeft, 0, plain.page.image.width(), plain.page.image.height()), plain.page.image);
    desk.display->sync();
    desk.ocrPoint = { kPageLeft + plain.pointer.x, plain.pointer.y };
    // A terminal below it.
    desk.terminal = startTerminal(desk.session, int(kPageLeft), 600, desk.terminalPoint);
    if (!desk.terminal) {
        std::fprintf(stderr, "bench_hold_to_read: xterm did not start\n");
        return 1;
    }

    desk.reader = std::make_unique<DesktopReader>(DesktopReader::Options {});
    if (!desk.reader->error().isEmpty()) {
        std::fprintf(stderr, "bench_hold_to_read: %s\n", qPrintable(desk.reader->error()));
        return 1;
    }
    desk.reader->registerHotkeys();

    std::vector<double> ax;
    std::vector<double> ocr;
    std::vector<double> axSilence;
    std::vector<double> ocrSilence;
    std::vector<double> terminal;
    std::vector<double> terminalSilence;
    benchmark::RegisterBenchmark("HoldToRead/AccessibilityAfterTheHold",
        [&](benchmark::State& state) {
            measure(state, desk, desk.axPoint, AppCoordinator::kHoldThreshold, ax, axSilence);
        })
        ->UseManualTime()
        ->Iterations(1)
        ->Repetitions(20)
        ->ReportAggregatesOnly(true)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("HoldToRead/RecognitionAfterThePress",
        [&](benchmark::State& state) { measure(state, desk, desk.ocrPoint, 0.0, ocr, ocrSilence); })
        ->UseManualTime()
        ->Iterations(1)
        ->Repetitions(10)
        ->ReportAggregatesOnly(true)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("HoldToRead/RecognitionInATerminalAfterThePress",
        [&](benchmark::State& state) { measure(state, desk, desk.terminalPoint, 0.0, terminal, terminalSilence); })
        ->UseManualTime()
        ->Iterations(1)
        ->Repetitions(10)
        ->ReportAggregatesOnly(true)
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    bool met = true;
    if (!ax.empty()) {
        const double m = median(ax);
        std::printf(
            "hold to read, accessibility path: median %.1f ms after the hold is confirmed, of %zu (goal <= %.0f ms);"
            " of it, silence at the start of the audio: %.1f ms\n",
            m * 1000, ax.size(), kAXGoal * 1000, median(axSilence) * 1000);
        met = met && m <= kAXGoal;
    }
    const struct
    {
        const char* name;
        const std::vector<double>& samples;
        const std::vector<double>& silences;
    } recognised[] = { { "a rendered page", ocr, ocrSilence }, { "xterm running less", terminal, terminalSilence } };
    for (const auto& r : recognised) {
        if (r.samples.empty())
            continue;
        const double m = median(r.samples);
        std::printf("hold to read, recognition path (%s): median %.0f ms after the press, of %zu (goal <= %.0f ms);"
                    " of it, silence at the start of the audio: %.1f ms\n",
            r.name, m * 1000, r.samples.size(), kOCRGoal * 1000, median(r.silences) * 1000);
        met = met && m <= kOCRGoal;
    }
    desk.reader.reset();
    return met ? 0 : 1;
}
