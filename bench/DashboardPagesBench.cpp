// The Queue page with 1,000 saved items built, laid out and painted offscreen, and the
// Pronunciation page opened with 5,200 shared fixes (its list shows 200 once opened), each on the
// coordinator over test doubles, in milliseconds per iteration.
#include "Uuid.h"
#include "dashboard/DashboardTestContext.h"
#include "dashboard/PronunciationPage.h"
#include "dashboard/QueuePage.h"
#include "settings/QueueStore.h"
#include "settings/ReadingSettings.h"
#include "ui/Theme.h"

#include <QImage>
#include <QToolButton>

#include <benchmark/benchmark.h>

namespace sayloft {
namespace {

using Rig = test::DashboardTestContext;

// Builds the page in a window of the dashboard's page area, lays it out and paints it once.
template <typename Page> void buildAndPaint(const DashboardContext& context, QImage& canvas)
{
    QWidget window;
    window.resize(canvas.size());
    Theme::setAppearance(&window, Appearance::Light);
    auto* page = new Page(context, &window);
    page->resize(canvas.size());
    window.show();
    window.render(&canvas);
    benchmark::DoNotOptimize(canvas.bits());
}

void BM_QueuePageWithThousandItems(benchmark::State& state)
{
    Rig rig;
    const std::u16string apps[] = { u"Firefox", u"Mousepad", u"Text Editor", u"Chromium" };
    for (int i = 0; i < 1000; ++i) {
        QueueItem item;
        item.id = createUuid();
        item.date = 795182400.0 - 600.0 * (1000 - i);
        item.appName = apps[i % 4];
        item.text = u"Saved highlight number " + QString::number(i).toStdU16String()
            + u": a paragraph long enough to wrap over two or three lines of the queue page, the way a "
              u"sentence copied from an article usually is, with a few more words at its end.";
        item.listened = i % 3 == 0;
        rig.h.coordinator().queue().add(std::move(item));
    }
    const DashboardContext context = rig.context();
    QImage canvas(876, 760, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        buildAndPaint<QueuePage>(context, canvas);
    }
}
BENCHMARK(BM_QueuePageWithThousandItems)->Unit(benchmark::kMillisecond)->Iterations(10);

std::vector<PronunciationRule> sharedFixes(int count)
{
    std::vector<PronunciationRule> shared;
    for (int i = 0; i < count; ++i) {
        const std::u16string n = QString::number(i).toStdU16String();
        shared.push_back(PronunciationRule { createUuid(), u"sharedword" + n, u"shared-word " + n });
    }
    return shared;
}

void BM_PronunciationPageWithSharedFixes(benchmark::State& state)
{
    Rig rig;
    rig.h.settings().setSharedPronunciations(sharedFixes(5200));
    const DashboardContext context = rig.context();
    QImage canvas(876, 760, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        buildAndPaint<PronunciationPage>(context, canvas);
    }
}
BENCHMARK(BM_PronunciationPageWithSharedFixes)->Unit(benchmark::kMillisecond)->Iterations(20);

// Opening "Show shared words": the first 200 rows made, laid out and painted.
void BM_ShowSharedWords(benchmark::State& state)
{
    Rig rig;
    rig.h.settings().setSharedPronunciations(sharedFixes(5200));
    const DashboardContext context = rig.context();
    QImage canvas(876, 760, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        state.PauseTiming();
        QWidget window;
        window.resize(canvas.size());
        auto* page = new PronunciationPage(context, &window);
        page->resize(canvas.size());
        window.show();
        auto* disclosure = page->findChild<QToolButton*>(QStringLiteral("showSharedToolButton"));
        state.ResumeTiming();
        disclosure->setChecked(true);
        window.render(&canvas);
        benchmark::DoNotOptimize(canvas.bits());
    }
}
BENCHMARK(BM_ShowSharedWords)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
} // namespace sayloft
