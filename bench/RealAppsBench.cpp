// Lookups at the pointer in real programs, from request to result, through the AT-SPI back end and
// the extraction, as the coordinator makes them (one extractor kept, the pointer over the word):
// - a web page read from a pointed word in its first paragraph, about ten paragraphs, a list and a
//   table after it (Firefox, Chromium);
// - a text view at a word of its third paragraph (mousepad with two tabs, gnome-text-editor whose
//   text view's characters are found from their boxes, FeatherPad whose text view names no
//   character at a point and places each paragraph's boxes from the view's top, its pointed
//   character found from them and the lines of the paragraphs before it; FocusWriter,
//   Qt 6, whose text area lies under an empty group laid over its window).
// The counters give the accessibility round trips per lookup and the number of blocks read; the
// label names the reader that answered.
// - the reading key pressed over a word of each program, nothing highlighted, by the program's
//   coordinator (speech at once, without waiting for the hold): the time from the press, as the
//   program receives it, to the first audio frame with sound, median of 10; the route that found
//   the text and the coordinator's own marks on the way. On the accessibility path the goal is at
//   most 100 ms in every program (Firefox's own PDF viewer too), 150 ms in the long documents (Writer
//   with five pages scrolled to its third, Evince with a PDF of five pages scrolled to its second),
//   300 ms in FeatherPad at a word whose line stands in every section of its text; on the recognition path
//   (xterm running less) 0.5 s, and beside one busy process per core at most 2.5 times the idle
//   figure, and for xfce4-terminal (VTE) running less still 100 ms; the program fails when one is
//   missed. LibreOffice Calc's cell, in a sheet of a million rows, is pressed first thing, found
//   on screen, quiet and beside the busy processes.
// Runs itself on the tests' private session bus when none was given; starts its own X server,
// accessibility bus, window manager and programs.
#include "AsyncTestSupport.h"
#include "AtSpiTestSession.h"
#include "BusyProcesses.h"
#include "Clock.h"
#include "DesktopReader.h"
#include "RealPrograms.h"
#include "TestEnvironment.h"
#include "XvfbServer.h"
#include "ax/AtSpiAccessibilityBackend.h"
#include "extraction/AccessibilityExtractor.h"
#include "log/FakeLogger.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace sayloft {
namespace {

struct Setup
{
    test::RealDesktop desktop;
    AtSpiAccessibilityBackend backend;
    std::map<std::string, test::RealProgram> programs;
    std::unique_ptr<test::DesktopReader> reader;
};

// Each program's figures from the key to the first sound.
struct KeyFigures
{
    std::vector<double> seconds;
    std::string route;
    std::map<std::string, std::vector<double>> marks; // milliseconds from the press
};

std::map<std::string, KeyFigures>& keyFigures()
{
    static std::map<std::string, KeyFigures> figures;
    return figures;
}

constexpr double kAXGoal = 0.100;
constexpr double kLongDocumentAXGoal = 0.150;
// Where the pointed words stand in several places, the strip's lines around them are recognised.
constexpr double kRepeatedAXGoal = 0.300;
constexpr int kRepaintMs = 500; // for a window brought to the front to draw itself
constexpr double kOCRGoal = 0.500;
constexpr double kBusyFactor = 2.5;
// Names the figures taken beside one busy process per core.
constexpr std::string_view kBusy = " (busy)";

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::unique_ptr<Setup>& sharedSetup()
{
    static std::unique_ptr<Setup> s;
    return s;
}

// The program, started on first use; nothing when it could not be.
test::RealProgram* program(benchmark::State& state, const std::string& name)
{
    auto& s = *sharedSetup();
    auto& program = s.programs[name];
    const auto& spec = test::realPrograms().at(name);
    if (!program.process) {
        if (const auto error = test::startRealProgram(s.desktop, spec, program)) {
            state.SkipWithError(error->c_str());
            return nullptr;
        }
    }
    // Every program's window is placed at the same spot: the one measured must be on top, or its
    // words are hidden under the last program's window.
    if (!s.desktop.place(program.window, test::kWindowX, test::kWindowY, spec.width, spec.height)) {
        state.SkipWithError("the program's window cannot be brought to the front");
        return nullptr;
    }
    test::runFor(kRepaintMs);
    return &program;
}

void lookUp(benchmark::State& state, const std::string& name, std::u16string_view role, std::u16string_view part,
    std::u16string_view word)
{
    auto& s = *sharedSetup();
    auto* started = program(state, name);
    if (!started) {
        return;
    }
    auto& program = *started;
    const auto pid = program.pid;
    const auto app = s.backend.applicationElement(pid);
    const auto point = test::placeOfWord(app, role, part, word, 2);
    if (!point) {
        state.SkipWithError("the program shows no such word");
        return;
    }
    s.desktop.pointAt(point->x, point->y);
    test::waitUntilAnswering(app);

    FakeLogger logger;
    SteadyClock clock;
    AccessibilityExtractor extractor(
        AccessibilityExtractor::standardEnvironment(s.backend, logger, clock, [] { return false; }));
    const auto folder = AccessibilityExtractor::applicationFolder(pid);
    const auto at = *point;
    s.backend.resetStatistics();
    std::optional<AXCursorResult> last;
    std::int64_t lookups = 0;
    for (auto _ : state) {
        auto outcome = test::awaitTask(
            extractor.run([&extractor, pid, at, folder] { return extractor.extractAtCursor(pid, at, folder, false); }),
            20000);
        if (!outcome.finished || outcome.error) {
            state.SkipWithError("the lookup did not finish");
            return;
        }
        last = std::move(*outcome.value);
        ++lookups;
    }
    const auto stats = s.backend.statistics();
    state.counters["round_trips"] = static_cast<double>(stats.roundTrips) / static_cast<double>(lookups);
    state.counters["blocks"] = last ? static_cast<double>(last->blocks.size()) : 0;
    state.SetLabel(last ? last->strategy + ", " + std::string(toString(last->precision)) : "gave up");
}

void BM_WebPageFromPointedWord(benchmark::State& state, const char* browser)
{
    lookUp(state, browser, u"AXStaticText", u"The harbour opens", u"fishing");
}
BENCHMARK_CAPTURE(BM_WebPageFromPointedWord, firefox, "firefox")->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_WebPageFromPointedWord, chromium, "chromium")->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_TextViewAtPointedWord(benchmark::State& state, const char* editor)
{
    lookUp(state, editor, u"AXTextArea", u"The harbour opens", u"lighthouse");
}
BENCHMARK_CAPTURE(BM_TextViewAtPointedWord, mousepad, "mousepad")->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_TextViewAtPointedWord, gnome_text_editor, "gnome_text_editor")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);
BENCHMARK_CAPTURE(BM_TextViewAtPointedWord, featherpad, "featherpad")->Unit(benchmark::kMillisecond)->Iterations(20);

