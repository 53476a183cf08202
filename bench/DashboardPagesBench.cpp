// The Queue page with 1,000 saved items built, laid out and painted offscreen, and the
// Pronunciation page opened with 5,200 shared fixes (its list shows 200 once opened), each on the
// coordinator over test doubles, in milliseconds per iteration.
#include "Calendar.h"
#include "Clock.h"
#include "TestEnvironment.h"
#include "Uuid.h"
#include "audio/FakeAudioOutput.h"
#include "audio/FakePreviewPlayer.h"
#include "audio/FakeSystemSounds.h"
#include "ax/FakeAccessibilityBackend.h"
#include "ax/FakeAccessibilityPermission.h"
#include "capture/FakeWindowCapture.h"
#include "common/HttpClient.h"
#include "common/Scheduler.h"
#include "coordinator/AppCoordinator.h"
#include "dashboard/DashboardContext.h"
#include "dashboard/PronunciationPage.h"
#include "dashboard/QueuePage.h"
#include "defaults/FakeDefaults.h"
#include "desktop/FakeDesktopSettings.h"
#include "hotkeys/FakeGlobalHotkeys.h"
#include "keychain/FakeKeychain.h"
#include "log/FakeLogger.h"
#include "ocr/FakeTextRecognizer.h"
#include "settings/QueueStore.h"
#include "settings/ReadingSettings.h"
#include "shell/DashboardNav.h"
#include "speech/FakeSpeechSynthesizer.h"
#include "ui/AppIconCache.h"
#include "ui/Theme.h"
#include "workspace/FakeWorkspace.h"

#include <QApplication>
#include <QImage>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QToolButton>

#include <benchmark/benchmark.h>

#include <memory>

namespace sayloft {
namespace {

// The coordinator over doubles that stay out of the way, and the context the pages are built with.
struct PagesRig
{
    ManualClock clock;
    FakeSpeechSynthesizer synth { clock };
    FakeAudioOutput output { clock };
    FakeAudioOutput onlineOutput { clock };
    FakePreviewPlayer previewPlayer;
    QTemporaryDir folder;
    FakeDefaults defaults { folder.path().toStdString() };
    FakeKeychain keychain;
    FakeWorkspace workspace;
    FakeWindowCapture capture;
    FakeTextRecognizer recognizer;
    FakeAccessibilityBackend accessibility { clock };
    FakeAccessibilityPermission permission;
    FakeGlobalHotkeys hotkeys;
    FakeSystemSounds sounds;
    FakeLogger logger;
    LocalCalendar calendar;
    ManualScheduler scheduler { clock };
    QNetworkAccessManager network;
    HttpClient http { network };
    ReadingSettings settings { defaults };
    std::unique_ptr<AppCoordinator> coordinator;
    DashboardNav nav;
    AppIconCache icons;
    FakeDesktopSettings desktop;
    std::unique_ptr<DashboardContext> context;

    PagesRig()
    {
        coordinator = std::make_unique<AppCoordinator>(settings,
            CoordinatorPorts { .defaults = defaults,
                .keychain = keychain,
                .workspace = workspace,
                .capture = capture,
                .recognizer = recognizer,
                .accessibility = accessibility,
                .accessibilityPermission = permission,
                .hotkeys = hotkeys,
                .synthesizer = synth,
                .audio = output,
                .onlineAudio = onlineOutput,
                .previewPlayer = previewPlayer,
                .sounds = sounds,
                .logger = logger,
                .clock = clock,
                .calendar = calendar,
                .currentDate = [] { return 795182400.0; },
                .scheduler = scheduler,
                .http = http,
                .service = {},
                .preferredLanguages = [] { return std::vector<std::string> { "en-US" }; } });
        context = std::make_unique<DashboardContext>(
            DashboardContext { *coordinator, settings, nav, icons, desktop, [] {} });
    }
};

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
    PagesRig rig;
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
        rig.coordinator->queue().add(std::move(item));
    }
    QImage canvas(876, 760, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        buildAndPaint<QueuePage>(*rig.context, canvas);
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
    PagesRig rig;
    rig.settings.setSharedPronunciations(sharedFixes(5200));
    QImage canvas(876, 760, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        buildAndPaint<PronunciationPage>(*rig.context, canvas);
    }
}
BENCHMARK(BM_PronunciationPageWithSharedFixes)->Unit(benchmark::kMillisecond)->Iterations(20);

// Opening "Show shared words": the first 200 rows made, laid out and painted.
void BM_ShowSharedWords(benchmark::State& state)
{
    PagesRig rig;
    rig.settings.setSharedPronunciations(sharedFixes(5200));
    QImage canvas(876, 760, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        state.PauseTiming();
        QWidget window;
        window.resize(canvas.size());
        auto* page = new PronunciationPage(*rig.context, &window);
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

int main(int argc, char** argv)
{
    sayloft::test::prepareTestEnvironment();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
