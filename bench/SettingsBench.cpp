#include "defaults/JsonFileDefaults.h"
#include "settings/ReadingSettings.h"

#include "UnicodeText.h"
#include "Uuid.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

using namespace sayloft;

namespace {

// Distinct words that no text contains: a prefix and a number.
std::vector<PronunciationRule> rules(std::string_view prefix, int count)
{
    std::vector<PronunciationRule> list;
    list.reserve(count);
    for (int i = 0; i < count; ++i) {
        const std::string number = std::to_string(i);
        list.push_back(
            { createUuid(), Unicode::fromUtf8(std::string(prefix) + number), Unicode::fromUtf8("spoken " + number) });
    }
    return list;
}

// A settings domain as a long-time user has it: 200 rules of their own and 5,000 shared ones
// (about 400 KB of file), plus the ordinary keys.
class StoredDomain
{
public:
    StoredDomain()
    {
        JsonFileDefaults defaults(folder(), folder());
        ReadingSettings settings(defaults);
        settings.setPronunciations(rules("user", 200));
        settings.setSharedPronunciations(rules("shared", 5000));
        settings.setExclusions({ "firefox", "org.gnome.TextEditor" });
        settings.setPace(PacePreset::Fast);
        settings.setAppVoices({ { "firefox", "Firefox", AppVoiceRule::Voice::eleven() } });
    }

    std::filesystem::path folder() const { return std::filesystem::path(m_dir.path().toStdString()) / "sayloft"; }

private:
    QTemporaryDir m_dir;
};

// Start-up: the first read of the domain file, every key decoded, the rules merged and compiled.
void BM_ConstructReadingSettings(benchmark::State& state)
{
    StoredDomain stored;
    for (auto _ : state) {
        // At start-up no rule set is compiled yet, so none is freed while the new one is published.
        state.PauseTiming();
        Pronunciations::setRules({});
        state.ResumeTiming();
        auto defaults = std::make_unique<JsonFileDefaults>(stored.folder(), stored.folder());
        auto settings = std::make_unique<ReadingSettings>(*defaults);
        benchmark::DoNotOptimize(settings->sharedPronunciations().size());
        state.PauseTiming();
        settings.reset();
        defaults.reset();
        state.ResumeTiming();
    }
    state.counters["file_kB"] = double(std::filesystem::file_size(stored.folder() / "com.sayloft.app.json")) / 1000.0;
}
BENCHMARK(BM_ConstructReadingSettings)->Unit(benchmark::kMillisecond);

// Settings over the stored domain, as the running program holds them.
struct OpenSettings
{
    explicit OpenSettings(const StoredDomain& stored)
        : defaults(stored.folder(), stored.folder())
        , settings(defaults)
    {
    }
    JsonFileDefaults defaults;
    ReadingSettings settings;
};

// What one switch in the settings costs the main thread; the file write happens on the writer thread.
void BM_AssignBoolean(benchmark::State& state)
{
    StoredDomain stored;
    OpenSettings open(stored);
    bool show = false;
    for (auto _ : state) {
        show = !show;
        open.settings.setShowPlayer(show);
    }
}
BENCHMARK(BM_AssignBoolean)->Unit(benchmark::kMicrosecond);

// One write of the whole domain: snapshot, encoding, a private temporary file flushed to disk, rename.
void BM_CoalescedWrite(benchmark::State& state)
{
    StoredDomain stored;
    OpenSettings open(stored);
    bool show = false;
    for (auto _ : state) {
        show = !show;
        open.settings.setShowPlayer(show);
        open.defaults.flush();
    }
}
BENCHMARK(BM_CoalescedWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