// One press of the reading key over `point`: seconds from the press (the program beginning a
// reading for it) to the first played frame with sound; the reading's diagnostic record after.
std::optional<double> pressToSound(test::DesktopReader& reader, const test::RealDesktop& desktop, ScreenPoint point)
{
    // The hand comes to rest on the word before it presses the key.
    desktop.pointAt(point.x, point.y);
    test::runFor(300);
    auto& coordinator = reader.coordinator();
    QElapsedTimer clock;
    clock.start();
    std::optional<qint64> pressed;
    std::optional<qint64> sounded;
    const QMetaObject::Connection watch
        = QObject::connect(&coordinator, &AppCoordinator::stateChanged, &coordinator, [&] {
              if (!pressed && coordinator.state().kind() == SessionState::Kind::Preparing) {
                  pressed = clock.nsecsElapsed();
              }
          });
    std::size_t checked = reader.audio().output().size();
    // Not waited for: the key must reach the running event loop.
    QProcess::startDetached(QStringLiteral("xdotool"), { QStringLiteral("keydown"), QStringLiteral("grave") });
    while (!sounded && clock.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        const auto& output = reader.audio().output();
        for (; checked < output.size(); ++checked) {
            if (std::fabs(output[checked]) > 1e-4f) {
                sounded = clock.nsecsElapsed();
                break;
            }
        }
    }
    QObject::disconnect(watch);
    desktop.xdotool({ QStringLiteral("keyup"), QStringLiteral("grave") });
    coordinator.stop();
    test::runFor(300);
    if (!pressed || !sounded) {
        return std::nullopt;
    }
    return static_cast<double>(*sounded - *pressed) / 1e9;
}

