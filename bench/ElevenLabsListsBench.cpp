// "My voices" on a keystroke: the account's voices filtered and the shown rows updated, for 100 and
// 1,000 voices. One keystroke must fit in a frame (16 ms) offscreen, and 1,000 voices may take at
// most three times as long as 100: the rows are reused, not rebuilt.

#include "FakeHttpServer.h"
#include "coordinator/CoordinatorHarness.h"
#include "desktop/FakeDesktopSettings.h"
#include "forms/account/ElevenLabsAccountModel.h"
#include "forms/account/MyVoicesList.h"

#include <QDeadlineTimer>
#include <QLayout>
#include <QScrollArea>
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>
#include <string>

namespace sayloft {
namespace {

// Account voices with a mix of names, categories and labels, as a voice-list reply.
std::string voicesReply(int count)
{
    const char* accents[] = { "american", "british", "australian", "irish", "indian" };
    const char* genders[] = { "female", "male", "neutral" };
    const char* uses[] = { "narration", "news", "conversational", "audiobook", "characters" };
    const char* categories[] = { "premade", "cloned", "generated", "professional" };
    nlohmann::json voices = nlohmann::json::array();
    for (int i = 0; i < count; ++i) {
        voices.push_back({
            { "voice_id", "voice-" + std::to_string(i) },
            { "name", std::string(i % 2 ? "Voice " : "voice ") + std::to_string(i * 7919 % count) + " - sample" },
            { "category", categories[i % 4] },
            { "labels",
                { { "accent", accents[i % 5] }, { "gender", genders[i % 3] }, { "use_case", uses[i % 5] },
                    { "age", "middle_aged" } } },
            { "preview_url", "https://storage.example/" + std::to_string(i) + ".mp3" },
        });
    }
    return nlohmann::json { { "voices", voices } }.dump();
}

// The model loaded with `count` voices and the list in a scroll area the size of the dashboard's form.
struct ListRig
{
    explicit ListRig(int count)
    {
        server.route("GET", "/v2/voices", test::FakeReply::text(200, voicesReply(count)));
        server.route(
            "GET", "/v1/user/subscription", test::FakeReply::text(200, R"({"character_count":1,"character_limit":2})"));
        h.service.elevenLabsURL = QUrl(QString::fromStdString(server.baseUrl()));
        h.storeElevenKey("sk-bench");
        h.start();
        desktop.setReduceMotion(true);
        model = std::make_unique<ElevenLabsAccountModel>(
            h.coordinator(), h.settings(), h.coordinator().elevenClient(), h.logger);
        list = new MyVoicesList(*model, h.coordinator(), h.settings(), desktop);
        QObject::connect(model.get(), &ElevenLabsAccountModel::changed, list, &MyVoicesList::refresh);
        area.setWidgetResizable(true);
        area.setWidget(list);
        area.resize(640, 700);
        area.show();
        model->appear();
        const QDeadlineTimer deadline(10000);
        while ((model->loading() || model->voices().empty()) && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
        }
        QCoreApplication::processEvents();
    }

    test::FakeHttpServer server;
    test::CoordinatorHarness h;
    FakeDesktopSettings desktop;
    std::unique_ptr<ElevenLabsAccountModel> model;
    QScrollArea area;
    MyVoicesList* list = nullptr; // owned by the scroll area
};

// One keystroke: the search changes, the rows are refilled, the layout is redone and the visible
// part painted.
void BM_MyVoicesKeystroke(benchmark::State& state)
{
    ListRig rig(static_cast<int>(state.range(0)));
    if (rig.model->voices().size() != static_cast<std::size_t>(state.range(0))) {
        state.SkipWithError("the voices did not load");
        return;
    }
    const QString typed[] = { "a", "am", "ame", "amer", "ameri", "americ", "america", "american", "american f",
        "american fe", "american", "", "b", "br", "bri", "" };
    std::size_t at = 0;
    // Where the time goes, in milliseconds per keystroke.
    double tSearch = 0, tLayout = 0, tPaint = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        rig.model->setSearch(typed[at++ % std::size(typed)]);
        const auto t1 = std::chrono::steady_clock::now();
        rig.list->layout()->activate();
        const auto t2 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(rig.area.viewport()->grab());
        const auto t3 = std::chrono::steady_clock::now();
        tSearch += std::chrono::duration<double, std::milli>(t1 - t0).count();
        tLayout += std::chrono::duration<double, std::milli>(t2 - t1).count();
        tPaint += std::chrono::duration<double, std::milli>(t3 - t2).count();
    }
    state.counters["search"] = tSearch / state.iterations();
    state.counters["layout"] = tLayout / state.iterations();
    state.counters["paint"] = tPaint / state.iterations();
    state.counters["rows_made"] = static_cast<double>(rig.list->rowsMade());
}
BENCHMARK(BM_MyVoicesKeystroke)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace sayloft
