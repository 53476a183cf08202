// Capture and recognition of a full-screen window of rendered text on a private X server:
// the capture alone, the search for cuts between lines that precedes recognition, the whole path
// (capture, recognition, lines) and the first band around the pointer. Word accuracy against the
// drawn words is reported as a counter. The two recognitions also run with one busy process per
// core beside them (argument busy:1): a computer doing other work should slow them in proportion,
// not many times over.
#include "BusyProcesses.h"
#include "TestDisplay.h"
#include "TestEnvironment.h"
#include "XvfbServer.h"
#include "capture/X11WindowCapture.h"
#include "extraction/ScreenOCR.h"
#include "log/FakeLogger.h"
#include "ocr/RenderedPage.h"
#include "ocr/StripSplitter.h"
#include "ocr/TesseractRecognizer.h"

#include <QCoro/QCoroTask>
#include <QGuiApplication>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace sayloft {
namespace {

// Everything the benchmarks share: the server, one 1920 × 1080 window of 14 px text in two
// columns, and the components under test.
struct Setup
{
    Setup()
        : display(std::getenv("DISPLAY"))
    {
        const QStringList paragraphs
            = test::readParagraphs(QString::fromStdString(test::fixturePath("ocr-images/paragraphs.txt").string()));
        QStringList text;
        for (int i = 0; i < 12; ++i)
            text << paragraphs;
        page = test::renderPage(text, test::PageLayout::sized(1920, 1080, 14, 40, 2));
        window = display.createWindow(ScreenRect(0, 0, 1920, 1080), page.image);
        target = *WindowLocator::window(capture, ScreenPoint { 960, 540 });
    }

    test::TestDisplay display;
    test::RenderedPage page;
    std::uint32_t window = 0;
    TargetWindow target;
    X11WindowCapture capture;
    TesseractRecognizer recognizer;
    FakeLogger logger;
    ScreenOCR ocr { capture, recognizer, logger, [] { return false; },
        [] { return std::vector<std::string> { "en-US" }; } };
};

// Made in main() once the server runs, and ended before it stops.
std::unique_ptr<Setup>& sharedSetup()
{
    static std::unique_ptr<Setup> s;
    return s;
}

Setup& setup()
{
    return *sharedSetup();
}

// The recogniser's line order is free (strips, columns); the words are compared in the page's
// reading order: the left column top to bottom, then the right one.
double accuracy(std::vector<OCRLine> lines, const QStringList& expected)
{
    std::stable_sort(lines.begin(), lines.end(), [](const OCRLine& a, const OCRLine& b) {
        const bool aRight = a.rect.minX() >= 960;
        const bool bRight = b.rect.minX() >= 960;
        return aRight != bRight ? bRight : a.rect.minY() < b.rect.minY();
    });
    QStringList words;
    for (const OCRLine& line : lines)
        words << QString::fromStdU16String(line.text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return test::wordAccuracy(expected, words);
}

void BM_CaptureFullWindow(benchmark::State& state)
{
    Setup& s = setup();
    for (auto _ : state) {
        auto image = s.capture.captureWindow(s.window, ScreenRect(0, 0, 1920, 1080), 1920, 1080);
        if (!std::holds_alternative<RgbaImage>(image))
            state.SkipWithError("capture failed");
        benchmark::DoNotOptimize(image);
    }
}
BENCHMARK(BM_CaptureFullWindow)->Unit(benchmark::kMillisecond);

// Finding where the image can be cut between lines, which precedes every recognition.
void BM_SplitFullWindow(benchmark::State& state)
{
    const RgbaImage image = test::toRgbaImage(setup().page.image);
    for (auto _ : state)
        benchmark::DoNotOptimize(StripSplitter::split(image, 2, 120));
}
BENCHMARK(BM_SplitFullWindow)->Unit(benchmark::kMillisecond);

void BM_RecognizeFullWindow(benchmark::State& state)
{
    Setup& s = setup();
    const bench::BusyProcesses load(state.range(0) != 0);
    double wordAccuracy = 0;
    for (auto _ : state) {
        const auto result = QCoro::waitFor(s.ocr.recognize(s.target, std::nullopt, false));
        if (!std::holds_alternative<std::vector<OCRLine>>(result)) {
            state.SkipWithError("recognition failed");
            break;
        }
        wordAccuracy = accuracy(std::get<std::vector<OCRLine>>(result), s.page.words);
    }
    state.counters["word_accuracy"] = wordAccuracy;
    state.counters["words"] = double(s.page.words.size());
}
BENCHMARK(BM_RecognizeFullWindow)
    ->ArgName("busy")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

// The first band read at the pointer: 60 points above it to 300 below, across the window.
void BM_RecognizeFirstBand(benchmark::State& state)
{
    Setup& s = setup();
    const ScreenPoint pointer { 960, 540 };
    const ScreenRect band(0, pointer.y - 60, 1920, 360);
    const bench::BusyProcesses load(state.range(0) != 0);
    for (auto _ : state) {
        const auto result = QCoro::waitFor(s.ocr.recognize(s.target, band, false));
        if (!std::holds_alternative<std::vector<OCRLine>>(result)) {
            state.SkipWithError("recognition failed");
            break;
        }
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_RecognizeFirstBand)
    ->ArgName("busy")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

} // namespace
} // namespace sayloft

int main(int argc, char** argv)
{
    sayloft::test::prepareTestEnvironment();
    sayloft::test::XvfbServer server("1920x1080x24");
    if (!server.becomeDisplay("bench_screen_ocr")) {
        return 1;
    }
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    sayloft::sharedSetup() = std::make_unique<sayloft::Setup>();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    sayloft::sharedSetup().reset();
    return 0;
}