// `role` empty: the program shows no text to the accessibility layer, and the word is found on
// screen alone. `busy`: one busy process per core runs beside the program meanwhile.
void BM_KeyToFirstSound(benchmark::State& state, const char* name, std::u16string_view role, std::u16string_view part,
    std::u16string_view word, bool seenOnScreen, bool busy = false)
{
    auto& s = *sharedSetup();
    auto* started = program(state, name);
    if (!started || !s.reader) {
        return;
    }
    std::optional<ScreenPoint> point;
    // A program just started may not have drawn its words yet (Calc's sheet): looked for a while.
    const auto onScreen = [&] {
        test::AtSpiTestSession::waitUntil(
            [&] { return (point = test::placeOfWordOnScreen(started->pid, word)).has_value(); }, 20000);
    };
    if (role.empty()) {
        onScreen();
    } else {
        point = test::placeOfWord(s.backend.applicationElement(started->pid), role, part, word, 1);
        if (point && seenOnScreen) {
            onScreen();
        }
    }
    if (!point) {
        state.SkipWithError("the program shows no such word");
        return;
    }
    const bench::BusyProcesses load(busy);
    auto& figures = keyFigures()[std::string(name) + std::string(busy ? kBusy : "")];
    std::vector<Stopwatch::Timing> lastTimings;
    if (const auto& records = s.reader->coordinator().diagnostics(); !records.empty()) {
        lastTimings = records.front().timingsMS();
    }
    for (auto _ : state) {
        const auto seconds = pressToSound(*s.reader, s.desktop, *point);
        if (!seconds) {
            state.SkipWithError("no sound after the press");
            return;
        }
        state.SetIterationTime(*seconds);
        figures.seconds.push_back(*seconds);
        const auto& records = s.reader->coordinator().diagnostics();
        // A press whose reading is stopped right after its first sound may leave no record of its
        // own: the marks are taken from new records only.
        if (!records.empty() && records.front().timingsMS() != lastTimings) {
            const auto& record = records.front();
            lastTimings = record.timingsMS();
            figures.route = std::string(record.origin() ? label(*record.origin()) : "none") + ", precision "
                + std::string(record.precision() ? toString(*record.precision()) : "none");
            for (const auto& timing : record.timingsMS()) {
                figures.marks[timing.label].push_back(static_cast<double>(timing.milliseconds));
            }
        }
    }
    state.SetLabel(figures.route);
}

