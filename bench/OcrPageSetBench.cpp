// Recognition of the rendered page set (tests/fixtures/ocr-pages) the way the program reads a
// window: capture, recognition in strips, then the reading-order engine. Per page and level it
// reports the recognition time and, as counters, how the laid-out paragraphs compare with the
// blocks expected on the page: pieces per body paragraph, body lines taken for headings, list items
// and table rows kept whole, paragraphs read out of order and word accuracy.
#include "ReadingOrderEngine.h"
#include "TestEnvironment.h"
#include "capture/FakeWindowCapture.h"
#include "extraction/ScreenOCR.h"
#include "log/FakeLogger.h"
#include "ocr/PageSet.h"
#include "ocr/TesseractRecognizer.h"

#include <QCoro/QCoroTask>
#include <QGuiApplication>
#include <benchmark/benchmark.h>

#include <memory>

namespace sayloft {
namespace {

constexpr std::uint32_t kWindow = 1;

struct Setup
{
    std::vector<test::PageFixture> pages = test::loadPageSet();
    FakeWindowCapture capture;
    TesseractRecognizer recognizer;
    FakeLogger logger;
    ScreenOCR ocr { capture, recognizer, logger, [] { return false; },
        [] { return std::vector<std::string> { "en-US" }; } };
};

std::unique_ptr<Setup>& sharedSetup()
{
    static std::unique_ptr<Setup> s;
    return s;
}

void BM_RecognizePage(benchmark::State& state, std::size_t index, bool fast)
{
    Setup& s = *sharedSetup();
    const test::PageFixture& fixture = s.pages[index];
    const ScreenRect bounds(0, 0, fixture.page.image.width(), fixture.page.image.height());
    s.capture.setWindows({ WindowListEntry { kWindow, 10, bounds, WindowLayer::Normal, std::nullopt } });
    s.capture.setWindowImage(kWindow, test::toRgbaImage(fixture.page.image));
    const TargetWindow target { kWindow, 10, bounds };

    std::vector<OCRLine> lines;
    for (auto _ : state) {
        auto result = QCoro::waitFor(s.ocr.recognize(target, std::nullopt, fast));
        if (!std::holds_alternative<std::vector<OCRLine>>(result)) {
            state.SkipWithError("recognition failed");
            return;
        }
        lines = std::move(std::get<std::vector<OCRLine>>(result));
    }
    const test::PageScore score = test::scorePage(fixture.expected, ReadingOrderEngine::layout(lines));
    state.counters["body_paragraphs"] = score.bodyParagraphs;
    state.counters["body_pieces"] = score.bodyPieces;
    state.counters["body_lines_as_heading"] = score.bodyLinesAsHeading;
    state.counters["list_items"] = score.listItems;
    state.counters["list_items_kept"] = score.listItemsKept;
    state.counters["table_rows"] = score.tableRows;
    state.counters["table_rows_kept"] = score.tableRowsKept;
    state.counters["order_breaks"] = score.orderBreaks;
    state.counters["word_accuracy"] = score.wordAccuracy;
}

} // namespace
} // namespace sayloft

int main(int argc, char** argv)
{
    sayloft::test::prepareTestEnvironment();
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    sayloft::sharedSetup() = std::make_unique<sayloft::Setup>();
    const auto& pages = sayloft::sharedSetup()->pages;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        for (const bool fast : { false, true }) {
            const std::string name = "BM_RecognizePage/" + pages[i].name + (fast ? "/fast" : "/accurate");
            benchmark::RegisterBenchmark(name.c_str(), sayloft::BM_RecognizePage, i, fast)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(5)
                ->UseRealTime();
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    sayloft::sharedSetup().reset();
    return 0;
}
