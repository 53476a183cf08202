// A reading at the pointer in a Wayland session through the desktop's screen-cast stream, from the
// reading key to the text the speech starts with: the stream's pointer and monitor, the pointed
// words recognised from the newest frame and found in the focused editor's text or, where no
// application has the keyboard, in the text of the editor on screen (or, where no text holds them,
// the monitor read by recognition), each idle and beside one busy process per core; and there beside
// an application slow to tell its text, asked on one extractor queue or on two. The stream comes from a scripted
// portal on a private bus and a private PipeWire daemon, where a producer shows drawn text. Also the first reading's
// opening of the stream (the portal's requests, the PipeWire connection and its first frame). Last, the whole road
// as the user meets it: from the start of `sayloft-send --read` or `--read-press` (or of `sayloft`'s own) to the
// first frame with sound at the audio output, the program's coordinator on a Wayland session's own services (the
// bench starts a headless sway through the Wayland suite's run-in-sway.sh), whose desktop portal (scripted on the
// session bus) shares the same stream, and the pointed words found in the text of a native GTK 3 text view through
// the accessibility bus.
#include "AsyncTestSupport.h"
#include "AtSpiTestSession.h"
#include "BusyProcesses.h"
#include "Clock.h"
#include "CommandRoad.h"
#include "PipeWireDaemon.h"
#include "PipeWireTestProducer.h"
#include "PrivateBus.h"
#include "ScriptedLookupExtractor.h"
#include "ScriptedPortal.h"
#include "Sway.h"
#include "TestEnvironment.h"
#include "capture/FakeWindowCapture.h"
#include "capture/PipeWireFrameSource.h"
#include "capture/PortalScreenCastService.h"
#include "capture/ScreenCastCapture.h"
#include "capture/ScreenCastSession.h"
#include "coordinator/ScreenCastLookup.h"
#include "defaults/FakeDefaults.h"
#include "extraction/AXTextView.h"
#include "extraction/ScreenOCR.h"
#include "log/FakeLogger.h"
#include "ocr/TesseractRecognizer.h"
#include "workspace/FakeWorkspace.h"

#include <QApplication>
#include <QProcessEnvironment>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <initializer_list>
#include <memory>