// Every key benchmark: ten presses, each timed by the benchmark itself.
void tenTimedPresses(benchmark::internal::Benchmark* entry)
{
    entry->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
}
#define SAYLOFT_KEY_BENCH(program, role, part, word, seen)                                                             \
    BENCHMARK_CAPTURE(BM_KeyToFirstSound, program, #program, role, part, word, seen)->Apply(tenTimedPresses)
SAYLOFT_KEY_BENCH(firefox, u"AXStaticText", u"The harbour opens", u"fishing", false);
SAYLOFT_KEY_BENCH(chromium, u"AXStaticText", u"The harbour opens", u"fishing", false);
SAYLOFT_KEY_BENCH(mousepad, u"AXTextArea", u"The harbour opens", u"lighthouse", false);
SAYLOFT_KEY_BENCH(gnome_text_editor, u"AXTextArea", u"The harbour opens", u"lighthouse", false);
// Qt 5's character boxes lie each paragraph from the view's top: the word to point at is found on screen.
SAYLOFT_KEY_BENCH(featherpad, u"AXTextArea", u"The harbour opens", u"lighthouse", true);
// Qt 6: the text area lies under an empty group laid over the window.
SAYLOFT_KEY_BENCH(focuswriter, u"AXTextArea", u"The harbour opens", u"lighthouse", false);
// A word whose line stands in every section of the text: the lines above it on screen tell its place.
SAYLOFT_KEY_BENCH(featherpad_repeated, u"AXTextArea", u"Section 1", u"Visitors", true);
// Firefox's own PDF viewer: a line of a page, over the page's picture.
SAYLOFT_KEY_BENCH(firefox_pdf, u"AXStaticText", u"The captain writes", u"captain", false);
SAYLOFT_KEY_BENCH(writer, u"AXStaticText", u"The harbour opens", u"fishing", false);
SAYLOFT_KEY_BENCH(evince, u"AXStaticText", u"Every evening", u"spiral", false);
// A cell of a sheet of a million rows, found on screen: the press is the first question Calc gets.
SAYLOFT_KEY_BENCH(calc, u"", u"", u"hazel", true);
// A terminal shows no text to the accessibility layer: read by recognition, idle and beside one
// busy process per core.
SAYLOFT_KEY_BENCH(xterm, u"", u"", u"Lanterns", true);
// A VTE terminal shows its text to the accessibility layer.
SAYLOFT_KEY_BENCH(xfce4_terminal, u"AXTextArea", u"Tide tables", u"Lanterns", false);

// A long document, its view turned down by `wheelSteps` over it once, before the first press.
void BM_KeyToFirstSoundScrolled(
    benchmark::State& state, const char* name, int wheelSteps, std::u16string_view part, std::u16string_view word)
{
    auto& s = *sharedSetup();
    auto* started = program(state, name);
    if (!started) {
        return;
    }
    static std::set<std::string> scrolled;
    if (!scrolled.contains(name)) {
        const auto top = test::placeOfWord(
            s.backend.applicationElement(started->pid), u"AXStaticText", u"one begins", u"begins", 1);
        if (!top) {
            state.SkipWithError("the document shows no text");
            return;
        }
        s.desktop.pointAt(top->x, top->y);
        for (int i = 0; i < wheelSteps; ++i) {
            s.desktop.xdotool({ QStringLiteral("click"), QStringLiteral("5") });
        }
        test::runFor(kRepaintMs);
        scrolled.insert(name);
    }
    BM_KeyToFirstSound(state, name, u"AXStaticText", part, word, false);
}
BENCHMARK_CAPTURE(BM_KeyToFirstSoundScrolled, writer_long, "writer_long", 40, u"Entry forty-one begins", u"plain")
    ->Apply(tenTimedPresses);
BENCHMARK_CAPTURE(BM_KeyToFirstSoundScrolled, evince_long, "evince_long", 6, u"Tide five begins", u"plain")
    ->Apply(tenTimedPresses);
BENCHMARK_CAPTURE(BM_KeyToFirstSound, gnome_text_editor_busy, "gnome_text_editor", u"AXTextArea", u"The harbour opens",
    u"lighthouse", false, true)
    ->Apply(tenTimedPresses);
BENCHMARK_CAPTURE(
    BM_KeyToFirstSound, evince_long_busy, "evince_long", u"AXStaticText", u"Tide five begins", u"plain", false, true)
    ->Apply(tenTimedPresses);
BENCHMARK_CAPTURE(BM_KeyToFirstSound, xterm_busy, "xterm", u"", u"", u"Lanterns", true, true)->Apply(tenTimedPresses);
BENCHMARK_CAPTURE(BM_KeyToFirstSound, calc_busy, "calc", u"", u"", u"hazel", true, true)->Apply(tenTimedPresses);
BENCHMARK_CAPTURE(
    BM_KeyToFirstSound, xfce4_terminal_busy, "xfce4_terminal", u"AXTextArea", u"Tide tables", u"Lanterns", false, true)
    ->Apply(tenTimedPresses);
// The Qt programs beside one busy process per core: the accessibility path keeps its goal there too.
BENCHMARK_CAPTURE(
    BM_KeyToFirstSound, featherpad_busy, "featherpad", u"AXTextArea", u"The harbour opens", u"lighthouse", true, true)
    ->Apply(tenTimedPresses);
BENCHMARK_CAPTURE(BM_KeyToFirstSound, featherpad_repeated_busy, "featherpad_repeated", u"AXTextArea", u"Section 1",
    u"Visitors", true, true)
    ->Apply(tenTimedPresses);
BENCHMARK_CAPTURE(BM_KeyToFirstSound, focuswriter_busy, "focuswriter", u"AXTextArea", u"The harbour opens",
    u"lighthouse", false, true)
    ->Apply(tenTimedPresses);
BENCHMARK_CAPTURE(BM_KeyToFirstSound, firefox_pdf_busy, "firefox_pdf", u"AXStaticText", u"The captain writes",
    u"captain", false, true)
    ->Apply(tenTimedPresses);

double axGoal(const std::string& name)
{
    return name.ends_with("_long") ? kLongDocumentAXGoal : name == "featherpad_repeated" ? kRepeatedAXGoal : kAXGoal;
}

// Programs read through accessibility whose goal holds beside busy processes too, on top of the
// proportional one.
bool keepsAXGoalWhenBusy(const std::string& name)
{
    return name == "xfce4_terminal" || name == "focuswriter" || name == "gnome_text_editor" || name == "evince_long";
}

// Prints each program's figures; whether every program met its goal.
bool reportKeyFigures()
{
    bool met = true;
    for (const auto& [name, figures] : keyFigures()) {
        if (figures.seconds.empty()) {
            continue;
        }
        const double m = median(figures.seconds);
        std::string marks;
        for (const auto& [label, values] : figures.marks) {
            marks += " " + label + "=" + std::to_string(static_cast<int>(std::lround(median(values))));
        }
        const bool accessible = figures.route.rfind(std::string(label(TextOrigin::AccessibilityCursor)), 0) == 0;
        const bool recognised = figures.route.rfind(std::string(label(TextOrigin::LocalOCR)), 0) == 0;
        // Beside busy processes the goal is to slow down in proportion: at most kBusyFactor times idle.
        const std::string idleName = name.ends_with(kBusy) ? name.substr(0, name.size() - kBusy.size()) : name;
        const bool busy = idleName != name;
        const auto idle = keyFigures().find(idleName);
        const double idleMedian = busy && idle != keyFigures().end() ? median(idle->second.seconds) : 0;
        char goal[64] = ", no goal";
        if (busy && idleMedian > 0) {
            std::snprintf(
                goal, sizeof goal, ", goal <= %.0f ms (%.1f x idle)", kBusyFactor * idleMedian * 1000, kBusyFactor);
        } else if (accessible || recognised) {
            std::snprintf(goal, sizeof goal, ", goal <= %.0f ms", (accessible ? axGoal(name) : kOCRGoal) * 1000);
        }
        std::printf("key to first sound, %s: median %.1f ms of %zu (%s%s); marks (ms, median):%s\n", name.c_str(),
            m * 1000, figures.seconds.size(), figures.route.c_str(), goal, marks.c_str());
        if (busy) {
            met = met && (idleMedian <= 0 || m <= kBusyFactor * idleMedian)
                && !(accessible && keepsAXGoalWhenBusy(idleName) && m > axGoal(idleName));
        } else {
            met = met && (!accessible || m <= axGoal(name)) && (!recognised || m <= kOCRGoal);
        }
    }
    return met;
}

} // namespace
} // namespace sayloft

