// The web clients against the fake server on 127.0.0.1: the shared-fixes refresh from request to
// rules applied, and the voice list's own cost beyond the transfer.
#include "AsyncTestSupport.h"
#include "FakeHttpServer.h"
#include "Json.h"
#include "common/HttpClient.h"
#include "common/ServiceConfig.h"
#include "defaults/FakeDefaults.h"
#include "log/FakeLogger.h"
#include "settings/ElevenLabsClient.h"
#include "settings/Feedback.h"
#include "settings/ReadingSettings.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <string>

namespace {

using namespace sayloft;
using test::FakeHttpServer;
using test::FakeReply;
using Seconds = std::chrono::duration<double>;

std::string sharedRulesReply(int count)
{
    nlohmann::json rules = nlohmann::json::array();
    for (int i = 0; i < count; ++i) {
        rules.push_back(
            { { "word", "Tchaikovsky" + std::to_string(i) }, { "sayAs", "chai koff skee " + std::to_string(i) } });
    }
    return Json::dump(nlohmann::json { { "rules", rules } });
}

std::string voicesReply(int count)
{
    nlohmann::json voices = nlohmann::json::array();
    for (int i = 0; i < count; ++i) {
        voices.push_back({ { "voice_id", "voice" + std::to_string(i) + "xxxxxxxxxxxxxxxx" },
            { "name", "Voice " + std::to_string(i) }, { "category", "premade" },
            { "labels",
                { { "accent", "american" }, { "gender", "female" }, { "age", "middle_aged" },
                    { "use_case", "narration" } } },
            { "preview_url", "https://storage.example/voices/" + std::to_string(i) + "/preview.mp3" },
            { "settings", nullptr },
            { "high_quality_base_model_ids", { "eleven_turbo_v2", "eleven_multilingual_v2" } } });
    }
    return Json::dump(nlohmann::json { { "voices", voices } });
}

struct Setup
{
    FakeHttpServer server;
    QNetworkAccessManager manager;
    HttpClient http { manager };
    FakeDefaults defaults;
    FakeLogger logger;
    ReadingSettings settings { defaults };

    QUrl url(const std::string& path) const { return QUrl(QString::fromStdString(server.baseUrl() + path)); }
};

void BM_RefreshShared5000(benchmark::State& state)
{
    Setup setup;
    setup.server.route("GET", "/api/pronunciations", FakeReply::text(200, sharedRulesReply(5000)));
    ServiceConfig config;
    config.serviceURL = setup.url("");
    Feedback feedback(setup.http, config, setup.defaults, setup.logger, [] { return 760000000.0; });
    for (auto _ : state) {
        const auto outcome = test::awaitTask(feedback.refreshShared(setup.settings, true), 10000);
        if (!outcome.finished || setup.settings.sharedPronunciations().size() != 5000) {
            state.SkipWithError("the refresh did not apply 5000 rules");
            break;
        }
    }
}
BENCHMARK(BM_RefreshShared5000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Each iteration fetches the same reply bare, then through voices(), back to back so that both see
// the same machine load; the counter is the difference: decoding and building the records.
void BM_Voices100(benchmark::State& state)
{
    Setup setup;
    setup.server.route("GET", "/v2/voices", FakeReply::text(200, voicesReply(100)));
    ElevenLabsClient client(setup.http, setup.url(""));
    HttpRequest bare;
    bare.url = setup.url("/v2/voices?page_size=100");
    double transfer = 0;
    double whole = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const auto fetched = test::awaitTask(setup.http.fetch(bare));
        const auto fetchedAt = std::chrono::steady_clock::now();
        const auto voices = test::awaitTask(client.voices(QStringLiteral("bench-key")));
        const auto listedAt = std::chrono::steady_clock::now();
        if (!fetched.finished || !voices.value || voices.value->size() != 100) {
            state.SkipWithError("the voice list did not arrive");
            break;
        }
        transfer += Seconds(fetchedAt - start).count();
        whole += Seconds(listedAt - fetchedAt).count();
        state.SetIterationTime(Seconds(listedAt - fetchedAt).count());
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["transfer_ms"] = transfer / iterations * 1e3;
    state.counters["beyond_transfer_ms"] = (whole - transfer) / iterations * 1e3;
}
BENCHMARK(BM_Voices100)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv); // the network replies need an event loop
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