namespace sayloft {
namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 400;
constexpr std::int32_t kEditor = 4242;
const QStringList kShown {
    QStringLiteral("The quick brown fox jumps over the lazy dog near the river bank."),
    QStringLiteral("Seven silver swans swam silently past the old stone mill today."),
    QStringLiteral("Every morning the baker opens his shop before the sun is up."),
    QStringLiteral("Children ran along the harbour wall to watch the boats come in."),
};
const std::u16string kDocument = u"The quick brown fox jumps over the lazy dog near the river bank.\n\n"
                                 u"Seven silver swans swam silently past the old stone mill today.\n\n"
                                 u"Every morning the baker opens his shop before the sun is up.\n\n"
                                 u"Children ran along the harbour wall to watch the boats come in.";

struct Setup
{
    test::PrivateBus bus;
    test::PipeWireDaemon daemon;
    std::unique_ptr<test::PipeWireTestProducer> producer;
    std::unique_ptr<test::ScriptedPortal> portal;
    FakeDefaults defaults;
    SteadyClock clock;
    FakeLogger logger;
    FakeWorkspace workspace;
    FakeWindowCapture windows;
    std::unique_ptr<PortalScreenCastService> service;
    PipeWireFrameSource source;
    std::unique_ptr<ScreenCastSession> session;
    std::unique_ptr<ScreenCastCapture> capture;
    TesseractRecognizer recognizer;
    std::unique_ptr<ScreenOCR> ocr;
    test::ScriptedLookupExtractor ax;
    QObject owner;
};

std::unique_ptr<Setup>& shared()
{
    static std::unique_ptr<Setup> setup;
    return setup;
}

// Runs `work` on a thread of its own while this one serves the portal; its result.
template <typename F> auto aside(F work)
{
    auto result = std::async(std::launch::async, std::move(work));
    if (!QTest::qWaitFor([&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 60000))
        std::fprintf(stderr, "bench_screencast: a step took over a minute\n");
    return result.get();
}

AnchorRefinementHint hintOf(std::u16string text)
{
    return AnchorRefinementHint { text, ScreenRect(),
        [text](std::int64_t from) -> QCoro::Task<std::vector<ReadingBlock>> {
            co_return AXTextView::paragraphBlocks(text, from);
        },
        {} };
}

void setFocusedText(Setup& s, std::u16string text)
{
    s.ax.focusedPID = kEditor;
    s.ax.focusedHint = hintOf(std::move(text));
}

// Whether every text the queues were asked for has been told.
bool everyTextAnswered(std::initializer_list<const test::ScriptedLookupExtractor*> queues)
{
    long open = 0;
    for (const test::ScriptedLookupExtractor* queue : queues) {
        for (const std::string& event : queue->events) {
            if (event.starts_with("shownTextHint done"))
                --open;
            else if (event.starts_with("shownTextHint "))
                ++open;
        }
    }
    return open == 0;
}

// One reading from the key: the stream's pointer and monitor, then the lookup (the shown
// applications asked on `second` too, where given). Whether it found text.
bool readOnce(Setup& s, LookupExtractor* second = nullptr)
{
    const std::optional<ScreenPoint> pointer = s.capture->pointerLocation();
    const auto area = s.capture->windowFrame(ScreenCastCapture::kScreenWindow);
    if (!pointer || !std::holds_alternative<ScreenRect>(area))
        return false;
    TextLookup::Services services { s.ax, second, *s.ocr, *s.capture, s.workspace, {}, CancellationFlag(), &s.owner };
    TextLookup::Request request { *pointer, std::nullopt, std::nullopt,
        TargetWindow { ScreenCastCapture::kScreenWindow, 0, std::get<ScreenRect>(area) }, {}, Stopwatch(s.clock) };
    const auto outcome = test::awaitTask(TextLookup::extractFromScreen(services, std::move(request)), 60000);
    return outcome.finished && !outcome.error && !outcome.value->payload.blocks.empty();
}

void BM_FirstReadingOpensTheStream(benchmark::State& state)
{
    Setup& s = *shared();
    for (auto _ : state) {
        // Closing asks the scripted portal, which answers on this thread: not timed, and not here.
        state.PauseTiming();
        aside([&s] {
            s.session->close();
            return true;
        });
        state.ResumeTiming();
        const bool opened = aside([&s] { return s.capture->pointerLocation().has_value(); });
        if (!opened)
            state.SkipWithError("the stream did not open");
    }
}
BENCHMARK(BM_FirstReadingOpensTheStream)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// First argument, the route: 0, the words are found in the focused editor's text; 1, by
// recognition alone; 2, found in the text of the editor on screen where no application has the
// keyboard (GNOME), beside another application's text that does not hold them. Second: busy cores.
void BM_ReadingAtThePointer(benchmark::State& state)
{
    Setup& s = *shared();
    const std::u16string other = u"A shopping list: apples, pears, bread and milk.";
    setFocusedText(s, state.range(0) == 0 ? kDocument : other);
    s.ax.shownPIDs.clear();
    s.ax.shownHints.clear();
    if (state.range(0) == 2) {
        s.ax.focusedPID = std::nullopt;
        s.ax.shownPIDs = { kEditor + 1, kEditor };
        s.ax.shownHints = { { kEditor + 1, hintOf(other) }, { kEditor, hintOf(kDocument) } };
    }
    aside([&s] { return s.capture->pointerLocation().has_value(); }); // the stream open, as after a first reading
    const bench::BusyProcesses busy(state.range(1) != 0);
    for (auto _ : state) {
        if (!readOnce(s))
            state.SkipWithError("nothing read");
    }
}
BENCHMARK(BM_ReadingAtThePointer)
    ->ArgsProduct({ { 0, 1, 2 }, { 0, 1 } })
    ->ArgNames({ "route", "busy" })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(8);

// Where no application has the keyboard (GNOME), the words found in the text of the editor on
// screen beside an application that takes kSlowAnswerMs to tell its own text (as GNOME Shell
// walking its panels does) and is asked first. First argument: the extractor queues the shown
// applications are asked on (1, or 2 as the program has); second: busy cores.
constexpr int kSlowAnswerMs = 200;

void BM_ReadingBesideASlowApplication(benchmark::State& state)
{
    Setup& s = *shared();
    const std::u16string other = u"A shopping list: apples, pears, bread and milk.";
    test::ScriptedLookupExtractor second;
    s.ax.focusedPID = std::nullopt;
    for (test::ScriptedLookupExtractor* queue : { &s.ax, &second }) {
        queue->shownPIDs = { kEditor + 1, kEditor };
        queue->shownHints = { { kEditor + 1, hintOf(other) }, { kEditor, hintOf(kDocument) } };
    }
    // The slow application's answer, on whichever queue asks it first: it is asked first.
    bool slowAsked = false;
    for (test::ScriptedLookupExtractor* queue : { &s.ax, &second }) {
        queue->onCall("shownTextHint", [queue, &slowAsked] {
            if (std::exchange(slowAsked, true))
                return;
            queue->hold("shownTextHint");
            QTimer::singleShot(kSlowAnswerMs, Qt::PreciseTimer, [queue] { queue->release("shownTextHint"); });
        });
    }
    aside([&s] { return s.capture->pointerLocation().has_value(); }); // the stream open, as after a first reading
    const bench::BusyProcesses busy(state.range(1) != 0);
    for (auto _ : state) {
        slowAsked = false;
        if (!readOnce(s, state.range(0) == 2 ? &second : nullptr))
            state.SkipWithError("nothing read");
        // The slow answer of a lookup that did not wait for it, before the next lookup asks.
        state.PauseTiming();
        if (!QTest::qWaitFor([&] { return everyTextAnswered({ &s.ax, &second }); }, 10000))
            state.SkipWithError("the slow application's answer never came");
        state.ResumeTiming();
    }
    for (test::ScriptedLookupExtractor* queue : { &s.ax, &second }) {
        queue->onCall("shownTextHint", nullptr);
        queue->release("shownTextHint");
    }
    s.ax.shownPIDs.clear();
    s.ax.shownHints.clear();
}
BENCHMARK(BM_ReadingBesideASlowApplication)
    ->ArgsProduct({ { 1, 2 }, { 0, 1 } })
    ->ArgNames({ "queues", "busy" })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(8);

} // namespace
} // namespace sayloft