int main(int argc, char** argv)
{
    // A private session bus for the accessibility bus launcher, gone when the benchmark ends: the
    // tests' own, on which no installed portal starts beside the programs.
    if (!sayloft::test::runUnderPrivateSessionBus(argc, argv, "SAYLOFT_REALAPPS_BENCH_SESSION")) {
        return 1;
    }
    sayloft::test::prepareTestEnvironment();
    sayloft::test::XvfbServer server("1600x1000x24");
    if (!server.becomeDisplay("bench_realapps")) {
        return 1;
    }
    QApplication app(argc, argv);
    auto& s = sayloft::sharedSetup();
    s = std::make_unique<sayloft::Setup>();
    if (!s->desktop.error().isEmpty()) {
        std::fprintf(stderr, "bench_realapps: %s\n", qPrintable(s->desktop.error()));
        return 1;
    }
    // The program's coordinator, running from the start as the program does: speech at once.
    s->reader = std::make_unique<sayloft::test::DesktopReader>(
        sayloft::test::DesktopReader::Options { .audioSpeed = 1.0, .instantStart = true });
    if (!s->reader->error().isEmpty()) {
        std::fprintf(stderr, "bench_realapps: %s\n", qPrintable(s->reader->error()));
        return 1;
    }
    s->reader->registerHotkeys();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const bool met = sayloft::reportKeyFigures();
    s.reset();
    return met ? 0 : 1;
}