int main(int argc, char** argv)
{
    // The headless sway of the Wayland suite, for this run alone.
    sayloft::test::runInSwayUnlessInOne(argc, argv, SAYLOFT_RUN_IN_SWAY);
    if (!std::getenv("SWAYSOCK"))
        return 1;
    sayloft::test::prepareTestEnvironment();
    QApplication app(argc, argv);
    auto& s = sayloft::shared();
    s = std::make_unique<sayloft::Setup>();
    if (s->bus.address().empty() || !s->daemon.isRunning()) {
        std::fprintf(stderr, "bench_screencast: no private bus or PipeWire daemon\n");
        return 1;
    }
    s->producer
        = std::make_unique<sayloft::test::PipeWireTestProducer>(s->daemon.connect(), sayloft::kWidth, sayloft::kHeight);
    const std::optional<std::uint32_t> node = s->producer->nodeId(20000);
    if (!node) {
        std::fprintf(stderr, "bench_screencast: the producer's stream has no node\n");
        return 1;
    }
    QImage image(sayloft::kWidth, sayloft::kHeight, QImage::Format_RGBA8888);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(20);
    painter.setFont(font);
    painter.setPen(Qt::black);
    for (int i = 0; i < sayloft::kShown.size(); ++i)
        painter.drawText(40, 60 + i * 40, sayloft::kShown.at(i));
    painter.end();
    const QFontMetrics metrics(font);
    const int x = 40 + metrics.horizontalAdvance(QStringLiteral("Seven silver ")) + 10;
    s->producer->show(std::vector<std::uint8_t>(image.constBits(), image.constBits() + image.sizeInBytes()),
        std::pair { x, 100 - metrics.ascent() / 2 });

    const QString address = QString::fromStdString(s->bus.address());
    s->portal = std::make_unique<sayloft::test::ScriptedPortal>(address);
    s->portal->publish();
    s->portal->setScreenCastStream(*node, QPoint(0, 0), QSize(sayloft::kWidth, sayloft::kHeight));
    s->portal->setPipeWireRemote([&s] { return s->daemon.connect(); });
    // The session's own desktop portal shares the same stream with the program the command reaches;
    // the words it shows stand in the text of the focused native window.
    const sayloft::test::AtSpiTestSession accessibility;
    if (!accessibility.error().isEmpty()) {
        std::fprintf(stderr, "bench_screencast: %s\n", qPrintable(accessibility.error()));
        return 1;
    }
    // It serves on a thread of its own: the program waits for the portal's answers on this one.
    QThread portalThread;
    portalThread.start();
    QObject portalContext;
    portalContext.moveToThread(&portalThread);
    std::unique_ptr<sayloft::test::ScriptedPortal> sessionPortal;
    bool published = false;
    QMetaObject::invokeMethod(
        &portalContext,
        [&] {
            sessionPortal
                = std::make_unique<sayloft::test::ScriptedPortal>(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"));
            published = sessionPortal->publish();
            sessionPortal->setScreenCastStream(*node, QPoint(0, 0), QSize(sayloft::kWidth, sayloft::kHeight));
            sessionPortal->setPipeWireRemote([&s] { return s->daemon.connect(); });
        },
        Qt::BlockingQueuedConnection);
    const auto endPortal = [&] {
        QMetaObject::invokeMethod(&portalContext, [&] { sessionPortal.reset(); }, Qt::BlockingQueuedConnection);
        portalThread.quit();
        portalThread.wait();
    };
    if (!published) {
        std::fprintf(stderr, "bench_screencast: another desktop portal holds the session's name\n");
        endPortal();
        return 1;
    }
    QProcessEnvironment environment = accessibility.programEnvironment();
    environment.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("wayland"));
    sayloft::test::TestProgram window(QStringLiteral("/usr/bin/python3"),
        { QStringLiteral(SAYLOFT_WAYLAND_TEXT_WINDOW), QStringLiteral("Editor"),
            QString::fromStdU16String(sayloft::kDocument) },
        environment);
    if (window.readLine(20000) != QLatin1String("ready")) {
        std::fprintf(stderr, "bench_screencast: the text window did not show\n");
        endPortal();
        return 1;
    }
    s->workspace.addRunning(
        sayloft::ApplicationInfo { sayloft::kEditor, "org.example.Editor", QStringLiteral("Editor"), std::nullopt });
    s->service = std::make_unique<sayloft::PortalScreenCastService>(address);
    s->session = std::make_unique<sayloft::ScreenCastSession>(*s->service, s->source, s->defaults, s->clock, s->logger);
    s->capture = std::make_unique<sayloft::ScreenCastCapture>(s->windows, *s->session);
    s->ocr = std::make_unique<sayloft::ScreenOCR>(
        *s->capture, s->recognizer, s->logger, [] { return false; },
        [] { return std::vector<std::string> { "en-US" }; });

    // Last: the whole road from the command.
    sayloft::bench::CommandRoad::registerBenchmark(QStringLiteral(SAYLOFT_PROGRAM), QStringLiteral(SAYLOFT_SENDER));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    endPortal();
    s.reset();
    return 0;
}
